// The byte-by-byte kernel: the plain reading of the two replace-all steps, and the reference
// that every faster kernel must equal.
#include <cstring>

#include "convert/kernel.h"
#include "utf8.h"

namespace semicsv::convert {
namespace {

// Whether `delimiter` matches at `data` in the data as it reads after ";" became "_". A
// delimiter that holds ";" never matches there, which the callers handle before they get here.
bool MatchesAfterStandIn(const char* data, std::string_view delimiter) {
  for (size_t j = 0; j < delimiter.size(); ++j) {
    if (WithoutSemicolon(data[j]) != delimiter[j]) return false;
  }
  return true;
}

bool Map(char* data, size_t size, char delimiter) { return MapFrom(data, size, 0, delimiter); }

size_t FirstInvalid(const char* data, size_t size) { return FirstInvalidFrom(data, size, 0); }

size_t Replace(char* data, size_t size, std::string_view delimiter) {
  return static_cast<size_t>(ReplaceFrom(data, size, 0, delimiter, data) - data);
}

size_t Interleave(const char* in, size_t size, char* out) {
  return static_cast<size_t>(InterleaveFrom(in, size, 0, out) - out);
}

size_t DecodeUtf16(const char* in, size_t units, bool big_endian, char* out, size_t* taken) {
  *taken = 0;
  return static_cast<size_t>(DecodeUtf16From(in, units, taken, big_endian, out) - out);
}

}  // namespace

bool MapFrom(char* data, size_t size, size_t from, char delimiter) {
  unsigned char seen = 0;
  for (size_t i = from; i < size; ++i) {
    seen |= static_cast<unsigned char>(data[i]);
    const char c = WithoutSemicolon(data[i]);
    data[i] = c == delimiter ? kSeparator : c;
  }
  return seen >= 0x80;
}

size_t FirstInvalidFrom(const char* data, size_t size, size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  for (size_t i = from; i < size;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t length = CharacterLength(p + i, size - i);
    if (length == 1) return i;
    i += length;
  }
  return size;
}

char* ReplaceFrom(char* data, size_t size, size_t from, std::string_view delimiter, char* out) {
  // The result is never longer than the input, so it is built forward over the input.
  size_t r = from;
  while (r < size) {
    if (size - r >= delimiter.size() && MatchesAfterStandIn(data + r, delimiter)) {
      *out++ = kSeparator;
      r += delimiter.size();
    } else {
      *out++ = WithoutSemicolon(data[r++]);
    }
  }
  return out;
}

char* InterleaveFrom(const char* in, size_t size, size_t from, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  for (size_t i = from; i < size;) {
    const size_t length = CharacterLength(p + i, size - i);
    for (size_t j = 0; j < length; ++j) *out++ = WithoutSemicolon(in[i + j]);
    *out++ = kSeparator;
    i += length;
  }
  return out;
}

char* DecodeUtf16From(const char* in, size_t units, size_t* at, bool big_endian, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  size_t i = *at;
  for (; i < units; ++i) {
    const unsigned high = p[2 * i + (big_endian ? 0 : 1)], low = p[2 * i + (big_endian ? 1 : 0)];
    if (high >= 0x08) break;
    if (high == 0 && low < 0x80) {
      *out++ = static_cast<char>(low);
    } else {
      const unsigned unit = (high << 8) | low;
      *out++ = static_cast<char>(0xC0 | (unit >> 6));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  *at = i;
  return out;
}

void CopyBytes(char* out, const char* in, size_t size) { std::memcpy(out, in, size); }

const KernelOps kScalarOps = {
    Map,          Replace,     Interleave,  CopyBytes,
    FirstInvalid, DecodeUtf16, DecodeUtf16, MapThenCheck<Map, FirstInvalid>};

}  // namespace semicsv::convert
