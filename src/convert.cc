#include "convert.h"

#include <cstring>

namespace semicsv {
namespace {

inline char WithoutSemicolon(char c) { return c == kSeparator ? kSemicolonStandIn : c; }

// Whether `delimiter` matches at `data` in the data as it reads after ";" became "_". A
// delimiter that holds ";" never matches there, which the caller handles before it gets here.
inline bool MatchesAfterStandIn(const char* data, std::string_view delimiter) {
  for (size_t j = 0; j < delimiter.size(); ++j) {
    if (WithoutSemicolon(data[j]) != delimiter[j]) return false;
  }
  return true;
}

}  // namespace

size_t CharacterLength(const unsigned char* p, size_t size) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  // The second byte's range depends on the lead byte: this rules out overlong forms, encoded
  // surrogates and anything above U+10FFFF (RFC 3629, section 4).
  unsigned char low = 0x80, high = 0xBF;
  size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (size < length || p[1] < low || p[1] > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if (!continuation(p[i])) return 1;
  }
  return length;
}

size_t ReplaceInPlace(char* data, size_t size, std::string_view delimiter) {
  if (delimiter.size() == 1 || delimiter.find(kSeparator) != std::string_view::npos) {
    // A delimiter holding ";" can never match once every ";" is "_"; a one-byte delimiter is a
    // plain byte map. Either way the length stays.
    const char d = delimiter.size() == 1 ? delimiter[0] : kSeparator;
    for (size_t i = 0; i < size; ++i) {
      const char c = WithoutSemicolon(data[i]);
      data[i] = c == d ? kSeparator : c;
    }
    return size;
  }
  // The result is never longer than the input, so it is built forward over the input.
  size_t w = 0, r = 0;
  while (r < size) {
    if (size - r >= delimiter.size() && MatchesAfterStandIn(data + r, delimiter)) {
      data[w++] = kSeparator;
      r += delimiter.size();
    } else {
      data[w++] = WithoutSemicolon(data[r++]);
    }
  }
  return w;
}

size_t CountCharacters(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t count = 0;
  for (size_t i = 0; i < size; i += CharacterLength(p + i, size - i)) ++count;
  return count;
}

void InterleaveInPlace(char* buffer, size_t size, size_t characters) {
  // Move the data to the end of the buffer and build the result forward from the start. The
  // write position stays behind the read position: it trails by the number of characters not
  // yet read, so no unread byte is overwritten.
  char* in = buffer + characters + 1;
  std::memmove(in, buffer, size);
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  char* out = buffer;
  *out++ = kSeparator;
  for (size_t r = 0; r < size;) {
    const size_t length = CharacterLength(p + r, size - r);
    for (size_t j = 0; j < length; ++j) *out++ = WithoutSemicolon(in[r + j]);
    *out++ = kSeparator;
    r += length;
  }
}

bool NeedsByteOrderMark(const char* data, size_t size) {
  return size < kByteOrderMarkSize || std::memcmp(data, kByteOrderMark, kByteOrderMarkSize) != 0;
}

std::string_view ConvertBuffer(ByteBuffer& buffer, std::string_view delimiter) {
  static_assert(ByteBuffer::kFrontRoom >= kByteOrderMarkSize);
  size_t size = buffer.size();
  if (!delimiter.empty()) {
    size = ReplaceInPlace(buffer.data(), size, delimiter);
  } else {
    // The only case that lengthens the data: count first, so that the result is built once.
    const size_t characters = CountCharacters(buffer.data(), size);
    buffer.Reserve(size + characters + 1);
    InterleaveInPlace(buffer.data(), size, characters);
    size += characters + 1;
  }
  buffer.set_size(size);
  char* data = buffer.data();
  if (NeedsByteOrderMark(data, size)) {
    data -= kByteOrderMarkSize;
    std::memcpy(data, kByteOrderMark, kByteOrderMarkSize);
    size += kByteOrderMarkSize;
  }
  return std::string_view(data, size);
}

}  // namespace semicsv
