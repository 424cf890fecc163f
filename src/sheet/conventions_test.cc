/*
 * Checks how single values, columns and whole files are read, in the order the evidence flows.
 * Tables first pin the bit masks that one number or date gives, then columns are gathered value by
 * value and decided from their own evidence. The same column table is then cut in two at each
 * possible place, to show that merged parts weigh as the whole does. Last come files of several
 * columns, where a column that its own values leave open may take the reading the decided ones
 * share.
 */
#include "sheet/conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace semicsv::sheet {
namespace {

// With kCommaAny this splits kAnyNumber by decimal mark: 0x07 and 0x70 make 0x77. A number with a
// mark but no grouping fits one whole half, as grouping would change nothing in it.
constexpr uint8_t kPointAny =
    kPointGroupedByComma | kPointGroupedByBlank | kPointGroupedByApostrophe;
constexpr uint8_t kCommaAny =
    kCommaGroupedByPoint | kCommaGroupedByBlank | kCommaGroupedByApostrophe;

// One row for both value tables, so `fits` holds NumberConvention bits in one and DateOrder bits
// in the other; 0 means the value is none of that kind.
struct FitCase {
  std::string_view value;
  uint8_t fits;
};

// What each locale writes, and what it may be taken for elsewhere.
TEST(ConventionsTest, NumberFitsTheConventionsThatReadIt) {
  // "1.000" shows how a mask comes about. With the point as mark there are no groups left to
  // check, so all three point conventions fit; with the comma as mark the point must be grouping,
  // and a head of "1" with three digits after it passes, which adds kCommaGroupedByPoint. "0.500"
  // fails that second reading on its leading 0.
  const FitCase cases[] = {
      {"1234", kAnyNumber},
      {"  -17 ", kAnyNumber},
      {"1.5", kPointAny},
      {".5", kPointAny},
      {"1,5", kCommaAny},
      {",5", kCommaAny},
      {"1234.5678", kPointAny},
      // One, or a thousand.
      {"1.000", kPointAny | kCommaGroupedByPoint},
      {"1,000", kPointGroupedByComma | kCommaAny},
      {"1.234.567", kCommaGroupedByPoint},
      {"1,234,567", kPointGroupedByComma},
      {"1,234.50", kPointGroupedByComma},
      {"1.234,50", kCommaGroupedByPoint},
      {"-1.234,50", kCommaGroupedByPoint},
      {"1.234,50-", kCommaGroupedByPoint},
      {"+3", kAnyNumber},
      // French, Swiss and Russian grouping, with each blank their systems write.
      {"1 234,50", kCommaGroupedByBlank},
      {"1\xC2\xA0"
       "234,50",
       kCommaGroupedByBlank},
      {"1\xE2\x80\xAF"
       "234,50",
       kCommaGroupedByBlank},
      {"1 234", kPointGroupedByBlank | kCommaGroupedByBlank},
      {"1'234.50", kPointGroupedByApostrophe},
      {"1\xE2\x80\x99"
       "234.50",
       kPointGroupedByApostrophe},
      {"12,5 %", kCommaAny},
      {"12,5\xC2\xA0%", kCommaAny},
      {"12.5%", kPointAny},
      // A lone 0 heads no group: 0.500 is a half everywhere.
      {"0.500", kPointAny},
      {"0,500", kCommaAny},
      // No convention reads these as numbers.
      {"1,23,456", 0},
      {"1.2.3", 0},
      {"12 34", 0},
      {"1234,567.5", 0},
      {"1,234.567,5", 0},
      {"1.", 0},
      {".", 0},
      {"-", 0},
      {"", 0},
      {"abc", 0},
      {"12a", 0},
      {"1e5", 0},
      {"2024-03-07", 0},
      {"1\xC2\xA0", 0},
  };
  for (const FitCase& c : cases) {
    // The quotes around the value make its blanks visible in a failure, and an empty value too.
    EXPECT_EQ(NumberFits(c.value), c.fits) << '"' << c.value << '"';
  }
}

TEST(ConventionsTest, DateFitsTheOrdersThatMakeItAValidDate) {
  // A value that starts with a digit and fails as a numeric date is tried again as a named one.
  // That is how "15-Jan-2024" passes, while "2024-13-01" still gives 0: its third number is one
  // more than a named date may hold.
  const FitCase cases[] = {
      {"03/07/2024", kMonthFirst | kDayFirst},
      {"25/12/2024", kDayFirst},
      {"12/25/2024", kMonthFirst},
      {"1/5/24", kMonthFirst | kDayFirst},
      {"3/7/2024 10:30 PM", kMonthFirst | kDayFirst},
      {"13/12/2024 23:59:59", kDayFirst},
      {"03-07-2024", kMonthFirst | kDayFirst},
      // No one writes the month first with points.
      {"07.03.2024", kDayFirst},
      {"7.3.24", kDayFirst},
      {"2024-03-07", kYearFirst},
      {"2024/3/7", kYearFirst},
      {"2024.03.07", kYearFirst},
      {"2024-03-07T10:30:00Z", kYearFirst},
      {"2019-06-03 15:39:47.260", kYearFirst},
      {"2024-01-15 10:30 PM", kYearFirst},
      // Days that no month of that year has.
      {"31/04/2024", 0},
      {"29/02/2023", 0},
      {"29/02/2024", kDayFirst},
      {"02/29/2000", kMonthFirst},
      {"02/29/1900", 0},
      {"13/13/2024", 0},
      {"2024-13-01", 0},
      {"0/5/2024", 0},
      {"03/07/2024 25:00", 0},
      {"03/07/2024 13:00 PM", 0},
      {"03/07/2024x", 0},
      {"03/07-2024", 0},
      {"123/7/2024", 0},
      // A named month says which it is, whatever the order.
      {"Jan 15 2024", kAnyOrder},
      {"15 January 2024", kAnyOrder},
      {"15-Jan-2024", kAnyOrder},
      {"Mon Jan 15 2024", kAnyOrder},
      {"Sept. 3, 2024", kAnyOrder},
      {"Apr 30", kAnyOrder},
      {"Oct 2016", kAnyOrder},
      {"Mar 1 2000 10:30", kAnyOrder},
      {"Feb 30 2024", 0},
      {"March", 0},
      {"Maybe 5", 0},
      {"10:30", 0},
      {"Jan 15 2024 xyz", 0},
      {"", 0},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(DateFits(c.value), c.fits) << '"' << c.value << '"';
  }
}

// Empty strings and headings such as "date" or "Betrag" fit neither kind, so they leave the
// evidence as it was.
ColumnEvidence Gather(const std::vector<std::string_view>& values) {
  ColumnEvidence evidence;
  for (const std::string_view value : values) evidence.Add(value);
  return evidence;
}

struct ColumnCase {
  const char* name;
  std::vector<std::string_view> values;
  Verdict numbers;
  // Compared in every row, so it must be 0 wherever numbers is not kDecided.
  char mark;
  Verdict dates;
  // Compared only where dates is kDecided; in the other rows kYearFirst just fills the place.
  DateOrder order;
};

// In the german amounts, "1.000" leaves 0x17 and "12,50" fits 0x70, so 0x10 remains: a decimal
// comma grouped by points. "-3" counts as a number but narrows nothing. Named months likewise
// count as dates without telling an order, hence kNone there and not kUndecided.
const ColumnCase kColumns[] = {
    {"uk dates, one day past 12",
     {"date", "03/07/2024", "", "25/12/2024", "01/02/2024"},
     Verdict::kNone,
     0,
     Verdict::kDecided,
     kDayFirst},
    {"us dates",
     {"03/07/2024", "12/25/2024 10:30 PM"},
     Verdict::kNone,
     0,
     Verdict::kDecided,
     kMonthFirst},
    {"days all at most 12",
     {"03/07/2024", "01/02/2024"},
     Verdict::kNone,
     0,
     Verdict::kUndecided,
     kYearFirst},
    {"both orders in one column",
     {"25/12/2024", "12/25/2024"},
     Verdict::kNone,
     0,
     Verdict::kMixed,
     kYearFirst},
    {"iso dates", {"2024-03-07", "2024-12-25"}, Verdict::kNone, 0, Verdict::kDecided, kYearFirst},
    {"named months only",
     {"Jan 5 2024", "Feb 6 2024"},
     Verdict::kNone,
     0,
     Verdict::kNone,
     kYearFirst},
    {"german amounts",
     {"Betrag", "1.000", "12,50", "-3"},
     Verdict::kDecided,
     ',',
     Verdict::kNone,
     kYearFirst},
    {"thousands or ones", {"1.000", "2.500"}, Verdict::kUndecided, 0, Verdict::kNone, kYearFirst},
    {"english amounts",
     {"1,234.50", "3", "0.5"},
     Verdict::kDecided,
     '.',
     Verdict::kNone,
     kYearFirst},
    {"integers", {"1", "2", "-40"}, Verdict::kNone, 0, Verdict::kNone, kYearFirst},
    {"both marks in one column",
     {"1,234.50", "1.234,50"},
     Verdict::kMixed,
     0,
     Verdict::kNone,
     kYearFirst},
    {"french amounts",
     {"1 234,50",
      "1\xE2\x80\xAF"
      "000",
      "7"},
     Verdict::kDecided,
     ',',
     Verdict::kNone,
     kYearFirst},
    {"swiss amounts", {"1'234.50", "12.5"}, Verdict::kDecided, '.', Verdict::kNone, kYearFirst},
    {"text", {"apple", "pear"}, Verdict::kNone, 0, Verdict::kNone, kYearFirst},
};

TEST(ConventionsTest, AColumnIsReadByTheEvidenceOfAllItsValues) {
  for (const ColumnCase& c : kColumns) {
    const ColumnReading reading = Decide(Gather(c.values));
    EXPECT_EQ(reading.numbers, c.numbers) << c.name;
    EXPECT_EQ(reading.mark, c.mark) << c.name;
    EXPECT_EQ(reading.dates, c.dates) << c.name;
    if (c.dates == Verdict::kDecided) {
      EXPECT_EQ(reading.order, c.order) << c.name;
    }
    if (reading.numbers == Verdict::kDecided) {
      // Decide hands on the column's whole mask, so a decided mark must mean that no bit of the
      // other mark is left in it.
      EXPECT_EQ(reading.groupings & (c.mark == '.' ? kCommaAny : kPointAny), 0) << c.name;
    }
  }
}

// A long file's parts are looked at apart: their evidence must weigh as the whole's does,
// wherever the file is cut.
TEST(ConventionsTest, PartsMergeToTheWhole) {
  for (const ColumnCase& c : kColumns) {
    const ColumnEvidence whole = Gather(c.values);
    // The first and last cuts leave one part empty. Its masks still have all their bits and its
    // counts are 0, so merging it must change nothing.
    for (size_t cut = 0; cut <= c.values.size(); ++cut) {
      ColumnEvidence first = Gather({c.values.begin(), c.values.begin() + cut});
      first.Merge(Gather({c.values.begin() + cut, c.values.end()}));
      EXPECT_EQ(first.numbers, whole.numbers) << c.name << " cut at " << cut;
      EXPECT_EQ(first.dates, whole.dates) << c.name << " cut at " << cut;
      // The counts matter as much as the masks: Decide looks at a mask only when marked_numbers or
      // ordered_dates is not 0.
      EXPECT_EQ(first.number_values, whole.number_values) << c.name;
      EXPECT_EQ(first.marked_numbers, whole.marked_numbers) << c.name;
      EXPECT_EQ(first.date_values, whole.date_values) << c.name;
      EXPECT_EQ(first.ordered_dates, whole.ordered_dates) << c.name;
    }
  }
}

TEST(ConventionsTest, TheFileDecidesWhatAColumnLeavesOpen) {
  // Another column's decimal comma makes 1.000 a thousand; a decimal point, one.
  std::vector<ColumnReading> readings = DecideFile({Gather({"1.000", "2.500"}), Gather({"12,50"})});
  EXPECT_EQ(readings[0].numbers, Verdict::kDecided);
  EXPECT_EQ(readings[0].mark, ',');
  // Both values of the first column leave 0x17; keeping the comma's half, 0xF0, gives 0x10. With a
  // point from the other column, below, the half kept is 0x07.
  EXPECT_EQ(readings[0].groupings, kCommaGroupedByPoint);
  readings = DecideFile({Gather({"1.000"}), Gather({"12.50"})});
  EXPECT_EQ(readings[0].mark, '.');
  EXPECT_EQ(readings[0].groupings, kPointAny);
  // Columns that disagree decide nothing for the others.
  readings = DecideFile({Gather({"1.000"}), Gather({"1,5"}), Gather({"2.5"})});
  // Two decided columns with different marks cancel out as evidence, yet each keeps the mark its
  // own values gave.
  EXPECT_EQ(readings[0].numbers, Verdict::kUndecided);
  EXPECT_EQ(readings[1].mark, ',');
  EXPECT_EQ(readings[2].mark, '.');
  // A column of mixed marks is no evidence for the others, nor is it mended by them.
  readings = DecideFile({Gather({"1.000"}), Gather({"1,234.50", "1.234,50"})});
  EXPECT_EQ(readings[0].numbers, Verdict::kUndecided);
  // The file's mark is applied to kUndecided columns alone, so a mixed one stays mixed.
  EXPECT_EQ(readings[1].numbers, Verdict::kMixed);

  // Another date column's order decides; a column of ISO dates does not.
  readings = DecideFile({Gather({"03/07/2024"}), Gather({"25/12/2024"})});
  EXPECT_EQ(readings[0].dates, Verdict::kDecided);
  EXPECT_EQ(readings[0].order, kDayFirst);
  readings = DecideFile({Gather({"03/07/2024"}), Gather({"2024-12-25"})});
  // Year first is left out of the order the file agrees on, so here there is none to borrow.
  EXPECT_EQ(readings[0].dates, Verdict::kUndecided);
  EXPECT_EQ(readings[1].order, kYearFirst);
  readings = DecideFile({Gather({"03/07/2024"}), Gather({"2024-12-25"}), Gather({"25/12/2024"})});
  // For the same reason the ISO column does not count as disagreeing with the day-first one.
  EXPECT_EQ(readings[0].order, kDayFirst);
  readings = DecideFile({Gather({"03/07/2024"}), Gather({"25/12/2024"}), Gather({"12/25/2024"})});
  EXPECT_EQ(readings[0].dates, Verdict::kUndecided);
  // Points allow only the day first: the order of another column does not make them a month.
  readings = DecideFile({Gather({"03.07.2024"}), Gather({"12/25/2024"})});
  // This column is decided by its own values, and a decided column is not changed by what the
  // others say.
  EXPECT_EQ(readings[0].order, kDayFirst);
}

}  // namespace
}  // namespace semicsv::sheet
