// Which files a drop converts: folders opened into their files, and files that must not be
// converted left alone with the reason.
#ifndef SEMICSV_DROP_FILES_H_
#define SEMICSV_DROP_FILES_H_

#include <optional>
#include <string>
#include <vector>

namespace semicsv {

/// One dropped file to convert, or, with `note`, a line to report about a dropped folder: a
/// warning, or when `failed` an error.
struct DroppedFile {
  std::string path;
  std::string note;
  bool failed = false;
};

/// The arguments after argument 0, in their order, with every folder among them replaced by the
/// .csv, .tsv and .txt files directly in it (not in its subfolders), in the file manager's name
/// order. A folder with none gives a warning, one that cannot be listed an error.
std::vector<DroppedFile> DroppedFiles(const std::vector<std::string>& args);

/// Why a dropped file is not converted: the line to report, and whether it is a failure (the
/// file cannot be read) rather than a file left alone on purpose.
struct NotConverted {
  std::string line;
  bool failed = false;
};

/// Why the file at `path` is not to be converted, with what to do instead, or nothing and its
/// separator in `*delimiter`: a workbook by its name or its first bytes, a file that is empty,
/// no text, no table, or already separated by ";", something that is not a file on a disk (a
/// device, a pipe), or a file that cannot be opened or read. Looked at before a name is taken
/// for its result.
std::optional<NotConverted> ReasonNotToConvert(const std::string& path, char* delimiter);

}  // namespace semicsv

#endif  // SEMICSV_DROP_FILES_H_
