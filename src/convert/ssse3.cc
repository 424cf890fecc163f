// The SSSE3 kernel: the SSE2 kernel, with the bytes that must move (the longer delimiter,
// characters of several bytes) moved eight at a time by pshufb and a table, not one at a time.
#include <tmmintrin.h>

#include "convert/chunk.h"
#include "convert/kernel.h"
#include "convert/pshufb.h"
#include "convert/sse2.h"

namespace semicsv::convert {
namespace {

#define SEMICSV_SSSE3 __attribute__((target("ssse3")))

using sse2::Bytes;
using sse2::Load;

SEMICSV_SSSE3 size_t Replace(char* data, size_t size, std::string_view delimiter) {
  const __m128i first = Bytes(delimiter[0]), second = Bytes(delimiter[1]);
  OccurrenceFinder finder(delimiter);
  const char* in = data;
  const char* const end = data + size;
  char* out = data;
  while (end - in > static_cast<ptrdiff_t>(kChunk)) {
    PrefetchAhead(in);
    __m128i v[4];
    uint64_t firsts = 0, seconds = 0;
    for (int i = 0; i < 4; ++i) {
      v[i] = sse2::WithoutSemicolons(Load(in + 16 * i));
      firsts |= sse2::Bits(_mm_cmpeq_epi8(v[i], first)) << (16 * i);
      seconds |= sse2::Bits(_mm_cmpeq_epi8(v[i], second)) << (16 * i);
    }
    uint64_t deleted;
    const uint64_t starts = finder.Take(firsts, seconds, in, end, &deleted);
    // Every byte of the chunk is in registers before the first store, and no store passes the
    // chunk's end: nothing unread is overwritten.
    for (int i = 0; i < 4; ++i) {
      const __m128i lane =
          pshufb::WithSeparatorsAt(v[i], static_cast<unsigned>(starts >> (16 * i)));
      out = pshufb::StoreCompacted16(out, lane, static_cast<unsigned>(deleted >> (16 * i)));
    }
    in += kChunk;
  }
  return finder.Finish(data, size, in, out);
}

SEMICSV_SSSE3 size_t Interleave(const char* in, size_t size, char* out) {
  const __m128i separators = Bytes(kSeparator);
  char* const begin = out;
  CharacterEndFinder finder;
  for (size_t i = 0; i < size; i += kChunk) {
    const size_t taken = size - i < kChunk ? size - i : kChunk;
    // The padding makes the look at the bytes behind the chunk safe near the end.
    const uint64_t ends =
        sse2::IsAscii(in + i) ? ~uint64_t{0} : finder.Ends(sse2::Sequences(in + i));
    char* const chunk_out = out;
    for (int j = 0; j < 4; ++j) {
      const __m128i v = sse2::WithoutSemicolons(Load(in + i + 16 * j));
      const unsigned lane_ends = static_cast<unsigned>(ends >> (16 * j));
      if ((lane_ends & 0xFFFF) == 0xFFFF) {
        sse2::Store(out, _mm_unpacklo_epi8(v, separators));
        sse2::Store(out + 16, _mm_unpackhi_epi8(v, separators));
        out += 32;
      } else {
        out = pshufb::StoreExpanded16(out, v, lane_ends);
      }
    }
    if (taken < kChunk) out = chunk_out + taken + Population(ends & LowBits(taken));
  }
  return static_cast<size_t>(out - begin);
}

}  // namespace

const KernelOps kSsse3Ops = {sse2::Map, Replace, Interleave, sse2::Stream};

}  // namespace semicsv::convert
