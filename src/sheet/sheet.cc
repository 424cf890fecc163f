// The sheet conversion's entry points: the whole input into a string, or over itself. The
// stages, each in a file of its own: calc_reader.h reads fields as Calc does; numbers.cc,
// dates.cc and fields.cc decide what a field is and what it becomes; sinks.h writes; records.cc
// is the loop over the records; lane.h with lane_scalar.cc, lane_sse2.cc, lane_avx2.cc and
// lane_dispatch.cc takes whole blocks on their masks; parts.cc splits a long input;
// conventions.cc weighs the evidence of all of a column's values for the conventions that wrote
// them, the stage that is to come between reading and rewriting.
#include "sheet/sheet.h"

#include "sheet/records.h"

namespace semicsv {

void ConvertSheet(std::string_view in, char delimiter, char decimal_mark, std::string* out,
                  SheetCounts* counts) {
  sheet::ConvertRecords(in, delimiter, decimal_mark, out, counts);
}

size_t ConvertSheetInPlace(Kernel kernel, char* data, size_t size, char delimiter,
                           char decimal_mark, std::string* rest, SheetCounts* counts) {
  return sheet::ConvertPart(kernel, data, size, delimiter, decimal_mark, false, rest, counts);
}

size_t ConvertSheetInPlace(char* data, size_t size, char delimiter, char decimal_mark,
                           std::string* rest, SheetCounts* counts) {
  return ConvertSheetInPlace(BestKernel(), data, size, delimiter, decimal_mark, rest, counts);
}

}  // namespace semicsv
