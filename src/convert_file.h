// The read, convert, write flow that every way into the tool calls alike.
#ifndef SEMICSV_CONVERT_FILE_H_
#define SEMICSV_CONVERT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "buffer/byte_buffer.h"
#include "platform/file.h"
#include "sheet/sheet.h"

namespace semicsv {

/// What the input's text was, as the conversion found it.
enum class InputText {
  kUtf8,      // ASCII or UTF-8, with its mark or without: converted as it was
  kUtf16,     // UTF-16 after its mark: decoded, then converted as UTF-8
  kUtf32,     // UTF-32 after its mark: the same
  kNotUtf8,   // other bytes: converted as they were, which a spreadsheet shows wrongly
  kCodePage,  // other bytes that the caller's code page turned into UTF-8, then converted
};

/// Why a conversion wrote nothing: which step failed, and the system's reason, so that each
/// caller words it for its own readers.
struct ConversionFailure {
  /// kReplaced: the input's name named another file than the one looked at before (a read).
  enum class Step { kRead, kWrite, kReplaced };
  Step step;
  std::string reason;
  /// "error while reading input file: ..." or "error while writing output file: ...".
  std::string Message() const;
};

struct Conversion {
  /// Nothing when the output was written.
  std::optional<ConversionFailure> failure;
  InputText text = InputText::kUtf8;
  /// For kNotUtf8 and kCodePage: the offset of the first byte that is not part of a
  /// well-formed UTF-8 sequence.
  uint64_t first_invalid = 0;
  /// Whether nothing was written, as the result was there already.
  bool unwritten = false;
};

/// Whether text that is not all UTF-8 is still mostly UTF-8, a UTF-8 file with a stray byte:
/// its well-formed sequences of several bytes outnumber the bytes that are part of none more
/// than three to one. Text in a code page holds such sequences only by chance ("ß“" in
/// Windows-1252 is DF 93; "電話番号" in Shift-JIS, 93 64 98 62 94 D4 8D 86, holds D4 8D), each
/// beside bytes that are not.
bool MostlyUtf8(const char* data, size_t size);

/// How a caller reads text that is not UTF-8 and not MostlyUtf8: it turns data[0, size) into UTF-8 in `out`, or returns false to keep the
/// bytes. The ASCII bytes of the data may already have been converted (";" made "_", the
/// delimiter ";"), which a code page whose ASCII bytes stand for themselves does not mind.
using LegacyReader = std::function<bool(const char* data, size_t size, ByteBuffer* out)>;

/// Reads the file at `inputFilePath` whole, converts it with `inputDelimiter` and writes the
/// result as the whole content of `outputFilePath`. Text that a mark says is UTF-16 or UTF-32
/// is converted as the same text in UTF-8 would be; not well-formed, it is refused as a failed
/// read. Whether a failure ends the run, and what a caller says about text that is not UTF-8,
/// is the caller's choice.
Conversion ConvertFile(const std::string& inputFilePath, const std::string& outputFilePath,
                       const std::string& inputDelimiter, const LegacyReader& read_legacy = {});

/// The read and the texts of ConvertFile, with the sheet conversion in place of the byte one:
/// fields split by `inputDelimiter` (',' or '\t') as a spreadsheet set to English splits them,
/// written ";"-separated for a spreadsheet whose decimal mark is `decimalMark` (',' or '.').
/// What was rewritten is added to `*counts`.
/// Where `written_before` says that the result is there already (it gets the result), nothing
/// is written and `unwritten` is set. With `input` known, only that file is read (ReadWholeFile's
/// `same_as`).
Conversion ConvertFileForSheet(
    const std::string& inputFilePath, NewFile* output, char inputDelimiter, char decimalMark,
    const LegacyReader& read_legacy, SheetCounts* counts,
    const std::function<bool(const char* data, size_t size)>& written_before = {},
    const FileIdentity& input = {});

/// The warning about input that is not UTF-8, with the offset of its first byte that is not.
std::string NotUtf8Warning(uint64_t first_invalid);

}  // namespace semicsv

#endif  // SEMICSV_CONVERT_FILE_H_
