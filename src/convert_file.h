// The read, convert, write flow that every way into the tool calls alike.
#ifndef SEMICSV_CONVERT_FILE_H_
#define SEMICSV_CONVERT_FILE_H_

#include <optional>
#include <string>

namespace semicsv {

/// Reads the file at `inputFilePath` whole, converts it with `inputDelimiter` and writes the
/// result as the whole content of `outputFilePath`. Returns nothing on success, or the report of
/// the failure ("error while reading input file: ..." or "error while writing output file:
/// ..."); whether that ends the run is the caller's choice.
std::optional<std::string> ConvertFile(const std::string& inputFilePath,
                                       const std::string& outputFilePath,
                                       const std::string& inputDelimiter);

}  // namespace semicsv

#endif  // SEMICSV_CONVERT_FILE_H_
