// The masks of a block with AVX2, 32 bytes to a compare, on the x86-64 processors that have it;
// each function carries the instruction set as a target attribute, so nothing of it runs
// before the dispatch has chosen it. Elsewhere this file builds nothing.
#include "sheet/follow_quotes.h"
#include "sheet/lane.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

#define SEMICSV_AVX2 __attribute__((target("avx2,popcnt")))

namespace semicsv::sheet {
namespace {

// The same masks 32 bytes at a time, for the processors that have AVX2.
struct Avx2Masks {
  SEMICSV_AVX2 static uint64_t Join(__m256i low, __m256i high) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }

  SEMICSV_AVX2 static __m256i Load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }

  SEMICSV_AVX2 static __m256i Eq(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
  }

  SEMICSV_AVX2 static __m256i InRange(__m256i v, char lo, int n) {
    const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo + 128)));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + n)), shifted);
  }

  SEMICSV_AVX2 static __m256i Look(__m256i v) {
    __m256i x = _mm256_or_si256(Eq(v, '/'), Eq(v, ':'));
    x = _mm256_or_si256(x, _mm256_or_si256(Eq(v, '%'), Eq(v, '$')));
    x = _mm256_or_si256(x, _mm256_or_si256(Eq(v, '('), Eq(v, ',')));
    return _mm256_or_si256(x, Eq(v, ';'));  // the quotes are found on their own
  }

  SEMICSV_AVX2 static __m256i Letter(__m256i v) {
    return _mm256_or_si256(InRange(v, 'a', 26), InRange(v, 'A', 26));
  }

  SEMICSV_AVX2 static BlockMasks Numbers(const char* p, char delimiter) {
    const __m256i a = Load(p), b = Load(p + 32);
    BlockMasks m{};
    m.cr = Join(Eq(a, '\r'), Eq(b, '\r'));
    m.lf = Join(Eq(a, '\n'), Eq(b, '\n'));
    m.ends = m.cr | m.lf | Join(Eq(a, delimiter), Eq(b, delimiter));
    m.dots = Join(Eq(a, '.'), Eq(b, '.')) & ~m.ends;
    m.minus = Join(Eq(a, '-'), Eq(b, '-')) & ~m.ends;
    m.digits = Join(InRange(a, '0', 10), InRange(b, '0', 10));
    return m;
  }

  SEMICSV_AVX2 static void AddText(const char* p, BlockMasks* m) {
    const __m256i a = Load(p), b = Load(p + 32);
    m->text = true;
    m->quotes = Join(Eq(a, '"'), Eq(b, '"'));
    m->look = (m->quotes | Join(Look(a), Look(b))) & ~m->ends;
    m->letters = Join(Letter(a), Letter(b));
  }

  SEMICSV_AVX2 static void Quotes(const char* p, char delimiter, uint64_t* quotes,
                                  uint64_t* ends) {
    const __m256i a = Load(p), b = Load(p + 32);
    *quotes = Join(Eq(a, '"'), Eq(b, '"'));
    *ends = Join(End(a, delimiter), End(b, delimiter));
  }

  SEMICSV_AVX2 static __m256i End(__m256i v, char delimiter) {
    return _mm256_or_si256(_mm256_or_si256(Eq(v, '\r'), Eq(v, '\n')), Eq(v, delimiter));
  }
};

}  // namespace

// Flattened, so that the masks' instructions are inlined into the loop that uses them.
SEMICSV_AVX2 __attribute__((flatten)) bool Avx2Lane(char* data, size_t size, char delimiter,
                                                    char decimal_mark, size_t* at,
                                                    size_t* end_of_piece, uint64_t* fields,
                                                    char* last_end, SheetCounts* counts) {
  return FastLaneWith<Avx2Masks>(data, size, delimiter, decimal_mark, at, end_of_piece, fields,
                                 last_end, counts);
}

SEMICSV_AVX2 __attribute__((flatten)) bool Avx2FollowQuotes(const char* data, size_t from,
                                                            size_t to, char delimiter,
                                                            QuoteState* state) {
  return FollowQuotesWith<Avx2Masks>(data, from, to, delimiter, state);
}

}  // namespace semicsv::sheet

#endif  // x86-64
