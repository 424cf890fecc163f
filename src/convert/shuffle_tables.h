// Byte-shuffle tables for the kernels that move bytes with pshufb, eight at a time.
#ifndef SEMICSV_CONVERT_SHUFFLE_TABLES_H_
#define SEMICSV_CONVERT_SHUFFLE_TABLES_H_

#include <cstdint>

namespace semicsv::convert {

/// For each set of bytes to delete from eight (bit i: byte i), the indices of the bytes kept,
/// packed to the front.
struct CompactTable {
  alignas(8) uint8_t indices[256][8];
  uint8_t kept[256];  // how many
};
constexpr CompactTable MakeCompactTable() {
  CompactTable table{};
  for (int mask = 0; mask < 256; ++mask) {
    int kept = 0;
    for (int i = 0; i < 8; ++i) {
      if ((mask & (1 << i)) == 0) table.indices[mask][kept++] = static_cast<uint8_t>(i);
    }
    table.kept[mask] = static_cast<uint8_t>(kept);
    for (; kept < 8; ++kept) table.indices[mask][kept] = 0x80;
  }
  return table;
}
inline constexpr CompactTable kCompactTable = MakeCompactTable();

/// For each set of eight bytes that end a character (bit i: byte i), the indices that spread
/// them out with ";" behind each of those: the eight bytes are indices 0 to 7, ";" index 8.
struct ExpandTable {
  alignas(16) uint8_t indices[256][16];
  uint8_t length[256];  // how many bytes they make
};
constexpr ExpandTable MakeExpandTable() {
  ExpandTable table{};
  for (int ends = 0; ends < 256; ++ends) {
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      table.indices[ends][n++] = static_cast<uint8_t>(i);
      if (ends & (1 << i)) table.indices[ends][n++] = 8;
    }
    table.length[ends] = static_cast<uint8_t>(n);
    for (; n < 16; ++n) table.indices[ends][n] = 0x80;
  }
  return table;
}
inline constexpr ExpandTable kExpandTable = MakeExpandTable();

/// For each set of ASCII units among eight UTF-16 units below U+0800 (bit i: unit i), each
/// unit spread to its two bytes of UTF-8 in memory order (indices 2i and 2i + 1), the indices
/// of the bytes of the UTF-8 text: the first byte alone for an ASCII unit, both for the others.
struct Utf16Table {
  alignas(16) uint8_t indices[256][16];
  uint8_t length[256];  // how many bytes they make
};
constexpr Utf16Table MakeUtf16Table() {
  Utf16Table table{};
  for (int ascii = 0; ascii < 256; ++ascii) {
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      table.indices[ascii][n++] = static_cast<uint8_t>(2 * i);
      if ((ascii & (1 << i)) == 0) table.indices[ascii][n++] = static_cast<uint8_t>(2 * i + 1);
    }
    table.length[ascii] = static_cast<uint8_t>(n);
    for (; n < 16; ++n) table.indices[ascii][n] = 0x80;
  }
  return table;
}
inline constexpr Utf16Table kUtf16Table = MakeUtf16Table();

/// For four UTF-16 units widened to 32 bits, each with its UTF-8 in its low bytes, by which of
/// them take two bytes or more (bits 0 to 3) and three (bits 4 to 7): the indices of the bytes
/// of the UTF-8 text.
constexpr Utf16Table MakeWideUtf16Table() {
  Utf16Table table{};
  for (int lengths = 0; lengths < 256; ++lengths) {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      const int length = 1 + ((lengths >> i) & 1) + ((lengths >> (4 + i)) & 1);
      for (int k = 0; k < length; ++k)
        table.indices[lengths][n++] = static_cast<uint8_t>(4 * i + k);
    }
    table.length[lengths] = static_cast<uint8_t>(n);
    for (; n < 16; ++n) table.indices[lengths][n] = 0x80;
  }
  return table;
}
inline constexpr Utf16Table kWideUtf16Table = MakeWideUtf16Table();

}  // namespace semicsv::convert

#endif  // SEMICSV_CONVERT_SHUFFLE_TABLES_H_
