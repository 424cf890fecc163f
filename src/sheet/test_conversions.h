// The conversions the sheet tests compare: into a string of its own, and over its own input with
// the plainest kernel and with the best this processor has, whole and split into parts at
// every place; all must agree, bytes and counts.
#ifndef SEMICSV_SHEET_TEST_CONVERSIONS_H_
#define SEMICSV_SHEET_TEST_CONVERSIONS_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sheet/sheet.h"

namespace semicsv::testing {

inline const std::string kMark = "\xEF\xBB\xBF";

// The conversion in two parts at once, split after in[split_from], and put together.
inline std::string ConvertInParts(Kernel kernel, std::string_view in, char delimiter,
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

inline void ExpectSameCounts(const SheetCounts& a, const SheetCounts& b, std::string_view what) {
  EXPECT_EQ(a.numbers, b.numbers) << what;
  EXPECT_EQ(a.dates, b.dates) << what;
  EXPECT_EQ(a.formulas, b.formulas) << what;
  EXPECT_EQ(a.records, b.records) << what;
  EXPECT_EQ(a.widest, b.widest) << what;
}

// Split where a record begins after each byte of a short input, after a few bytes spread over
// a longer one: the parts put together must be the conversion in one part. One part after the
// other, since a thread for each of so many splits would cost minutes.
inline void ExpectSameInParts(Kernel kernel, std::string_view in, char delimiter, char decimal_mark,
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
inline std::string ConvertInPlace(std::string_view in, char delimiter, char decimal_mark,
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
inline std::string Convert(std::string_view in, char delimiter, char decimal_mark,
                    SheetCounts* counts = nullptr) {
  SheetCounts ignored, in_place_counts;
  std::string out;
  ConvertSheet(in, delimiter, decimal_mark, &out, counts != nullptr ? counts : &ignored);
  EXPECT_EQ(ConvertInPlace(in, delimiter, decimal_mark, &in_place_counts), out) << in;
  return out;
}

}  // namespace semicsv::testing

#endif  // SEMICSV_SHEET_TEST_CONVERSIONS_H_
