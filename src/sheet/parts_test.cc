// A long input in parts: split only where a record surely begins, and put together as the
// conversion in one part would have it.
#include "sheet/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/test_conversions.h"

namespace semicsv::testing {
namespace {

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
}  // namespace semicsv::testing
