#include "sheet/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <string_view>

namespace semicsv {
namespace {

const std::string kMark = "\xEF\xBB\xBF";

// The conversion in two parts at once, split after in[split_from], and put together.
std::string ConvertInParts(Kernel kernel, std::string_view in, char delimiter,
                           char decimal_mark, size_t split_from, SheetCounts* counts,
                           bool second_thread, size_t* parts_made = nullptr) {
  std::string buffer = "---" + std::string(in);
  std::vector<SheetPart> parts =
      ConvertSheetInParts(kernel, buffer.data() + 3, in.size(), delimiter, decimal_mark, counts,
                          split_from, second_thread);
  if (parts_made != nullptr) *parts_made = parts.size();
  const size_t size = SheetPartsSize(parts);
  if (size > buffer.size()) buffer.resize(size);
  JoinSheetParts(buffer.data() + 3, &parts);
  buffer.resize(size);
  return buffer;
}

void ExpectSameCounts(const SheetCounts& a, const SheetCounts& b, std::string_view what) {
  EXPECT_EQ(a.numbers, b.numbers) << what;
  EXPECT_EQ(a.dates, b.dates) << what;
  EXPECT_EQ(a.formulas, b.formulas) << what;
  EXPECT_EQ(a.records, b.records) << what;
  EXPECT_EQ(a.widest, b.widest) << what;
}

// Split where a record begins after each byte of a short input, after a few bytes spread over
// a longer one: the parts put together must be the conversion in one part. One part after the
// other, since a thread for each of so many splits would cost minutes.
void ExpectSameInParts(Kernel kernel, std::string_view in, char delimiter, char decimal_mark,
                       const std::string& whole, const SheetCounts& before,
                       const SheetCounts& counts) {
  const size_t step = in.size() <= 64 ? 1 : in.size() / (in.size() <= 65536 ? 12 : 4);
  for (size_t split_from = 0; split_from < in.size(); split_from += step) {
    SheetCounts parts_counts = before;
    const std::string out =
        ConvertInParts(kernel, in, delimiter, decimal_mark, split_from, &parts_counts, false);
    const std::string what = std::string(KernelName(kernel)) + ", split after " +
                             std::to_string(split_from) + ": " + std::string(in);
    EXPECT_EQ(out, whole) << what;
    ExpectSameCounts(parts_counts, counts, what);
    if (out != whole) return;
  }
}

// The same conversion written over its own input, as a large file is converted, with the
// plainest instructions and with the best this processor has, and in two parts: all must agree.
std::string ConvertInPlace(std::string_view in, char delimiter, char decimal_mark,
                           SheetCounts* counts) {
  const SheetCounts before = *counts;
  std::string result;
  for (const Kernel kernel : {SupportedKernels().front(), BestKernel()}) {
    std::string buffer = "---" + std::string(in);
    std::string rest;
    SheetCounts kernel_counts = before;
    const size_t written = ConvertSheetInPlace(kernel, buffer.data() + 3, in.size(), delimiter,
                                               decimal_mark, &rest, &kernel_counts);
    const std::string out = buffer.substr(0, written) + rest;
    if (kernel == SupportedKernels().front()) {
      result = out;
      *counts = kernel_counts;
      continue;
    }
    EXPECT_EQ(out, result) << KernelName(kernel) << ": " << in;
    ExpectSameCounts(kernel_counts, *counts, std::string(KernelName(kernel)) + ": " +
                                                 std::string(in));
  }
  for (const Kernel kernel : {SupportedKernels().front(), BestKernel()}) {
    ExpectSameInParts(kernel, in, delimiter, decimal_mark, result, before, *counts);
  }
  return result;
}

// Every case is converted into a string of its own and over its input; both must agree.
std::string Convert(std::string_view in, char delimiter, char decimal_mark,
                    SheetCounts* counts = nullptr) {
  SheetCounts ignored, in_place_counts;
  std::string out;
  ConvertSheet(in, delimiter, decimal_mark, &out, counts != nullptr ? counts : &ignored);
  EXPECT_EQ(ConvertInPlace(in, delimiter, decimal_mark, &in_place_counts), out) << in;
  return out;
}

// One record as written in the input (comma-separated, no line end), and what it becomes for a
// German reading (decimal comma) and a Swiss German one (decimal point). Each row was checked in
// LibreOffice Calc 7.4: the input read as English, each result read in its locale, shows the
// same cells, except where the comment names the limit.
struct FieldCase {
  const char* in;
  const char* comma;
  const char* point;
};

const FieldCase kFields[] = {
    // Text and integers pass as they are.
    {"plain text", "plain text", "plain text"},
    {"1234", "1234", "1234"},
    {"-42", "-42", "-42"},
    {"00123", "00123", "00123"},
    {"M\xC3\xBCller", "M\xC3\xBCller", "M\xC3\xBCller"},
    {"", "", ""},
    // Numbers: the target's mark, the digits as written, no grouping.
    {"0.094", "0,094", "0.094"},
    {"1.234", "1,234", "1.234"},
    {"12.50", "12,50", "12.50"},
    {"-1.5e-3", "-1,5e-3", "-1.5e-3"},
    {"1.5E+3", "1,5E+3", "1.5E+3"},
    {"1e5", "1e5", "1e5"},
    {"+1.5", "+1,5", "+1.5"},
    {".5", ",5", ".5"},
    {"-.5", "-,5", "-.5"},
    {"5.", "5,", "5."},
    {"\"1,234.50\"", "1234,50", "1234.50"},  // de-CH reads "1,234.50" as text
    {"\"1,234\"", "1234", "1234"},           // and "1,234"
    {"\"1,234,567.891\"", "1234567,891", "1234567.891"},
    {"\"0,123\"", "0123", "0123"},
    {"\"1,234.\"", "1234,", "1234."},
    {"12.5%", "12,5%", "12.5%"},
    {"-12.5%", "-12,5%", "-12.5%"},
    {"12.5 %", "12,5 %", "12.5 %"},
    {"5-%", "5-%", "5-%"},
    {"(12.50)", "(12,50)", "(12.50)"},
    {"\"(1,234.50)\"", "(1234,50)", "(1234.50)"},
    {"1.5-", "1,5-", "1.5-"},
    {"5 -", "5 -", "5 -"},
    {"1.5e3-", "1,5e3-", "1.5e3-"},
    {" 12.5", " 12,5", " 12.5"},
    {"12.5 ", "12,5 ", "12.5 "},
    {"\" 12.50 \"", " 12,50 ", "\" 12.50 \""},
    // Amounts: "$1234,50" is text to both targets, so the value is kept as a number and the "$"
    // goes (the cell is a number, no longer an amount in dollars).
    {"\"$1,234.50\"", "1234,50", "1234.50"},
    {"$12", "12", "12"},
    {"-$1.50", "-1,50", "-1.50"},
    {"$-1.50", "-1,50", "-1.50"},
    {"+$1.50", "+1,50", "+1.50"},
    {"($1.50)", "(1,50)", "(1.50)"},
    {"$(1.50)", "(1,50)", "(1.50)"},
    {"$ 5", "5", "5"},
    {"5$", "5", "5"},
    {"$5-", "5-", "5-"},
    {"$.5", ",5", ".5"},
    // What English reads as text keeps its characters.
    {"\"1,2345\"", "\"1,2345\"", "\"1,2345\""},  // limit: de reads 1.2345
    {"\"12,34\"", "\"12,34\"", "\"12,34\""},     // limit: de reads 12.34
    {"\"1,23,456\"", "\"1,23,456\"", "\"1,23,456\""},
    {"1.2.3", "1.2.3", "1.2.3"},  // limit: de and de-CH read 2003-02-01
    {"1.5e-3%", "1.5e-3%", "1.5e-3%"},
    {"(12.5%)", "(12.5%)", "(12.5%)"},
    {"1e3 %", "1e3 %", "1e3 %"},
    {"(5-)", "(5-)", "(5-)"},
    {"+5-", "'+5-", "'+5-"},  // text that begins as a formula does: guarded
    {"5%-", "5%-", "5%-"},
    {"5e", "5e", "5e"},
    {"\xE2\x82\xAC"
     "12.50",
     "\xE2\x82\xAC"
     "12.50",
     "\xE2\x82\xAC"
     "12.50"},
    {"1 234", "1 234", "1 234"},
    {"15/1/2024", "15/1/2024", "15/1/2024"},
    {"2/30/2024", "2/30/2024", "2/30/2024"},
    {"2/29/2023", "2/29/2023", "2/29/2023"},
    {"13:00 PM", "13:00 PM", "13:00 PM"},
    {"10:30 a.m.", "10:30 a.m.", "10:30 a.m."},
    {"-", "-", "-"},
    {".", ".", "."},
    {"TRUE", "TRUE", "TRUE"},     // limit: a boolean in English, text in German
    {"Mar 1", "Mar 1", "Mar 1"},  // limit: a date in this year
    {"1/15", "1/15", "1/15"},     // limit: a date in this year
    // Dates and times: ISO 8601, which every locale reads alike.
    {"1/15/2024", "2024-01-15", "2024-01-15"},
    {"01/05/2024", "2024-01-05", "2024-01-05"},
    {"2/29/2024", "2024-02-29", "2024-02-29"},
    {"1/15/24", "2024-01-15", "2024-01-15"},
    {"1/15/29", "2029-01-15", "2029-01-15"},
    {"1/15/30", "1930-01-15", "1930-01-15"},
    {"1/15/00", "2000-01-15", "2000-01-15"},
    {"\"1/15/2024 10:30 AM\"", "2024-01-15 10:30:00", "2024-01-15 10:30:00"},
    {"1/15/2024 10:30 PM", "2024-01-15 22:30:00", "2024-01-15 22:30:00"},
    {"1/15/2024  10:30 AM", "2024-01-15 10:30:00", "2024-01-15 10:30:00"},
    {"1/15/2024 22:30:15", "2024-01-15 22:30:15", "2024-01-15 22:30:15"},
    {"Mar 1 2000", "2000-03-01", "2000-03-01"},
    {"\"Mar 1, 2000\"", "2000-03-01", "2000-03-01"},
    {"March 1 2000", "2000-03-01", "2000-03-01"},
    {"mar 1 2000", "2000-03-01", "2000-03-01"},
    {"Mar 1 00", "2000-03-01", "2000-03-01"},
    {"Mar 1 2000 10:30 PM", "2000-03-01 22:30:00", "2000-03-01 22:30:00"},
    {"1-Mar-2000", "2000-03-01", "2000-03-01"},
    {"1-mar-99", "1999-03-01", "1999-03-01"},
    {"1-mar-1", "2001-03-01", "2001-03-01"},
    {"1-Mar-2000 10:30", "2000-03-01 10:30:00", "2000-03-01 10:30:00"},
    {"\"Jan 15, 2024 10:30 AM\"", "2024-01-15 10:30:00", "2024-01-15 10:30:00"},
    {" 1/15/2024", " 2024-01-15", " 2024-01-15"},
    {"10:30 PM", "22:30:00", "22:30:00"},
    {"10:30PM", "22:30:00", "22:30:00"},
    {"10:30 am", "10:30:00", "10:30:00"},
    {"12:00 AM", "00:00:00", "00:00:00"},
    {"12:30 PM", "12:30:00", "12:30:00"},
    {"0:30 AM", "00:30:00", "00:30:00"},
    {"0:30 PM", "12:30:00", "12:30:00"},
    {"10:30", "10:30:00", "10:30:00"},
    {"9:05", "09:05:00", "09:05:00"},
    {"10:30:15 PM", "22:30:15", "22:30:15"},
    {"1:30:45.5", "01:30:45,5", "01:30:45.5"},
    {"10:30:15.5 PM", "22:30:15,5", "22:30:15.5"},
    {"22:30:00", "22:30:00", "22:30:00"},
    {"25:30:00.5", "25:30:00,5", "25:30:00.5"},  // a duration
    {"100:00", "100:00:00", "100:00:00"},
    {"30:15.5", "00:30:15,5", "00:30:15.5"},  // minutes and seconds
    {"150:30.25", "02:30:30,25", "02:30:30.25"},
    {"61:00.5 PM", "13:01:00,5", "13:01:00.5"},
    {"1/1/2024 25:00", "2024-01-02 01:00:00", "2024-01-02 01:00:00"},  // the next day
    {"12/31/2024 48:00", "2025-01-02 00:00:00", "2025-01-02 00:00:00"},
    {"2/28/2024 24:30", "2024-02-29 00:30:00", "2024-02-29 00:30:00"},
    {"2/28/2023 24:30", "2023-03-01 00:30:00", "2023-03-01 00:30:00"},
    {"1:5", "01:05:00", "01:05:00"},
    {"1:5:7", "01:05:07", "01:05:07"},
    {"1:5.", "01:05:00", "01:05:00"},  // a point with no digits after it ends hours and minutes
    {"10:30:15.", "10:30:15", "10:30:15"},
    {"1:5.5", "00:01:05,5", "00:01:05.5"},
    {"-1:30", "-1:30", "-1:30"},
    {"2024-01-15", "2024-01-15", "2024-01-15"},
    {"2024-01-15 10:30:00", "2024-01-15 10:30:00", "2024-01-15 10:30:00"},
    // Quoting: the cell's text, quoted again only where it holds ";", '"', CR or LF.
    {"\"plain\"", "\"plain\"", "\"plain\""},  // quoted text stays quoted
    {"\"a;b\"", "\"a;b\"", "\"a;b\""},
    {"a;b", "\"a;b\"", "\"a;b\""},
    {"\"M\xC3\xBCller, Hans\"", "\"M\xC3\xBCller, Hans\"", "\"M\xC3\xBCller, Hans\""},
    {"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
    {"\"\"", "\"\"", "\"\""},
    {"\"\"\"\"", "\"\"\"\"", "\"\"\"\""},
    {"\"12.50\"", "12,50", "\"12.50\""},
    {"\"a\nb\",c", "\"a\nb\";c", "\"a\nb\";c"},
    {"\"a\r\nb\",c", "\"a\r\nb\";c", "\"a\r\nb\";c"},
    // Quotes that are not well formed, as Calc reads them.
    {"a\"b,c", "\"a\"\"b\";c", "\"a\"\"b\";c"},  // a quote inside an unquoted field is data
    {"ab\",c", "\"ab\"\"\";c", "\"ab\"\"\";c"},  // also at its end
    {"a\"\"b,c", "\"a\"\"\"\"b\";c", "\"a\"\"\"\"b\";c"},           // and doubled: both stay
    {"\"ab\"c,d", "\"\"\"ab\"\"c\";d", "\"\"\"ab\"\"c\";d"},        // text after the closing quote:
    {"\"12.5\"x,c", "\"\"\"12.5\"\"x\";c", "\"\"\"12.5\"\"x\";c"},  // the field as written
    {"\"a\"\"b\"c,d", "\"\"\"a\"\"\"\"b\"\"c\";d", "\"\"\"a\"\"\"\"b\"\"c\";d"},
    {"\"ab\" ,d", "\"ab \";d", "\"ab \";d"},  // blanks after the closing quote stay in the cell
    {" \"ab\",c", "\"ab\";c", "\"ab\";c"},  // blanks before the opening quote do not
    // They go also where the field is not a quoted one after all.
    {" \"ab\"c,d", "\"\"\"ab\"\"c\";d", "\"\"\"ab\"\"c\";d"},
    {"  \"abc,e", "\"\"\"abc\";e", "\"\"\"abc\";e"},
    {"\"a\" \"b\" \"c\",d", "\"a\"\" \"\"b\"\" \"\"c\";d", "\"a\"\" \"\"b\"\" \"\"c\";d"},
    {"\"a\"b\"c\",d", "\"a\"\"b\"\"c\";d", "\"a\"\"b\"\"c\";d"},     // lone quotes before the
    {"\"a\"  \"b\",c", "\"a\"\"  \"\"b\";c", "\"a\"\"  \"\"b\";c"},  // closing one are data
    {"\"abc,d", "\"\"\"abc\";d", "\"\"\"abc\";d"},  // never closed: the field as written
    {"\"a\"\"b\"c,d", "\"\"\"a\"\"\"\"b\"\"c\";d", "\"\"\"a\"\"\"\"b\"\"c\";d"},  // a doubled one first
    // A doubled quote later on the line keeps a lone quote data, even where the field then
    // runs on to close on another line.
    {"\"a\"b\"\"c\rd\",e", "\"a\"\"b\"\"c\rd\";e", "\"a\"\"b\"\"c\rd\";e"},
    {"\"a\"b \"c\rd\",e", "\"\"\"a\"\"b \"\"c\"\r\"d\"\"\";e", "\"\"\"a\"\"b \"\"c\"\r\"d\"\"\";e"},
    // After a field that fell back so, no field of its line runs on to the next line.
    {"x,\"a\"b,\"2\ny\"", "x;\"\"\"a\"\"b\";\"\"\"2\"\n\"y\"\"\"",
     "x;\"\"\"a\"\"b\";\"\"\"2\"\n\"y\"\"\""},
};

TEST(SheetTest, EachFieldBecomesWhatTheTargetReadsAlike) {
  for (const FieldCase& c : kFields) {
    SCOPED_TRACE(std::string("input: ") + c.in);
    EXPECT_EQ(Convert(c.in, ',', ','), kMark + c.comma);
    EXPECT_EQ(Convert(c.in, ',', '.'), kMark + c.point);
  }
}

// What is read depends only on the cell, not on the delimiter: the same fields with tabs.
TEST(SheetTest, TabsSeparateFieldsAsCommasDo) {
  EXPECT_EQ(Convert("a\t1,234\t\"1,234.50\"\t12.5\t1/15/2024\ta,b;c\n", '\t', ','),
            kMark + "a;1234;1234,50;12,5;2024-01-15;\"a,b;c\"\n");
  EXPECT_EQ(Convert("x,y\tz\n", '\t', '.'), kMark + "x,y;z\n");
}

// Text that a spreadsheet would run as a formula (Excel runs "=", "+", "-" and "@", and a tab or
// CR first; Calc "=" where it evaluates formulas) gets an apostrophe in front, quoted where it
// was or where it must be; numbers, dates and times that begin so stay what they are. Checked
// in LibreOffice Calc 7.4 with "Evaluate formulas" on: each guarded cell shows its text, the
// apostrophe too.
TEST(SheetTest, TextThatWouldRunAsAFormulaIsGuarded) {
  struct FormulaCase {
    const char* in;
    const char* comma;
    const char* point;
    uint64_t formulas;
  };
  const FormulaCase kCases[] = {
      {"=1+1", "'=1+1", "'=1+1", 1},
      {"\"=1+1\"", "\"'=1+1\"", "\"'=1+1\"", 1},
      {"\"=HYPERLINK(\"\"http://x.example/?x=\"\"&A1,\"\"click\"\")\"",
       "\"'=HYPERLINK(\"\"http://x.example/?x=\"\"&A1,\"\"click\"\")\"",
       "\"'=HYPERLINK(\"\"http://x.example/?x=\"\"&A1,\"\"click\"\")\"", 1},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0", 1},
      {"\"@SUM(1,2)\"", "\"'@SUM(1,2)\"", "\"'@SUM(1,2)\"", 1},
      {"@SUM(1;2)", "\"'@SUM(1;2)\"", "\"'@SUM(1;2)\"", 1},
      {"+A1", "'+A1", "'+A1", 1},
      {"-2+3", "'-2+3", "'-2+3", 1},
      {"-a;b", "\"'-a;b\"", "\"'-a;b\"", 1},
      {"\t=1", "'\t=1", "'\t=1", 1},
      {"\"\t=1\"", "\"'\t=1\"", "\"'\t=1\"", 1},
      {"\"\r=1\"", "\"'\r=1\"", "\"'\r=1\"", 1},
      {"=a\"b", "\"'=a\"\"b\"", "\"'=a\"\"b\"", 1},  // a quote inside an unquoted field
      {"=1+1,+A1,x,-x", "'=1+1;'+A1;x;'-x", "'=1+1;'+A1;x;'-x", 3},
      // Values stay values, and one byte alone has nothing to run.
      {"-2", "-2", "-2", 0},
      {"+3", "+3", "+3", 0},
      {"-1.5e-3", "-1,5e-3", "-1.5e-3", 0},
      {"\"-1,234.50\"", "-1234,50", "-1234.50", 0},
      {"\"-2\"", "\"-2\"", "\"-2\"", 0},
      {"-1:30", "-1:30", "-1:30", 0},
      {"+1:30", "+1:30", "+1:30", 0},
      {"-", "-", "-", 0},
      {"=", "=", "=", 0},
      {"\"@\"", "\"@\"", "\"@\"", 0},
      {"a=1", "a=1", "a=1", 0},
      {" =1", " =1", " =1", 0},
  };
  for (const FormulaCase& c : kCases) {
    SCOPED_TRACE(std::string("input: ") + c.in);
    SheetCounts comma, point;
    EXPECT_EQ(Convert(c.in, ',', ',', &comma), kMark + c.comma);
    EXPECT_EQ(Convert(c.in, ',', '.', &point), kMark + c.point);
    EXPECT_EQ(comma.formulas, c.formulas);
    EXPECT_EQ(point.formulas, c.formulas);
  }
  std::string alone;
  EXPECT_EQ(ConvertSheetField("=1+1", ',', &alone), SheetField::kFormulaText);
  EXPECT_EQ(alone, "'=1+1");
}

struct RecordCase {
  const char* name;
  std::string in;
  std::string out;  // for the decimal comma, without the mark
  SheetCounts counts;
};

TEST(SheetTest, RecordsKeepTheirLineEnds) {
  const RecordCase cases[] = {
      {"empty input", "", "", {0, 0, 0, 0}},
      {"no final line end", "a,b", "a;b", {0, 0, 1, 2}},
      {"LF", "a,b\nc,d\n", "a;b\nc;d\n", {0, 0, 2, 2}},
      {"CR LF", "a,b\r\nc,d\r\n", "a;b\r\nc;d\r\n", {0, 0, 2, 2}},
      {"mixed, each kept", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n", {0, 0, 3, 1}},
      {"a lone CR ends a record, as in Calc", "a,b\rc,d\n", "a;b\rc;d\n", {0, 0, 2, 2}},
      {"LF CR is one line end, as in Calc", "a\n\rb\n\n\rc\n", "a\n\rb\n\n\rc\n", {0, 0, 4, 1}},
      {"an empty field between CR and LF keeps them apart",
       "a\r\"\"\nb\n\"\"\rc",
       "a\r\"\"\nb\n\"\"\rc",
       {0, 0, 5, 1}},
      {"empty lines", "a\n\n\nb\n", "a\n\n\nb\n", {0, 0, 4, 1}},
      {"empty fields", ",,\n,x,\n", ";;\n;x;\n", {0, 0, 2, 3}},
      {"ragged", "a\nb,c,d,e\nf,g\n", "a\nb;c;d;e\nf;g\n", {0, 0, 3, 4}},
      {"the mark is skipped", kMark + "a,b\n", "a;b\n", {0, 0, 1, 2}},
      {"only the first mark", kMark + kMark + "a\n", kMark + "a\n", {0, 0, 1, 1}},
      {"line ends inside quotes are data",
       "\"a\r\nb\",\"c\nd\"\r\ne\r\n",
       "\"a\r\nb\";\"c\nd\"\r\ne\r\n",
       {0, 0, 2, 2}},
      {"counts",
       "0.094,12,1/15/2024\n\"1,234\",10:30 PM,x\n",
       "0,094;12;2024-01-15\n1234;22:30:00;x\n",
       {2, 2, 2, 3}},
      {"a quote never closed, across lines", "a,\"b\nc,d\n", "a;\"\"\"b\"\nc;d\n", {0, 0, 2, 2}},
      {"a quote closed on a later line, text after it",
       "a,\"b\nc\"x,d\ne,f\n",
       "a;\"\"\"b\"\n\"c\"\"x\";d\ne;f\n",
       {0, 0, 3, 2}},
      {"lone quotes before the one that closes at the line end",
       "\"a\"b\"\nc\",d\n",
       "\"a\"\"b\"\n\"c\"\"\";d\n",
       {0, 0, 2, 2}},
      {"a lone CR inside quotes is data", "a,\"b\rc\",d\r\n", "a;\"b\rc\";d\r\n", {0, 0, 1, 3}},
      {"a field quoted to the end of the input", "a,\"b\nc", "a;\"\"\"b\"\nc", {0, 0, 2, 2}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    SheetCounts counts;
    EXPECT_EQ(Convert(c.in, ',', ',', &counts), kMark + c.out);
    EXPECT_EQ(counts.numbers, c.counts.numbers);
    EXPECT_EQ(counts.dates, c.counts.dates);
    EXPECT_EQ(counts.records, c.counts.records);
    EXPECT_EQ(counts.widest, c.counts.widest);
  }
}

TEST(SheetTest, AppendsToWhatIsThereAndAddsToTheCounts) {
  std::string out = "before";
  SheetCounts counts;
  counts.records = 5;
  ConvertSheet("1.5\n", ',', ',', &out, &counts);
  EXPECT_EQ(out, "before" + kMark + "1,5\n");
  EXPECT_EQ(counts.records, 6u);
  EXPECT_EQ(counts.numbers, 1u);
}

// Over its own input, a result that runs ahead of the reading (dates that grow, fields that gain
// quotes) waits and moves in behind what was written, in order; one that falls behind
// (quotes taken away) leaves room. Long inputs of each kind, and of both in turn, must give
// what the conversion into a string of its own gives.
TEST(SheetTest, InPlaceMatchesAcrossGrowthAndShrinkage) {
  const std::string pieces[] = {
      "1/5/2024,",       // 8 bytes become 10
      "\"1,234.50\",",   // 11 become 8
      "a\"b\"c,",          // a lone quote: 6 become 10
      "\"x\"\r\n",        // 5 become 3
      "plain text,",     // the same
      ";,",              // 1 becomes 3
      "12.50\n",
  };
  for (int pattern = 0; pattern < 16; ++pattern) {
    std::string in;
    for (int k = 0; in.size() < 300000; ++k) {
      in += pieces[(k * (pattern + 1) + k / (pattern + 3)) % 7];
      // Runs of one kind, long enough to fill the room and the queue.
      if (pattern >= 8 && k % 1000 < 500) in += pieces[pattern % 7];
    }
    SheetCounts in_place_counts;
    std::string expected;
    SheetCounts counts;
    ConvertSheet(in, ',', ',', &expected, &counts);
    EXPECT_EQ(ConvertInPlace(in, ',', ',', &in_place_counts), expected) << pattern;
    EXPECT_EQ(in_place_counts.numbers, counts.numbers);
    EXPECT_EQ(in_place_counts.dates, counts.dates);
    EXPECT_EQ(in_place_counts.records, counts.records);
  }
}

// Fields that the conversion over its own input takes 64 bytes at a time where they keep their
// length, mixed with ones it must leave to the full reading, and line ends of every kind that
// fall on every offset of a block: both ways must agree byte for byte, and in their counts.
// Line ends of two bytes, and two line ends in a row, on every byte of a block's edge.
TEST(SheetTest, InPlaceMatchesWithLineEndsAcrossBlockEdges) {
  for (const char* end : {"\n\r", "\r\n", "\n\n", "\r\r", "\n\r\n", "\r\n\r"}) {
    for (const char* field : {"1", "1.5", "\xC3\xBC", "x"}) {
      for (size_t shift = 0; shift < 140; ++shift) {
        std::string in(shift, '7');
        in += field;
        in += end;
        for (int k = 0; k < 12; ++k) in += "7,,1.5,-2\n";
        for (const char mark : {',', '.'}) {
          SheetCounts counts, in_place_counts;
          std::string expected;
          ConvertSheet(in, ',', mark, &expected, &counts);
          ASSERT_EQ(ConvertInPlace(in, ',', mark, &in_place_counts), expected) << in;
          EXPECT_EQ(in_place_counts.records, counts.records) << in;
          EXPECT_EQ(in_place_counts.numbers, counts.numbers) << in;
        }
      }
    }
  }
}

TEST(SheetTest, InPlaceMatchesOnMixedRecordsAtEveryOffset) {
  // Each pool begins with the fields of the fast lanes (9 in the first, 8 in the second); the
  // rest are mixed in, some rounds more. The second pool has no letters, so that whole blocks
  // of numbers are taken at once, next to every field that must stop such a block. Quoted
  // amounts lose bytes in the lane and leave room for text that gains quotes, next to shapes
  // that are close to them but are not amounts, and to quoted numbers and dates that grow.
  const std::vector<std::vector<const char*>> kPools = {
      {"12.50", "-0.094", "7", "", "text", "-5", "\"a, b\"", "2026-10-27", "\"1,234.50\"",
       "\"12,345\"", "\"1,234,567.5\"", "\"0,123\"", "\"1,23\"", "\"1234,567\"",
       "\"1,234.\"", "\"-1,234.50\"", "\"1,234,56\"", "\",123\"", "\"1,234.5.6\"",
       "\"1,234\"\"\"", "\"1,234\" ", "\"say \"\"12\"\"\"", "\"a;1.5\"",
       "\"1/5/2024 1:00 PM\"", "\"net 30, 2% discount\"", "\"12.5%\"", "\"$1,234.50\"",
       "\"(1,234.50)\"", "ok; 5", "\"1\"\"\"\"", "3.", ".5", "1.2.3",
       "1/5/2024", "Mar 1 2000", "a;b", "1.5e-3", "x1", "- 4", "M\xC3\xBCller", "--1", ".",
       "\"a;b\"", "\"say \"\"hi\"\"\"", "\"\"", "\"12.5\"", "\"Mar 1, 2000\"", "\"a\nb\"",
       " \"ab\"", "\"ab\" ", "\"a\"b", "\"x", "2026-1-027", "12-34-5678", "\"a\r\nb\"",
       "=1+1", "\"=1+1\"", "+A1", "-2+3", "\"@SUM(1,2)\"", "\t=1", "\"\r=1\"", "-a;b", "=1;2",
       "+3", "=", "\"=a\"\"b\"\"\"", "\"-2\"", "\"+x\"", "@me"},
      {"12.50", "-0.094", "7", "", "-5", "3.", ".5", "4711", "1.2.3", "-", "-.", ".", "1-2",
       "--1", "1..2", "12 34", "\xC3\xBC", "5.-", "1.5-3", "1.5%", "\"3\"", "=1+1", "+3",
       "-2+3", "+", "=", "@1", "\t1"}};
  const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\r", "\n\n", "\r\n\r\n"};
  uint64_t state = 7;
  const auto next = [&state](uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  };
  const size_t kLaneFields[] = {9, 8};
  for (size_t p = 0; p < kPools.size(); ++p) {
    const auto& pool = kPools[p];
    for (int round = 0; round < 400; ++round) {
      std::string in;
      const uint64_t odd = 1 + static_cast<uint64_t>(round % 5);
      const char delimiter = round % 7 == 3 ? '\t' : ',';
      // Where line ends are mostly CR LF, a CR falls on a block's last byte now and then.
      const bool crlf = round % 4 == 1;
      while (in.size() < 200 + static_cast<size_t>(round) * 7) {
        const size_t count = 1 + next(6);
        for (size_t f = 0; f < count; ++f) {
          if (f > 0) in += delimiter;
          in += pool[next(10) < odd ? next(pool.size()) : next(kLaneFields[p])];
        }
        in += kEnds[next(10) < 7 ? (crlf ? 1 : 0) : next(6)];
      }
      if (round % 3 == 0) in.pop_back();  // no line end at the end
      for (const char mark : {',', '.'}) {
        SheetCounts counts, in_place_counts;
        std::string expected;
        ConvertSheet(in, delimiter, mark, &expected, &counts);
        ASSERT_EQ(ConvertInPlace(in, delimiter, mark, &in_place_counts), expected)
            << round << ": " << in;
        EXPECT_EQ(in_place_counts.numbers, counts.numbers) << round;
        EXPECT_EQ(in_place_counts.dates, counts.dates) << round;
        EXPECT_EQ(in_place_counts.formulas, counts.formulas) << round;
        EXPECT_EQ(in_place_counts.records, counts.records) << round;
        EXPECT_EQ(in_place_counts.widest, counts.widest) << round;
      }
    }
  }
}

// A long input is split only behind an LF that surely ends a record: where every quote before
// it opens a field or closes one, or is doubled, and none is open. Elsewhere it stays whole,
// since Calc's reading of lone quotes and of quotes that never close can make a record of
// several lines, or lines of one field.
TEST(SheetTest, SplitsOnlyWhereARecordSurelyBegins) {
  struct SplitCase {
    const char* in;
    char delimiter;
    size_t parts;
  };
  const SplitCase kCases[] = {
      {"1,2\n3,4\n", ',', 2},
      {"\"a\"\"b\",\"\",1\n3\n", ',', 2},             // doubled and empty quotes
      {"\xEF\xBB\xBF\"a\",1\n3\n", ',', 2},              // a quote right behind the mark
      {"\"a\"\tb\n1\n", '\t', 2},
      {"1,2\n\r3\n4\n", ',', 2},                       // LF CR is one line end: not there
      {"1\r\n2\n", ',', 2},
      {"\"a\nb\",1\n3\n", ',', 2},                      // not at the LF within quotes
      {"\"a\nb\",\"c\nd\"\n", ',', 1},                    // every LF but the last within
      {"a\"b,1\n3\n", ',', 1},                          // a lone quote
      {" \"a\",1\n3\n", ',', 1},                        // a blank before the quote
      {"\"a\" ,1\n3\n", ',', 1},                        // a blank after it
      {"\"a\"b,1\n3\n", ',', 1},                         // text after the closing quote
      {"\"a\"\tb\n1\n", ',', 1},                         // a tab that is no delimiter
      {"\"a\n1\n2\n", ',', 1},                            // a quote that never closes
      {"ab\"c\n\",x\ny\"\n1\n", ',', 1},                   // Calc: one field from "," to y
      {"1,2\n", ',', 1},                                 // no record behind the LF
  };
  for (const SplitCase& c : kCases) {
    for (const Kernel kernel : {SupportedKernels().front(), BestKernel()}) {
      std::string whole;
      SheetCounts counts, parts_counts;
      ConvertSheet(c.in, c.delimiter, ',', &whole, &counts);
      size_t parts = 0;
      EXPECT_EQ(ConvertInParts(kernel, c.in, c.delimiter, ',', 0, &parts_counts, true, &parts),
                whole)
          << c.in;
      EXPECT_EQ(parts, c.parts) << KernelName(kernel) << ": " << c.in;
      ExpectSameCounts(parts_counts, counts, c.in);
    }
  }
}

// The quotes are followed 64 bytes at a time: records with doubled quotes, quoted line ends and
// empty quotes at every offset of a block, split after every byte.
TEST(SheetTest, PartsMatchWithQuotesAcrossBlockEdges) {
  size_t splits = 0;
  for (size_t shift = 0; shift < 130; ++shift) {
    std::string in(shift, '7');
    in += ",\"a\"\"b\",x\n\"multi\nline\",1.5\r\n\"\",\"q\"\n7,\"1,234.50\",1/5/2024\n";
    // A lone quote, after which counting quotes would take the LF in "...x\ny" for a record's
    // end, where Calc reads the second line's quote as opening a field that ends on the third.
    in += "ab\"c\n\",x\ny\"\n";
    in += in.substr(shift);
    for (const Kernel kernel : {SupportedKernels().front(), BestKernel()}) {
      std::string whole;
      SheetCounts counts;
      ConvertSheet(in, ',', ',', &whole, &counts);
      for (size_t split_from = 0; split_from < in.size(); ++split_from) {
        SheetCounts parts_counts;
        size_t parts = 0;
        ASSERT_EQ(ConvertInParts(kernel, in, ',', ',', split_from, &parts_counts, false, &parts),
                  whole)
            << KernelName(kernel) << ", split after " << split_from << ": " << in;
        ExpectSameCounts(parts_counts, counts, in);
        if (parts == 2) ++splits;
      }
    }
  }
  // Not a test that passes by never splitting.
  EXPECT_GT(splits, 10000u);
}

// The drop program's own call: a long input is converted in two parts on two threads.
TEST(SheetTest, LongInputConvertsInPartsAtOnce) {
  std::string in;
  for (int k = 0; in.size() < (size_t{5} << 20); ++k) {
    in += std::to_string(k) + ",\"M\xC3\xBCller, Hans\",\"1,234.50\",1/15/2024,-0.094,\"a;b\"\r\n";
    if (k % 1000 == 0) in += "\"two\nlines\",\"said \"\"hi\"\"\"\n";
  }
  std::string whole;
  SheetCounts counts, parts_counts;
  ConvertSheet(in, ',', ',', &whole, &counts);
  size_t parts = 0;
  EXPECT_EQ(ConvertInParts(BestKernel(), in, ',', ',', in.size() / 2, &parts_counts, true, &parts),
            whole);
  EXPECT_EQ(parts, 2u);
  ExpectSameCounts(parts_counts, counts, "long input");
  std::string buffer = "---" + in;
  SheetCounts default_counts;
  std::vector<SheetPart> made =
      ConvertSheetInParts(buffer.data() + 3, in.size(), ',', ',', &default_counts);
  buffer.resize(std::max(buffer.size(), SheetPartsSize(made)));
  const size_t size = SheetPartsSize(made);
  JoinSheetParts(buffer.data() + 3, &made);
  EXPECT_EQ(buffer.substr(0, size), whole);
  ExpectSameCounts(default_counts, counts, "long input, as the drop program converts it");
}

}  // namespace
}  // namespace semicsv
