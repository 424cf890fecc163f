// Which files a drop converts: folders opened into their files, and files that must not be
// converted left alone with the reason.
#ifndef SEMICSV_DROP_FILES_H_
#define SEMICSV_DROP_FILES_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/drop_inputs.h"

namespace semicsv {

/// What a dropped folder gives besides its files.
enum class FolderNote {
  kNone,
  kWithoutFiles,  // it holds no .csv, .tsv or .txt file: skipped
  kUnreadable,    // it cannot be listed: failed, with the system's reason in `reason`
};

/// One dropped file to convert, or, with `note`, a folder to report about.
struct DroppedFile {
  std::string path;
  FolderNote note = FolderNote::kNone;
  std::string reason;
  /// Whether it was found in a dropped folder rather than named by the user.
  bool listed = false;
};

/// The arguments after argument 0, in their order, with every folder among them replaced by the
/// .csv, .tsv and .txt files directly in it (not in its subfolders), in the file manager's name
/// order, or by a note where it has none or cannot be listed.
std::vector<DroppedFile> DroppedFiles(const std::vector<std::string>& args);

/// Why a dropped file is not converted.
enum class Reason {
  kWorkbook,     // by its name or its first bytes
  kNotOnDisk,    // a device, a pipe or a socket
  kForeignLink,  // a link in a folder that another user made to a file not theirs
  kReplaced,     // its name came to name another file between two looks
  kSeparated,    // already separated by ";"
  kNoColumns,    // no separator splits its lines alike
  kEmpty,        // nothing but a mark, blanks and line ends
  kNotText,      // a PDF, a picture, an archive, or NUL bytes
  kReadFailed,   // it cannot be opened or read: a failure, with the system's in `failure`
};

struct NotConverted {
  Reason reason;
  std::string failure;  // for kReadFailed: "open PATH: REASON"
};

/// Why the dropped file is not to be converted, or nothing and its separator in `*delimiter`,
/// and in `*head` what was seen of it (which file it is, its permission bits). Looked at before
/// a name is taken for its result.
std::optional<NotConverted> ReasonNotToConvert(const DroppedFile& file, char* delimiter,
                                               Head* head);

}  // namespace semicsv

#endif  // SEMICSV_DROP_FILES_H_
