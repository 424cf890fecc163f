// Moving bytes eight at a time with pshufb and a table, for the kernels that have it (SSSE3 and
// AVX2). Always inlined, so that each kernel gets the instruction encoding of its own target.
#ifndef SEMICSV_CONVERT_PSHUFB_H_
#define SEMICSV_CONVERT_PSHUFB_H_

#include <tmmintrin.h>

#include "convert/kernel.h"
#include "convert/shuffle_tables.h"
#include "convert/sse2.h"

namespace semicsv::convert::pshufb {

#define SEMICSV_PSHUFB __attribute__((target("ssse3"), always_inline)) static inline

/// Byte i of the result is all ones when bit i of the 16 bits of `bits` is set.
SEMICSV_PSHUFB __m128i ExpandBits(unsigned bits) {
  const __m128i spread =
      _mm_shuffle_epi8(_mm_set1_epi16(static_cast<short>(bits)),
                       _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
}

/// The 16 bytes of `v` with ";" at the bytes marked in the 16 bits of `starts`.
SEMICSV_PSHUFB __m128i WithSeparatorsAt(__m128i v, unsigned starts) {
  const __m128i is_start = ExpandBits(starts & 0xFFFF);
  return _mm_or_si128(_mm_andnot_si128(is_start, v),
                      _mm_and_si128(is_start, _mm_set1_epi8(kSeparator)));
}

/// Writes the low 8 bytes of `v` less those marked in `deleted` at `out`; writes all 8.
SEMICSV_PSHUFB char* StoreCompacted(char* out, __m128i v, unsigned deleted) {
  const __m128i indices =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompactTable.indices[deleted]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, indices));
  return out + kCompactTable.kept[deleted];
}

/// Writes the 16 bytes of `v` less those marked in the 16 bits of `deleted`; writes 16 bytes.
SEMICSV_PSHUFB char* StoreCompacted16(char* out, __m128i v, unsigned deleted) {
  out = StoreCompacted(out, v, deleted & 0xFF);
  return StoreCompacted(out, _mm_srli_si128(v, 8), (deleted >> 8) & 0xFF);
}

/// Writes the low 8 bytes of `v` with ";" behind those marked in `ends`; writes 16 bytes.
SEMICSV_PSHUFB char* StoreExpanded(char* out, __m128i v, unsigned ends) {
  const __m128i source = _mm_unpacklo_epi64(v, _mm_set1_epi8(kSeparator));
  const __m128i indices =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kExpandTable.indices[ends]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, indices));
  return out + kExpandTable.length[ends];
}

/// Writes the 16 bytes of `v` with ";" behind those marked in the 16 bits of `ends`; writes
/// 32 bytes.
SEMICSV_PSHUFB char* StoreExpanded16(char* out, __m128i v, unsigned ends) {
  out = StoreExpanded(out, v, ends & 0xFF);
  return StoreExpanded(out, _mm_srli_si128(v, 8), (ends >> 8) & 0xFF);
}

/// Eight UTF-16 code units below U+0800, as numbers, written as UTF-8 at `out`; writes 16
/// bytes and returns where the text ends.
SEMICSV_PSHUFB char* StoreUtf8OfUnits(char* out, __m128i units) {
  const __m128i ascii = _mm_cmpeq_epi16(
      _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
  // Every unit as the two bytes 110xxxxx 10xxxxxx in memory order; an ASCII one as itself.
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0));
  const __m128i trail =
      _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  const __m128i pairs = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
  const __m128i bytes = _mm_or_si128(_mm_and_si128(ascii, units), _mm_andnot_si128(ascii, pairs));
  const unsigned mask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, ascii))) & 0xFF;
  const __m128i indices =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kUtf16Table.indices[mask]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, indices));
  return out + kUtf16Table.length[mask];
}

#undef SEMICSV_PSHUFB

}  // namespace semicsv::convert::pshufb

#endif  // SEMICSV_CONVERT_PSHUFB_H_
