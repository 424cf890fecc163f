// Numbers as an English spreadsheet reads them, and as a spreadsheet with another decimal mark
// reads the same value. The shapes the fast lane meets in every record (a plain decimal, an
// amount grouped in threes) are inline here, so that the lane's loop keeps them.
#ifndef SEMICSV_SHEET_NUMBERS_H_
#define SEMICSV_SHEET_NUMBERS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "sheet/text.h"

namespace semicsv::sheet {

/// Whether an English reading takes `s` as a number: blanks around it, "(" or a sign, "$",
/// digits grouped by "," in threes, a "." with the fraction, an exponent, a trailing "-", "%",
/// a trailing "$", ")". In such a text every "," is grouping, every "$" the currency and the "."
/// the decimal point, which is what WriteNumber relies on.
bool IsEnglishNumber(std::string_view s);

/// The number `s` (one IsEnglishNumber takes) as the target reads the same value, appended to
/// *out: its decimal mark, no grouping, and no "$", since "$1234,50" and "$1234.50" are text to
/// a German or Swiss reading; everything else as it was, so that 12.50 becomes 12,50 and not
/// 12,5.
void WriteNumber(std::string_view s, char decimal_mark, std::string* out);

// Where `text` is a plain decimal number ("-12.50", "3.", ".5": an optional "-", digits with one
// "." among them), the offset of its "."; npos otherwise. Every such text is an English number
// whose only change is its mark, which spares it the full reading.
inline size_t PlainDecimalPoint(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t dot = std::string_view::npos;
  bool digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digit = true;
    } else if (c == '.' && dot == std::string_view::npos) {
      dot = i;
    } else {
      return std::string_view::npos;
    }
  }
  return digit ? dot : std::string_view::npos;
}

// Whether the text of a quoted field is an amount of the most common shape: digits grouped by
// "," in threes, with a fraction or without. The English reading takes it as a number, and the
// target's reading of it is the text without its grouping and with its mark, which the lane
// writes without the full rewrite's look at every other shape.
inline bool IsGroupedNumber(std::string_view s) {
  const size_t size = s.size();
  size_t i = 0;
  while (i < size && i < 3 && IsDigit(s[i])) ++i;
  if (i == 0) return false;
  bool grouped = false;
  while (i + 4 <= size && s[i] == ',' && IsDigit(s[i + 1]) && IsDigit(s[i + 2]) &&
         IsDigit(s[i + 3])) {
    i += 4;
    grouped = true;
  }
  if (!grouped) return false;
  if (i < size && s[i] == '.') {
    const size_t point = i++;
    while (i < size && IsDigit(s[i])) ++i;
    if (i == point + 1) return false;
  }
  return i == size;
}

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_NUMBERS_H_
