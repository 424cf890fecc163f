/*
 * Turns the command line into a flat list of files and folder notes, then judges files one at a
 * time. The caller reports entries with a note itself and passes on only the others, since
 * ReasonNotToConvert does not look at the note. The `listed` mark set in the first step reaches
 * ReadHead in the second.
 */
#include "drop/files.h"

#include "drop/rules.h"
#include "platform/drop_inputs.h"

namespace semicsv {

std::vector<DroppedFile> DroppedFiles(const std::vector<std::string>& args) {
  std::vector<DroppedFile> files;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument stays in the list as a file, without asking IsFolder.
    if (arg.empty() || !IsFolder(arg)) {
      files.push_back({arg, FolderNote::kNone, ""});
      continue;
    }
    std::vector<std::string> paths;
    if (const auto error = FolderTextFiles(arg, &paths)) {
      files.push_back({arg, FolderNote::kUnreadable, *error});
    } else if (paths.empty()) {
      files.push_back({arg, FolderNote::kWithoutFiles, ""});
    } else {
      for (std::string& path : paths) {
        files.push_back({std::move(path), FolderNote::kNone, "", true});
      }
    }
  }
  return files;
}

std::optional<NotConverted> ReasonNotToConvert(const DroppedFile& file, char* delimiter,
                                               Head* seen) {
  const std::string& path = file.path;
  // Decided before any read, so `*seen` stays as the caller left it.
  if (IsWorkbookName(path)) return NotConverted{Reason::kWorkbook, ""};
  *seen = ReadHead(path, file.listed);
  const Head& head = *seen;
  if (!head.failure.empty()) return NotConverted{Reason::kReadFailed, head.failure};
  if (head.foreign_link) return NotConverted{Reason::kForeignLink, ""};
  if (head.not_a_file) return NotConverted{Reason::kNotOnDisk, ""};
  if (head.replaced) return NotConverted{Reason::kReplaced, ""};
  // Must come before JudgeTable, which answers kNotText for the same signatures: a data.csv
  // beginning "PK\x03\x04" would be reported as no text.
  if (BeginsLikeWorkbook(head.bytes)) return NotConverted{Reason::kWorkbook, ""};
  // `*delimiter` is written only for commas and tabs.
  switch (JudgeTable(head.bytes, head.whole, IsTabSeparatedName(path))) {
    case TableKind::kComma:
      *delimiter = ',';
      return std::nullopt;
    case TableKind::kTab:
      *delimiter = '\t';
      return std::nullopt;
    case TableKind::kSemicolon:
      return NotConverted{Reason::kSeparated, ""};
    case TableKind::kNoColumns:
      return NotConverted{Reason::kNoColumns, ""};
    case TableKind::kEmpty:
      return NotConverted{Reason::kEmpty, ""};
    case TableKind::kNotText:
      break;
  }
  return NotConverted{Reason::kNotText, ""};
}

}  // namespace semicsv
