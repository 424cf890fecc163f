// The SSE2 kernel: 16 bytes at a time, on every x86-64 processor. Bytes that must move (the
// longer delimiter, characters of several bytes) move one at a time; SSSE3 moves them faster.
#include "convert/sse2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/chunk.h"
#include "convert/kernel.h"

namespace semicsv::convert {
namespace sse2 {

bool Map(char* data, size_t size, char delimiter) {
  const __m128i target = Bytes(delimiter);
  const __m128i to_separator = Bytes(delimiter ^ kSeparator);
  __m128i seen = _mm_setzero_si128();
  size_t i = 0;
  for (; size - i >= 16; i += 16) {
    const __m128i raw = Load(data + i);
    seen = _mm_or_si128(seen, raw);
    const __m128i v = WithoutSemicolons(raw);
    const __m128i is_delimiter = _mm_cmpeq_epi8(v, target);
    Store(data + i, _mm_xor_si128(v, _mm_and_si128(is_delimiter, to_separator)));
  }
  return MapFrom(data, size, i, delimiter) || _mm_movemask_epi8(seen) != 0;
}

void Stream(char* out, const char* in, size_t size) {
  // Streaming stores need aligned addresses: the bytes before the first are copied plainly.
  const size_t head = std::min(size, (16 - reinterpret_cast<uintptr_t>(out) % 16) % 16);
  std::memcpy(out, in, head);
  size_t i = head;
  for (; size - i >= 16; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), Load(in + i));
  }
  std::memcpy(out + i, in + i, size - i);
  _mm_sfence();  // ordered before anything written after
}

}  // namespace sse2

namespace {

using sse2::Bytes;
using sse2::Load;
using sse2::Store;

size_t Replace(char* data, size_t size, std::string_view delimiter) {
  const __m128i first = Bytes(delimiter[0]), second = Bytes(delimiter[1]);
  const auto mark = [&](const char* in, char* bytes, uint64_t* firsts, uint64_t* seconds) {
    *firsts = *seconds = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = sse2::WithoutSemicolons(Load(in + 16 * i));
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes + 16 * i), v);
      *firsts |= sse2::Bits(_mm_cmpeq_epi8(v, first)) << (16 * i);
      *seconds |= sse2::Bits(_mm_cmpeq_epi8(v, second)) << (16 * i);
    }
  };
  return ReplaceByChunks(data, size, delimiter, mark);
}

size_t Interleave(const char* in, size_t size, char* out) {
  const __m128i separators = Bytes(kSeparator);
  char* const begin = out;
  CharacterEndFinder finder;
  for (size_t i = 0; i < size; i += kChunk) {
    const size_t taken = size - i < kChunk ? size - i : kChunk;
    // The padding makes the look at the bytes behind the chunk safe near the end.
    const uint64_t ends =
        sse2::IsAscii(in + i) ? ~uint64_t{0} : finder.Ends(sse2::Sequences(in + i));
    if (ends == ~uint64_t{0}) {
      for (int j = 0; j < 4; ++j) {
        const __m128i v = sse2::WithoutSemicolons(Load(in + i + 16 * j));
        Store(out + 32 * j, _mm_unpacklo_epi8(v, separators));
        Store(out + 32 * j + 16, _mm_unpackhi_epi8(v, separators));
      }
      out += 2 * taken;
      continue;
    }
    alignas(16) char bytes[kChunk];
    for (int j = 0; j < 4; ++j) {
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes + 16 * j),
                      sse2::WithoutSemicolons(Load(in + i + 16 * j)));
    }
    out = ExpandBytes(bytes, taken, ends, out);
  }
  return static_cast<size_t>(out - begin);
}

// Eight ASCII units at a time by saturating packs; other letters one at a time, as SSE2 has no
// way to move bytes by a table.
size_t DecodeUtf16(const char* in, size_t units, bool big_endian, char* out, size_t* taken) {
  char* o = out;
  size_t i = 0;
  while (units - i >= 8) {
    const __m128i v = sse2::Utf16Units(in + 2 * i, big_endian);
    if (sse2::NoneHas(v, 0xFF80)) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
      o += 8;
      i += 8;
      continue;
    }
    const size_t block_end = i + 8;
    o = DecodeUtf16From(in, block_end, &i, big_endian, o);
    if (i < block_end) break;  // at a unit at or above U+0800
  }
  if (units - i < 8) o = DecodeUtf16From(in, units, &i, big_endian, o);
  *taken = i;
  return static_cast<size_t>(o - out);
}

}  // namespace

const KernelOps kSse2Ops = {
    sse2::Map,           Replace,     Interleave,  sse2::Stream,
    FirstInvalidByWords, DecodeUtf16, DecodeUtf16, MapThenCheck<sse2::Map, FirstInvalidByWords>};

}  // namespace semicsv::convert
