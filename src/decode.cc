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

// The high bit of each low byte and every bit of each high byte of four code units in a word
// as memory holds it: where a unit has any of them, it is not ASCII.
uint64_t NotAsciiMask(bool big_endian) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = (i % 2 == 0) == big_endian ? 0xFF : 0x80;
  uint64_t mask;
  std::memcpy(&mask, bytes, sizeof mask);
  return mask;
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

void TextDecoder::Fail(const std::string& what, uint64_t offset) {
  if (!error_) {
    error_ = std::string("not valid ") + FormName(form_) + ": " + what + " at byte " +
             std::to_string(offset);
  }
}

// Decodes the whole code units and pairs of p[0, size); leaves a cut one at the end for the
// next part, and stops at one that is wrong.
size_t TextDecoder::DecodeUtf16(const unsigned char* p, size_t size, char* out, size_t* consumed) {
  const bool big_endian = form_ == TextForm::kUtf16Be;
  const uint64_t not_ascii = NotAsciiMask(big_endian);
  const size_t low_byte = big_endian ? 1 : 0;
  const auto unit = [p, big_endian](size_t at) -> uint32_t {
    return big_endian ? (uint32_t{p[at]} << 8) | p[at + 1] : (uint32_t{p[at + 1]} << 8) | p[at];
  };
  char* o = out;
  const size_t end = size - size % 2;
  size_t i = 0;
  while (i < end) {
    // Text in this form is mostly ASCII even so (digits, separators, line ends): four units at
    // a time, each its low byte.
    if (end - i >= 8) {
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
    if (first >= 0xDC00) {
      Fail("an unpaired surrogate", offset_ + i);
      break;
    }
    if (end - i < 4) break;  // its partner may be in the next part
    const uint32_t second = unit(i + 2);
    if (second < 0xDC00 || second > 0xDFFF) {
      Fail("an unpaired surrogate", offset_ + i);
      break;
    }
    o = PutUtf8(o, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    i += 4;
  }
  *consumed = i;
  return static_cast<size_t>(o - out);
}

size_t TextDecoder::DecodeUtf32(const unsigned char* p, size_t size, char* out, size_t* consumed) {
  const bool big_endian = form_ == TextForm::kUtf32Be;
  char* o = out;
  size_t i = 0;
  for (; size - i >= 4; i += 4) {
    const uint32_t code_point = big_endian
                                    ? (uint32_t{p[i]} << 24) | (uint32_t{p[i + 1]} << 16) |
                                          (uint32_t{p[i + 2]} << 8) | p[i + 3]
                                    : (uint32_t{p[i + 3]} << 24) | (uint32_t{p[i + 2]} << 16) |
                                          (uint32_t{p[i + 1]} << 8) | p[i];
    if (code_point > 0x10FFFF) {
      Fail("a code point past U+10FFFF", offset_ + i);
      break;
    }
    if (code_point >= 0xD800 && code_point <= 0xDFFF) {
      Fail("a surrogate", offset_ + i);
      break;
    }
    o = PutUtf8(o, code_point);
  }
  *consumed = i;
  return static_cast<size_t>(o - out);
}

size_t TextDecoder::Decode(const char* in, size_t size, char* out) {
  if (error_) return 0;
  // The part is copied out first: the output may lie over it, and a unit cut at the end of the
  // part before goes in front of it.
  scratch_.resize(carried_ + size);
  if (size > 0) std::memcpy(scratch_.data() + carried_, in, size);
  size_t consumed = 0;
  const size_t written = MarkSize(form_) == 2
                             ? DecodeUtf16(scratch_.data(), scratch_.size(), out, &consumed)
                             : DecodeUtf32(scratch_.data(), scratch_.size(), out, &consumed);
  offset_ += consumed;
  carried_ = scratch_.size() - consumed;
  if (carried_ > 0) std::memmove(scratch_.data(), scratch_.data() + consumed, carried_);
  return written;
}

std::optional<std::string> TextDecoder::Finish() {
  if (!error_ && carried_ > 0) {
    if (MarkSize(form_) == 4) {
      Fail("a length that is no multiple of 4, lone bytes", offset_);
    } else if (carried_ >= 2) {
      Fail("an unpaired surrogate", offset_);  // a high one, at the very end
    } else {
      Fail("an odd number of bytes, a lone byte", offset_);
    }
  }
  return error_;
}

std::optional<std::string> DecodeToUtf8(TextForm form, const char* data, size_t size,
                                        ByteBuffer* out) {
  TextDecoder decoder(form);
  const size_t mark = MarkSize(form);
  out->Reserve(TextDecoder::MaxOutput(size - mark));
  out->set_size(decoder.Decode(data + mark, size - mark, out->data()));
  return decoder.Finish();
}

}  // namespace semicsv
