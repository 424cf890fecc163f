// The masks of a block with SSE2, part of every x86-64 processor: 16 bytes to a compare, four
// compares to a mask. Elsewhere this file builds nothing, and the dispatch never asks for it.
#include "sheet/follow_quotes.h"
#include "sheet/lane.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace semicsv::sheet {
namespace {

uint64_t Bits(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(a))) |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(b))) << 16 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(c))) << 32 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(d))) << 48;
}

// The bytes from lo to lo + n - 1, as ranges of signed bytes: c - lo < n unsigned, with the
// sign flipped.
__m128i InRange(__m128i v, char lo, int n) {
  const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo + 128)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + n)));
}

template <class F>
uint64_t EachOf(const char* p, F f) {
  const auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); };
  return Bits(f(at(0)), f(at(1)), f(at(2)), f(at(3)));
}

__m128i Eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

struct Sse2Masks {
  static BlockMasks Numbers(const char* p, char delimiter) {
    BlockMasks m{};
    m.cr = EachOf(p, [&](__m128i v) { return Eq(v, '\r'); });
    m.lf = EachOf(p, [&](__m128i v) { return Eq(v, '\n'); });
    m.ends = m.cr | m.lf | EachOf(p, [&](__m128i v) { return Eq(v, delimiter); });
    m.dots = EachOf(p, [&](__m128i v) { return Eq(v, '.'); });
    m.minus = EachOf(p, [&](__m128i v) { return Eq(v, '-'); });
    m.digits = EachOf(p, [&](__m128i v) { return InRange(v, '0', 10); });
    // The delimiter is no byte of a field, whatever else it is.
    m.dots &= ~m.ends;
    m.minus &= ~m.ends;
    return m;
  }

  static void AddText(const char* p, BlockMasks* m) {
    m->text = true;
    m->quotes = EachOf(p, [&](__m128i v) { return Eq(v, '"'); });
    m->look = m->quotes | EachOf(p, [&](__m128i v) {
                __m128i x = _mm_or_si128(Eq(v, '/'), Eq(v, ':'));
                x = _mm_or_si128(x, _mm_or_si128(Eq(v, '%'), Eq(v, '$')));
                x = _mm_or_si128(x, _mm_or_si128(Eq(v, '('), Eq(v, ',')));
                return _mm_or_si128(x, Eq(v, ';'));
              });
    m->letters = EachOf(p, [&](__m128i v) { return _mm_or_si128(InRange(v, 'a', 26), InRange(v, 'A', 26)); });
    m->look &= ~m->ends;
  }

  // The quotes, and the delimiters and line ends.
  static void Quotes(const char* p, char delimiter, uint64_t* quotes, uint64_t* ends) {
    *quotes = EachOf(p, [&](__m128i v) { return Eq(v, '"'); });
    *ends = EachOf(p, [&](__m128i v) {
      return _mm_or_si128(_mm_or_si128(Eq(v, '\r'), Eq(v, '\n')), Eq(v, delimiter));
    });
  }
};

}  // namespace

bool Sse2Lane(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
              size_t* end_of_piece, uint64_t* fields, char* last_end, SheetCounts* counts) {
  return FastLaneWith<Sse2Masks>(data, size, delimiter, decimal_mark, at, end_of_piece, fields,
                                 last_end, counts);
}

bool Sse2FollowQuotes(const char* data, size_t from, size_t to, char delimiter,
                      QuoteState* state) {
  return FollowQuotesWith<Sse2Masks>(data, from, to, delimiter, state);
}

}  // namespace semicsv::sheet

#endif  // __SSE2__
