#include "decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace semicsv {
namespace {

bool Begins(const char* data, size_t size, const char* mark, size_t mark_size) {
  return size >= mark_size && std::memcmp(data, mark, mark_size) == 0;
}

// Inlined: called for every unit of text above U+0800, where a call costs a fifth of the time.
[[gnu::always_inline]] inline char* PutUtf8(char* out, uint32_t code_point) {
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

// A code point of the Basic Multilingual Plane, of `length` bytes of UTF-8 (1 to 3), stored as
// four bytes, of which those past `length` are overwritten by what follows: `out` needs room.
[[gnu::always_inline]] inline char* PutUtf8Unbranched(char* out, uint32_t code_point,
                                                      size_t length) {
  const uint32_t three = (0xE0 | code_point >> 12) | (0x80 | (code_point >> 6 & 0x3F)) << 8 |
                         (0x80 | (code_point & 0x3F)) << 16;
  const uint32_t two = (0xC0 | code_point >> 6) | (0x80 | (code_point & 0x3F)) << 8;
  const uint32_t bytes = length == 1 ? code_point : length == 2 ? two : three;
  const unsigned char four[4] = {static_cast<unsigned char>(bytes),
                                 static_cast<unsigned char>(bytes >> 8),
                                 static_cast<unsigned char>(bytes >> 16), 0};
  std::memcpy(out, four, sizeof four);
  return out + length;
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

// Decodes the whole code units and pairs of p[0, size) and puts a cut one behind the output;
// stops at one that is wrong. Units below U+0800 go to the kernel, the rest one at a time here.
size_t TextDecoder::DecodeUtf16(const unsigned char* p, size_t size, char* out, size_t* left) {
  const bool big_endian = form_ == TextForm::kUtf16Be;
  const auto unit = [&p, big_endian](size_t at) -> uint32_t {
    return big_endian ? (uint32_t{p[at]} << 8) | p[at + 1] : (uint32_t{p[at + 1]} << 8) | p[at];
  };
  // How far the unread input lies ahead of the output. A unit that takes three bytes of UTF-8
  // takes one more than it had, so in place it needs the input a byte ahead, or it would
  // overwrite the next unit unread; every ASCII unit puts it a byte further ahead.
  constexpr size_t kApart = SIZE_MAX / 2;
  const auto in_at = reinterpret_cast<uintptr_t>(p), out_at = reinterpret_cast<uintptr_t>(out);
  size_t ahead = out_at <= in_at && in_at - out_at < MaxOutput(size) ? in_at - out_at : kApart;
  size_t copied_from = 0;  // where in the part the copy in scratch_ begins, if there is one
  char* o = out;
  size_t end = size - size % 2;
  size_t i = 0;
  // The kernel takes runs of units below U+0800; after a unit above, the next few go one at a
  // time here, since in Chinese or Japanese text a call for each comma would cost more.
  constexpr size_t kRunForKernel = 8;
  size_t short_run = kRunForKernel;
  // Counted here, not in the member, which every byte written through `o` might alias.
  uint64_t characters = 0;
  while (i < end) {
    if (short_run >= kRunForKernel) {
      size_t taken = 0;
      // Apart from the input (a copy, or an output elsewhere), units of three bytes of UTF-8
      // may be decoded too.
      const bool apart = ahead >= kApart / 2;
      const size_t written = DecodeUtf16Units(kernel_, reinterpret_cast<const char*>(p + i),
                                              (end - i) / 2, big_endian, apart, o, &taken);
      o += written;
      i += 2 * taken;
      ahead += 2 * taken - written;
      characters += taken;
      short_run = 0;
      if (i == end) break;
    }
    const uint32_t first = unit(i);
    if (first < 0x800) {
      const char* const before = o;
      o = PutUtf8(o, first);
      i += 2;
      ahead += 2 - static_cast<size_t>(o - before);
      ++characters;
      ++short_run;
      continue;
    }
    short_run = 0;
    if (first < 0xD800 || first > 0xDFFF) {
      if (ahead == 0) {
        // Text mostly above U+0800 (Chinese, Japanese): the rest of the part from a copy.
        scratch_.assign(p + i, p + size);
        copied_from += i;
        p = scratch_.data();
        size -= i;
        end -= i;
        i = 0;
        ahead = kApart;
        short_run = kRunForKernel;  // the kernel may decode all of it, now that it is apart
        continue;
      }
      if (ahead >= kApart / 2) {
        // Nothing written can reach the input: a run of units up to the next surrogate, whatever
        // their length, without a branch on it, which text that mixes Chinese with commas and
        // digits would mispredict. Then the kernel is asked again, which may decode such text
        // faster, and takes long runs of ASCII.
        const size_t run_end = std::min(end, i + 128);
        while (end - i >= 2 && i < run_end) {
          const uint32_t u = unit(i);
          if ((u & 0xF800) == 0xD800) break;
          const size_t length = 1 + (u >= 0x80) + (u >= 0x800);
          o = PutUtf8Unbranched(o, u, length);
          i += 2;
          ++characters;
        }
        short_run = kRunForKernel;
        continue;
      }
      o = PutUtf8(o, first);
      i += 2;
      --ahead;
      ++characters;
      continue;
    }
    if (first >= 0xDC00) {
      Fail("an unpaired surrogate", offset_ + copied_from + i);
      break;
    }
    if (end - i < 4) break;  // its partner may be in the next part
    const uint32_t second = unit(i + 2);
    if (second < 0xDC00 || second > 0xDFFF) {
      Fail("an unpaired surrogate", offset_ + copied_from + i);
      break;
    }
    o = PutUtf8(o, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));  // four for four
    i += 4;
    ++characters;
  }
  characters_ += characters;
  offset_ += copied_from + i;
  if (!error_) {
    *left = size - i;
    std::memmove(o, p + i, *left);
  }
  return static_cast<size_t>(o - out);
}

size_t TextDecoder::DecodeUtf32(const unsigned char* p, size_t size, char* out, size_t* left) {
  const bool big_endian = form_ == TextForm::kUtf32Be;
  char* o = out;  // never more bytes than the unit had, so never ahead of the input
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
    ++characters_;
  }
  offset_ += i;
  if (!error_) {
    *left = size - i;
    std::memmove(o, p + i, *left);
  }
  return static_cast<size_t>(o - out);
}

size_t TextDecoder::Decode(const char* in, size_t size, char* out, size_t* left) {
  *left = 0;
  if (error_) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  return MarkSize(form_) == 2 ? DecodeUtf16(p, size, out, left) : DecodeUtf32(p, size, out, left);
}

std::optional<std::string> TextDecoder::Finish(size_t left) {
  if (!error_ && left > 0) {
    if (MarkSize(form_) == 4) {
      Fail("a length that is no multiple of 4, lone bytes", offset_);
    } else if (left >= 2) {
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
  size_t left = 0;
  out->set_size(decoder.Decode(data + mark, size - mark, out->data(), &left));
  return decoder.Finish(left);
}

}  // namespace semicsv
