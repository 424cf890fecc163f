// SSE2 pieces that the SSE2 and SSSE3 kernels share. SSE2 is part of x86-64, so these need no
// target of their own.
#ifndef SEMICSV_CONVERT_SSE2_H_
#define SEMICSV_CONVERT_SSE2_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "convert/chunk.h"

namespace semicsv::convert::sse2 {

inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Bytes(int byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
inline uint64_t Bits(__m128i mask) {
  return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(mask)));
}

/// low <= v <= high, each byte unsigned.
inline __m128i InRange(__m128i v, __m128i low, __m128i high) {
  return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, low), v),
                       _mm_cmpeq_epi8(_mm_min_epu8(v, high), v));
}

/// Every ";" made "_".
inline __m128i WithoutSemicolons(__m128i v) {
  const __m128i semicolon = _mm_cmpeq_epi8(v, Bytes(kSeparator));
  return _mm_xor_si128(v, _mm_and_si128(semicolon, Bytes(kSeparator ^ kSemicolonStandIn)));
}

/// Eight UTF-16 code units as memory holds them, as the numbers they are: the bytes of each
/// swapped when they are big-endian.
inline __m128i Utf16Units(const char* p, bool big_endian) {
  const __m128i v = Load(p);
  return big_endian ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v;
}

/// Whether every 16-bit unit of `v` has no bit of `bits` set.
inline bool NoneHas(__m128i v, int bits) {
  const __m128i set = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(bits)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(set, _mm_setzero_si128())) == 0xFFFF;
}

/// Whether the 64 bytes at p are all ASCII.
inline bool IsAscii(const char* p) {
  const __m128i any =
      _mm_or_si128(_mm_or_si128(Load(p), Load(p + 16)), _mm_or_si128(Load(p + 32), Load(p + 48)));
  return _mm_movemask_epi8(any) == 0;
}

/// Where well-formed multi-byte sequences begin among the 64 bytes at p; reads p[0, 67).
inline SequenceMasks Sequences(const char* p) {
  SequenceMasks s;
  const __m128i continuation = Bytes(0x80), top = Bytes(0xC0);
  for (int i = 0; i < 4; ++i) {
    const char* q = p + 16 * i;
    const __m128i lead = Load(q), second = Load(q + 1);
    const __m128i third_ok = _mm_cmpeq_epi8(_mm_and_si128(Load(q + 2), top), continuation);
    const __m128i fourth_ok = _mm_cmpeq_epi8(_mm_and_si128(Load(q + 3), top), continuation);
    // The second byte: 80 to BF, but A0 to BF after E0, 90 to BF after F0, 80 to 9F after ED
    // and 80 to 8F after F4 (no overlong form, surrogate or code point past U+10FFFF).
    const __m128i low = _mm_add_epi8(
        continuation, _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(lead, Bytes(0xE0)), Bytes(0x20)),
                                   _mm_and_si128(_mm_cmpeq_epi8(lead, Bytes(0xF0)), Bytes(0x10))));
    const __m128i high = _mm_sub_epi8(
        Bytes(0xBF), _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(lead, Bytes(0xED)), Bytes(0x20)),
                                  _mm_and_si128(_mm_cmpeq_epi8(lead, Bytes(0xF4)), Bytes(0x30))));
    const __m128i second_ok = InRange(second, low, high);
    const __m128i three_ok = _mm_and_si128(second_ok, third_ok);
    const int shift = 16 * i;
    s.two |= Bits(_mm_and_si128(InRange(lead, Bytes(0xC2), Bytes(0xDF)), second_ok)) << shift;
    s.three |= Bits(_mm_and_si128(InRange(lead, Bytes(0xE0), Bytes(0xEF)), three_ok)) << shift;
    s.four |= Bits(_mm_and_si128(_mm_and_si128(InRange(lead, Bytes(0xF0), Bytes(0xF4)), three_ok),
                                 fourth_ok))
              << shift;
  }
  return s;
}

bool Map(char* data, size_t size, char delimiter);
void Stream(char* out, const char* in, size_t size);

}  // namespace semicsv::convert::sse2

#endif  // SEMICSV_CONVERT_SSE2_H_
