// What each column's values say about the conventions that wrote them: the decimal mark and
// grouping of its numbers, the order of its dates. One value alone often cannot tell (1.000 is
// one under a decimal point and a thousand under a decimal comma; 03/07/2024 is March or July),
// but a column is written under one convention, so every value narrows the candidates and one
// that fits a single convention decides for all. The evidence of a part of the file merges with
// that of the other parts, so that a long file can be looked at in parts and decided once.
#ifndef SEMICSV_SHEET_CONVENTIONS_H_
#define SEMICSV_SHEET_CONVENTIONS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace semicsv::sheet {

// The number conventions, a bit each: a decimal mark with the grouping it may take. A value
// without grouping fits every grouping of its mark, which then changes nothing of its value.
enum NumberConvention : uint8_t {
  kPointGroupedByComma = 1 << 0,       // 1,234.50 (English)
  kPointGroupedByBlank = 1 << 1,       // 1 234.50
  kPointGroupedByApostrophe = 1 << 2,  // 1'234.50 (Swiss)
  kCommaGroupedByPoint = 1 << 4,       // 1.234,50 (German, Dutch, Spanish, Italian)
  kCommaGroupedByBlank = 1 << 5,       // 1 234,50 (French, Polish, Russian, Swedish)
  kCommaGroupedByApostrophe = 1 << 6,  // 1'234,50
};
constexpr uint8_t kDecimalPoint = 0x0F;
constexpr uint8_t kDecimalComma = 0xF0;
constexpr uint8_t kAnyNumber = 0x77;

// The orders of a date's day, month and year, a bit each.
enum DateOrder : uint8_t {
  kMonthFirst = 1 << 0,  // 03/07/2024 is March the 7th (US)
  kDayFirst = 1 << 1,    // 03/07/2024 is the 3rd of July (UK, France, Germany, ...)
  kYearFirst = 1 << 2,   // 2024-07-03 (ISO 8601, Sweden, China, ...)
};
constexpr uint8_t kAnyOrder = kMonthFirst | kDayFirst | kYearFirst;

/// The number conventions under which `value` is a number, blanks around it aside: a sign
/// before it or a minus after it, digits with one decimal mark and grouping in threes, a "%"
/// after it. Digits alone fit every convention; 0 where it is no number under any.
uint8_t NumberFits(std::string_view value);

/// The date orders under which `value` is a valid date (31/04 is none), with a time after it or
/// without: three numbers joined by "/", "-" or "." (a "." only day first or year first, as
/// no one writes a month first so), or a day and a year with a month's English name, which
/// fits every order. 0 where it is no date under any.
uint8_t DateFits(std::string_view value);

// The evidence of one column's values, gathered a value at a time.
struct ColumnEvidence {
  uint8_t numbers = kAnyNumber;  // the conventions every number so far fits
  uint8_t dates = kAnyOrder;     // the orders every date so far fits
  uint64_t number_values = 0;    // values that are numbers under some convention
  uint64_t marked_numbers = 0;   // of these, those whose mark or grouping tells something
  uint64_t date_values = 0;      // values that are dates under some order
  uint64_t ordered_dates = 0;    // of these, those whose order of day and month tells something

  void Add(std::string_view value);
  /// The evidence of another part of the same column.
  void Merge(const ColumnEvidence& other);
};

// How a column's numbers or dates are to be read, once its evidence is weighed.
enum class Verdict : uint8_t {
  kNone,       // no value of the kind, or none that the convention changes
  kDecided,    // one convention: `mark` or `order` says which
  kUndecided,  // several conventions fit every value, and they read them differently
  kMixed,      // no one convention fits every value: the values are kept as written
};

struct ColumnReading {
  Verdict numbers = Verdict::kNone;
  char mark = 0;          // '.' or ',', where numbers is kDecided
  uint8_t groupings = 0;  // the conventions left, all of that mark
  Verdict dates = Verdict::kNone;
  DateOrder order = kYearFirst;  // where dates is kDecided
};

/// The reading of one column from its evidence alone.
ColumnReading Decide(const ColumnEvidence& evidence);

/// The readings of a file's columns: each column's own, then for a column its values leave
/// undecided, the one that every decided column of the file agrees on (a decimal comma in
/// other columns makes 1.000 a thousand; another date column's order decides). A column still
/// undecided stays so, and its values are kept as written.
std::vector<ColumnReading> DecideFile(const std::vector<ColumnEvidence>& columns);

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_CONVENTIONS_H_
