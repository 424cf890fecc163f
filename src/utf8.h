// What a UTF-8 character is, as RFC 3629 defines it: shared by the conversion (the empty
// delimiter puts ";" around every character) and the platform's UTF-16 conversion.
#ifndef SEMICSV_UTF8_H_
#define SEMICSV_UTF8_H_

#include <cstddef>

namespace semicsv {

/// Length of the well-formed UTF-8 sequence that begins at p[0] (2 to 4), or 1 where none does:
/// an ASCII byte, or a byte that begins no well-formed sequence (a stray continuation byte, C0,
/// C1, F5 to FF, or the lead of a truncated or ill-formed sequence), which counts as a character
/// by itself. Reads at most min(size, 4) bytes; `size` must be at least 1.
inline size_t CharacterLength(const unsigned char* p, size_t size) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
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
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace semicsv

#endif  // SEMICSV_UTF8_H_
