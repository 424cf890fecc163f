// The SSSE3 kernel: the SSE2 kernel, with the bytes that must move (the longer delimiter,
// characters of several bytes) moved eight at a time by pshufb and a table, not one at a time.
#include <tmmintrin.h>

#include <cstdint>
#include <cstring>

#include "convert/chunk.h"
#include "convert/kernel.h"
#include "convert/pshufb.h"
#include "convert/sse2.h"
#include "convert/utf8_tables.h"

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

// The table lookup of utf8_tables.h, 16 bytes at a time. Every block takes the whole check: in
// accented text a branch on ASCII blocks is mispredicted so often that it costs more than it
// saves (the AVX2 check went from 6 to 14 GB/s without it), and parts without a byte above 7F
// never get here.
struct Utf8Check {
  __m128i previous = _mm_setzero_si128(), incomplete = _mm_setzero_si128(),
          error = _mm_setzero_si128();

  SEMICSV_SSSE3 static __m128i Table(const uint8_t* entries) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(entries));
  }
  SEMICSV_SSSE3 static __m128i High(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), Bytes(0x0F));
  }

  SEMICSV_SSSE3 void Add(__m128i input) {
    namespace t = utf8_tables;
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i special = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(Table(t::kFirstHigh), High(prev1)),
                      _mm_shuffle_epi8(Table(t::kFirstLow), _mm_and_si128(prev1, Bytes(0x0F)))),
        _mm_shuffle_epi8(Table(t::kSecondHigh), High(input)));
    // Two continuations in a row are right exactly where a byte two or three back leads three
    // or four bytes.
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), Bytes(0xE0 - 0x80));
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), Bytes(0xF0 - 0x80));
    const __m128i expected = _mm_and_si128(_mm_or_si128(third, fourth), Bytes(0x80));
    error = _mm_or_si128(error, _mm_xor_si128(expected, special));
    incomplete = _mm_subs_epu8(input, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, static_cast<char>(t::kLastOfBlock[0]),
                                                    static_cast<char>(t::kLastOfBlock[1]),
                                                    static_cast<char>(t::kLastOfBlock[2])));
    previous = input;
  }

  SEMICSV_SSSE3 bool Failed() const {
    const __m128i all = _mm_or_si128(error, incomplete);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128())) != 0xFFFF;
  }
};

// Only whether the data holds an error is learnt by the tables; where the first one is, the
// byte-by-byte check finds, from the start: data that is not UTF-8 is met once per run at most,
// and the parts checked are a read's part long.
SEMICSV_SSSE3 size_t FirstInvalid(const char* data, size_t size) {
  Utf8Check check;
  size_t i = 0;
  for (; size - i >= 16; i += 16) check.Add(Load(data + i));
  if (i < size) {
    // ASCII behind the end: a character cut off there is too short.
    alignas(16) char tail[16] = {};
    std::memcpy(tail, data + i, size - i);
    check.Add(Load(tail));
  }
  return check.Failed() ? FirstInvalidFrom(data, size, 0) : size;
}

// Eight units below U+0800 at a time, spread to their UTF-8 by a table of where their bytes go,
// ASCII or not: a branch on that, mispredicted where accents come, costs more than it saves.
SEMICSV_SSSE3 size_t DecodeUtf16(const char* in, size_t units, bool big_endian, char* out,
                                 size_t* taken) {
  char* o = out;
  size_t i = 0;
  while (units - i >= 8) {
    const __m128i v = sse2::Utf16Units(in + 2 * i, big_endian);
    if (!sse2::NoneHas(v, 0xF800)) break;  // the units before that one go one at a time
    o = pshufb::StoreUtf8OfUnits(o, v);
    i += 8;
  }
  o = DecodeUtf16From(in, units, &i, big_endian, o);
  *taken = i;
  return static_cast<size_t>(o - out);
}

}  // namespace

const KernelOps kSsse3Ops = {
    sse2::Map,    Replace,     Interleave,  sse2::Stream,
    FirstInvalid, DecodeUtf16, DecodeUtf16, MapThenCheck<sse2::Map, FirstInvalid>};

}  // namespace semicsv::convert
