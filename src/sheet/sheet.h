// The sheet conversion: CSV read as a spreadsheet set to English reads it, written for a
// spreadsheet in another locale so that it shows the same cells. Pure functions, no I/O and no
// logging; a long input is converted on a second thread too.
#ifndef SEMICSV_SHEET_SHEET_H_
#define SEMICSV_SHEET_SHEET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"

namespace semicsv {

/// What the sheet conversion rewrote, for the report of a run.
struct SheetCounts {
  uint64_t numbers = 0;  // fields rewritten as numbers for the target's decimal mark
  uint64_t dates = 0;    // fields rewritten as ISO 8601 dates or times
  uint64_t records = 0;  // records written
  uint64_t widest = 0;   // the most fields in one record
  uint64_t formulas = 0;  // text fields that a spreadsheet would run, written with kFormulaGuard
};

/// Converts `in` (UTF-8 CSV text whose fields are separated by `delimiter`, ',' or '\t', records
/// by CR LF or LF; a leading UTF-8 mark is skipped) into ";"-separated CSV for a spreadsheet whose
/// decimal mark is `decimal_mark` (',' or '.'), appended to `*out` behind one UTF-8 mark (EF BB
/// BF). A field is read as LibreOffice Calc reads it, malformed quotes included; its text is
/// kept, quoted where it holds ";", '"', CR or LF, except that a number that an English reading
/// takes as one is written as the target reads the same value, and a date or time as ISO 8601.
void ConvertSheet(std::string_view in, char delimiter, char decimal_mark, std::string* out,
                  SheetCounts* counts);

/// ConvertSheet over its own input, for a caller that holds a large file once: the input is
/// data[0, size), and the 3 bytes before `data` may be written. The result is written from
/// data - 3 on, as far as the returned length, and whatever of it did not fit there (where the
/// result ran ahead of the input read) is left in `*rest`, to follow right behind it.
size_t ConvertSheetInPlace(char* data, size_t size, char delimiter, char decimal_mark,
                           std::string* rest, SheetCounts* counts);
/// The same with the instructions of `kernel` (one of SupportedKernels()), for tests that
/// compare them; the other uses the best.
size_t ConvertSheetInPlace(Kernel kernel, char* data, size_t size, char delimiter,
                           char decimal_mark, std::string* rest, SheetCounts* counts);

/// One part of ConvertSheetInParts' result: `size` bytes written in place from data - 3 + `from`
/// on, then `rest`.
struct SheetPart {
  size_t from = 0;
  size_t size = 0;
  std::string rest;
};

/// ConvertSheetInPlace, in two parts at once on two processors where the input is long and its
/// quotes show where a record begins near its middle. The result is the parts, in order, each
/// its bytes in place and then its rest; where the input is not split, the one part is
/// ConvertSheetInPlace's result.
std::vector<SheetPart> ConvertSheetInParts(char* data, size_t size, char delimiter,
                                           char decimal_mark, SheetCounts* counts);
/// The length of the parts' result.
size_t SheetPartsSize(const std::vector<SheetPart>& parts);
/// Puts the parts' result together from data - 3 on, where there must be room for
/// SheetPartsSize(*parts) bytes; the rests are then freed.
void JoinSheetParts(char* data, std::vector<SheetPart>* parts);
/// The same with the instructions of `kernel`, split at the first record that begins after
/// data[split_from] where the quotes before it show that one begins there (not split where
/// `split_from` >= `size`), for tests that try every place; without `second_thread`, the
/// parts are converted one after the other.
std::vector<SheetPart> ConvertSheetInParts(Kernel kernel, char* data, size_t size,
                                           char delimiter, char decimal_mark,
                                           SheetCounts* counts, size_t split_from,
                                           bool second_thread = true);

/// What a text cell that a spreadsheet would run as a formula is written with in front: Excel
/// and Calc then show it as text, the apostrophe too, and neither runs it.
inline constexpr char kFormulaGuard[] = "'";

/// Whether `text`, kept as text, would run as a formula in a spreadsheet that evaluates them
/// (Excel always does when it opens a CSV file): it begins with "=", "+", "-", "@", a tab or a
/// CR, holds more than that byte, and is neither a number nor a date.
bool RunsAsFormula(std::string_view text);

/// The text that one field (as read, quotes removed) becomes for `decimal_mark`, and whether it
/// is a number or a date that was rewritten, or text that would run as a formula and has
/// kFormulaGuard in front; the text itself when it is none of these.
enum class SheetField { kText, kNumber, kDate, kFormulaText };
SheetField ConvertSheetField(std::string_view field, char decimal_mark, std::string* out);

}  // namespace semicsv

#endif  // SEMICSV_SHEET_SHEET_H_
