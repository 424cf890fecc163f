// The masks of a 64-byte block that the fast lane and the look at quotes work on: one bit for
// each byte, the lowest for the first. Each instruction set makes them in a file of its own
// (lane_scalar.cc, lane_sse2.cc, lane_avx2.cc) as a type with
//   static BlockMasks Numbers(const char* p, char delimiter);
//   static void AddText(const char* p, BlockMasks* m);
//   static void Quotes(const char* p, char delimiter, uint64_t* quotes, uint64_t* ends);
// and the loops that use them are templates on that type, so that each is compiled once for
// its instruction set, with the masks inlined.
#ifndef SEMICSV_SHEET_BLOCK_MASKS_H_
#define SEMICSV_SHEET_BLOCK_MASKS_H_

#include <cstdint>

namespace semicsv::sheet {

// 64 bytes of the input by what the fast lane asks of each: one bit for each byte, the lowest
// for the first. The masks of numbers come first; those of text only where a block holds
// other bytes, so that a block of numbers costs no look for letters and quotes.
struct BlockMasks {
  uint64_t ends;    // the delimiter, CR, LF
  uint64_t cr, lf;
  uint64_t digits;  // 0 to 9
  uint64_t dots;    // "."
  uint64_t minus;   // "-"
  bool text = false;  // whether the three below were found
  uint64_t look;    // a byte that makes a field more than text or an integer, quotes included
  uint64_t letters;
  uint64_t quotes;
};

// For x != 0. (GCC and Clang, the compilers of every build, make one instruction of each.)
inline int LowestOne(uint64_t x) { return __builtin_ctzll(x); }
inline int HighestOne(uint64_t x) { return 63 - __builtin_clzll(x); }

// The bits below `n` (0 to 64).
inline uint64_t Below(int n) { return n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_BLOCK_MASKS_H_
