// Records and their line ends, and the conversion over its own input (the fast lane among it)
// against the one into a string, across growth, shrinkage and every offset of a block.
#include "sheet/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/test_conversions.h"

namespace semicsv::testing {
namespace {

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

}  // namespace
}  // namespace semicsv::testing
