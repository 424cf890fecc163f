/*
 * Turns the command line into a list of files and notes, then judges one file at a time. A caller
 * takes the entries of DroppedFiles in order, reports those with a note, and asks
 * ReasonNotToConvert about the others before converting them. Problems come back as finished
 * report lines; nothing is printed here.
 */
#include "drop_files.h"

#include "drop_rules.h"
#include "platform/drop_inputs.h"

namespace semicsv {

std::vector<DroppedFile> DroppedFiles(const std::vector<std::string>& args) {
  std::vector<DroppedFile> files;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument that is no folder passes unchecked, even an empty one; whether it can be read is
    // found out later.
    if (arg.empty() || !IsFolder(arg)) {
      files.push_back({arg, "", false});
      continue;
    }
    std::vector<std::string> paths;
    // A folder that fails becomes one entry, and the arguments after it are still handled.
    if (const auto error = FolderTextFiles(arg, &paths)) {
      files.push_back({"", "error while reading folder: " + arg + ": " + *error, true});
    } else if (paths.empty()) {
      files.push_back({"",
                       "skipped, as the folder holds no .csv, .tsv or .txt file (its subfolders "
                       "are not looked into): " +
                           arg,
                       false});
    } else {
      for (std::string& path : paths) files.push_back({std::move(path), "", false});
    }
  }
  return files;
}

// The checks run from cheap to costly, and the first that applies decides. `*delimiter` is set
// only where nothing is returned.
std::optional<NotConverted> ReasonNotToConvert(const std::string& path, char* delimiter) {
  constexpr const char* kWorkbook =
      "skipped, as a workbook, not a CSV file (open it directly; to convert a sheet, save it "
      "from the spreadsheet as CSV and drop that file): ";
  // Decided by the name alone, before the file is read.
  if (IsWorkbookName(path)) return NotConverted{kWorkbook + path};
  const Head head = ReadHead(path);
  // The only reason marked as failed; the others leave the file alone on purpose.
  if (!head.failure.empty()) {
    return NotConverted{"error while reading input file: " + head.failure, true};
  }
  if (head.not_a_file) {
    return NotConverted{"skipped, as it is not a file on a disk (a device or a pipe): " + path};
  }
  // Catches a workbook under another name, such as one renamed to sales.csv.
  if (BeginsLikeWorkbook(head.bytes)) return NotConverted{kWorkbook + path};
  switch (JudgeTable(head.bytes, head.whole, IsTabSeparatedName(path))) {
    case TableKind::kComma:
      *delimiter = ',';
      return std::nullopt;
    case TableKind::kTab:
      *delimiter = '\t';
      return std::nullopt;
    case TableKind::kSemicolon:
      return NotConverted{"skipped, as it is already separated by \";\" (open it directly): " +
                          path};
    case TableKind::kNoColumns:
      return NotConverted{
          "skipped, as no columns were found: no comma, tab or \";\" splits its lines alike: " +
          path};
    case TableKind::kEmpty:
      return NotConverted{"skipped, as it is empty: " + path};
    // Leaves the switch for the return below it.
    case TableKind::kNotText:
      break;
  }
  return NotConverted{
      "skipped, as it is not a text table (a PDF, a picture, an archive or a program's file): " +
      path};
}

}  // namespace semicsv
