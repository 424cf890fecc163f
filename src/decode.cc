#include "decode.h"

#include <cstdint>
#include <cstring>

namespace semicsv {
namespace {

bool Begins(const char* data, size_t size, const char* mark, size_t mark_size) {
  return size >= mark_size && std::memcmp(data, mark, mark_size) == 0;
}

char* PutUtf8(char* out, uint32_t code_point) {
  if (code_point < 0x80) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code_point >> 6));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code_point >> 12));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code_point >> 18));
    *out++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

std::string Invalid(TextForm form, const std::string& what, size_t offset) {
  return std::string("not valid ") + FormName(form) + ": " + what + " at byte " +
         std::to_string(offset);
}

// The high bit of each low byte and every bit of each high byte of four code units in a word
// as memory holds it: where a unit has any of them, it is not ASCII.
uint64_t NotAsciiMask(bool big_endian) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = (i % 2 == 0) == big_endian ? 0xFF : 0x80;
  uint64_t mask;
  std::memcpy(&mask, bytes, sizeof mask);
  return mask;
}

std::optional<std::string> DecodeUtf16(TextForm form, const char* data, size_t size,
                                       ByteBuffer* out) {
  const bool big_endian = form == TextForm::kUtf16Be;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // A unit becomes at most 3 bytes, a pair of units 4.
  out->Reserve((size / 2) * 3);
  char* const begin = out->data();
  char* o = begin;
  const uint64_t not_ascii = NotAsciiMask(big_endian);
  const size_t low_byte = big_endian ? 1 : 0;
  const auto unit = [p, big_endian](size_t at) -> uint32_t {
    return big_endian ? (uint32_t{p[at]} << 8) | p[at + 1] : (uint32_t{p[at + 1]} << 8) | p[at];
  };
  size_t i = 2;
  const size_t whole_units_end = size - (size - i) % 2;
  while (i < whole_units_end) {
    // Text in this form is mostly ASCII even so (digits, separators, line ends): four units at
    // a time, each its low byte.
    if (whole_units_end - i >= 8) {
      uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & not_ascii) == 0) {
        for (size_t k = 0; k < 4; ++k) o[k] = static_cast<char>(p[i + 2 * k + low_byte]);
        o += 4;
        i += 8;
        continue;
      }
    }
    const uint32_t first = unit(i);
    if (first < 0xD800 || first > 0xDFFF) {
      o = PutUtf8(o, first);
      i += 2;
      continue;
    }
    if (first >= 0xDC00 || whole_units_end - i < 4) {
      return Invalid(form, "an unpaired surrogate", i);
    }
    const uint32_t second = unit(i + 2);
    if (second < 0xDC00 || second > 0xDFFF) return Invalid(form, "an unpaired surrogate", i);
    o = PutUtf8(o, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    i += 4;
  }
  if (i < size) return Invalid(form, "an odd number of bytes, a lone byte", i);
  out->set_size(static_cast<size_t>(o - begin));
  return std::nullopt;
}

std::optional<std::string> DecodeUtf32(TextForm form, const char* data, size_t size,
                                       ByteBuffer* out) {
  const bool big_endian = form == TextForm::kUtf32Be;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  out->Reserve(size - 4);
  char* const begin = out->data();
  char* o = begin;
  size_t i = 4;
  for (; size - i >= 4; i += 4) {
    const uint32_t code_point =
        big_endian ? (uint32_t{p[i]} << 24) | (uint32_t{p[i + 1]} << 16) |
                         (uint32_t{p[i + 2]} << 8) | p[i + 3]
                   : (uint32_t{p[i + 3]} << 24) | (uint32_t{p[i + 2]} << 16) |
                         (uint32_t{p[i + 1]} << 8) | p[i];
    if (code_point > 0x10FFFF) return Invalid(form, "a code point past U+10FFFF", i);
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return Invalid(form, "a surrogate", i);
    o = PutUtf8(o, code_point);
  }
  if (i < size) return Invalid(form, "a length that is no multiple of 4, lone bytes", i);
  out->set_size(static_cast<size_t>(o - begin));
  return std::nullopt;
}

}  // namespace

std::optional<TextForm> FormFromMark(const char* data, size_t size, bool whole) {
  if (size < 4 && !whole) return std::nullopt;
  if (Begins(data, size, "\xFF\xFE\0\0", 4)) return TextForm::kUtf32Le;
  if (Begins(data, size, "\0\0\xFE\xFF", 4)) return TextForm::kUtf32Be;
  if (Begins(data, size, "\xFF\xFE", 2)) return TextForm::kUtf16Le;
  if (Begins(data, size, "\xFE\xFF", 2)) return TextForm::kUtf16Be;
  return TextForm::kBytes;
}

size_t MarkSize(TextForm form) {
  switch (form) {
    case TextForm::kUtf16Le:
    case TextForm::kUtf16Be:
      return 2;
    case TextForm::kUtf32Le:
    case TextForm::kUtf32Be:
      return 4;
    case TextForm::kBytes:
      break;
  }
  return 0;
}

const char* FormName(TextForm form) {
  switch (form) {
    case TextForm::kUtf16Le:
    case TextForm::kUtf16Be:
      return "UTF-16";
    case TextForm::kUtf32Le:
    case TextForm::kUtf32Be:
      return "UTF-32";
    case TextForm::kBytes:
      break;
  }
  return "bytes";
}

std::optional<std::string> DecodeToUtf8(TextForm form, const char* data, size_t size,
                                        ByteBuffer* out) {
  switch (form) {
    case TextForm::kUtf16Le:
    case TextForm::kUtf16Be:
      return DecodeUtf16(form, data, size, out);
    case TextForm::kUtf32Le:
    case TextForm::kUtf32Be:
      return DecodeUtf32(form, data, size, out);
    case TextForm::kBytes:
      break;
  }
  return std::nullopt;
}

}  // namespace semicsv
