// The three 16-entry tables of the UTF-8 check by table lookup (Keiser and Lemire, "Validating
// UTF-8 In Less Than One Instruction Per Byte", 2021): each pair of adjacent bytes is looked up
// by the high and low half of its first byte and the high half of its second; a bit that stays
// set in all three is an error. Shared by the kernels that have a byte shuffle (pshufb).
#ifndef SEMICSV_CONVERT_UTF8_TABLES_H_
#define SEMICSV_CONVERT_UTF8_TABLES_H_

#include <cstdint>

namespace semicsv::convert::utf8_tables {

// What a pair of bytes can be wrong in.
inline constexpr uint8_t kTooShort = 1 << 0;          // a lead byte not followed by a continuation
inline constexpr uint8_t kTooLong = 1 << 1;           // a continuation after ASCII
inline constexpr uint8_t kOverlong3 = 1 << 2;         // E0 80..9F
inline constexpr uint8_t kTooLarge = 1 << 3;          // F4 90..BF, F5..FF
inline constexpr uint8_t kSurrogate = 1 << 4;         // ED A0..BF
inline constexpr uint8_t kOverlong2 = 1 << 5;         // C0, C1
inline constexpr uint8_t kTooLarge1000 = 1 << 6;      // F5..FF 80..8F
inline constexpr uint8_t kOverlong4 = 1 << 6;         // F0 80..8F
inline constexpr uint8_t kTwoContinuations = 1 << 7;  // right only as a third or fourth byte
inline constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

// By the high half of the first byte.
alignas(16) inline constexpr uint8_t kFirstHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};

// By the low half of the first byte.
alignas(16) inline constexpr uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};

// By the high half of the second byte.
alignas(16) inline constexpr uint8_t kSecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};

// A block whose last bytes are above these ends inside a character: the last byte may not
// lead at all, the one before it may not lead three or four bytes, the third last not four.
inline constexpr uint8_t kLastOfBlock[3] = {0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

}  // namespace semicsv::convert::utf8_tables

#endif  // SEMICSV_CONVERT_UTF8_TABLES_H_
