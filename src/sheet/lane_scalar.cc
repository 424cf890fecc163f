// The masks of a block byte by byte, in plain C++: the lane and the look at quotes of every
// processor without one of its own (arm64, s390x), and the reference the others are tested
// against.
#include "sheet/follow_quotes.h"
#include "sheet/lane.h"

namespace semicsv::sheet {
namespace {

struct ScalarMasks {
  static BlockMasks Numbers(const char* p, char delimiter) {
    BlockMasks m{};
    for (int i = 0; i < 64; ++i) {
      const char c = p[i];
      const uint64_t bit = uint64_t{1} << i;
      if (c == delimiter || c == '\r' || c == '\n') m.ends |= bit;
      if (c == '\r') m.cr |= bit;
      if (c == '\n') m.lf |= bit;
      if (c == '.') m.dots |= bit;
      if (c == '-') m.minus |= bit;
      if (IsDigit(c)) m.digits |= bit;
    }
    // The delimiter is no byte of a field, whatever else it is.
    m.dots &= ~m.ends;
    m.minus &= ~m.ends;
    return m;
  }

  static void AddText(const char* p, BlockMasks* m) {
    m->text = true;
    m->look = m->letters = m->quotes = 0;
    for (int i = 0; i < 64; ++i) {
      const char c = p[i];
      const uint64_t bit = uint64_t{1} << i;
      if (c == '/' || c == ':' || c == '%' || c == '$' || c == '(' || c == ',' || c == '"' ||
          c == ';') {
        m->look |= bit;
      }
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) m->letters |= bit;
      if (c == '"') m->quotes |= bit;
    }
    m->look &= ~m->ends;
  }

  // The quotes, and the delimiters and line ends.
  static void Quotes(const char* p, char delimiter, uint64_t* quotes, uint64_t* ends) {
    *quotes = *ends = 0;
    for (int i = 0; i < 64; ++i) {
      const char c = p[i];
      if (c == '"') *quotes |= uint64_t{1} << i;
      if (c == delimiter || c == '\r' || c == '\n') *ends |= uint64_t{1} << i;
    }
  }
};

}  // namespace

bool ScalarLane(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
                size_t* end_of_piece, uint64_t* fields, char* last_end, SheetCounts* counts) {
  return FastLaneWith<ScalarMasks>(data, size, delimiter, decimal_mark, at, end_of_piece, fields,
                                   last_end, counts);
}

bool ScalarFollowQuotes(const char* data, size_t from, size_t to, char delimiter,
                        QuoteState* state) {
  return FollowQuotesWith<ScalarMasks>(data, from, to, delimiter, state);
}

}  // namespace semicsv::sheet
