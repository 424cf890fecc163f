// What the drop program asks of the file system around each conversion: folders and their
// files, the first bytes of a file, a free name for each result, and a hint where a failure has
// one.
#ifndef SEMICSV_PLATFORM_DROP_INPUTS_H_
#define SEMICSV_PLATFORM_DROP_INPUTS_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace semicsv {

/// Whether `path` names a folder (or a link to one).
bool IsFolder(const std::string& path);

/// The paths of the .csv, .tsv and .txt files directly in `folder` (not in its subfolders), in
/// the order the system's file manager lists them: letters without case, numbers by value
/// ("file2" before "file10"). Returns the system's reason where the folder cannot be listed.
std::optional<std::string> FolderTextFiles(const std::string& folder,
                                           std::vector<std::string>* paths);

/// How long a partial file must have gone unwritten before a drop takes it for a leftover.
inline constexpr int kLeftoverSeconds = 60;

/// Removes from `folder` ("" for the current one) the partial files of results that runs
/// stopped part way left (IsPartialResult): those unwritten for kLeftoverSeconds and held by no
/// run, which holds its partial file locked (POSIX) or open without leave to delete (Windows)
/// from its making to its close. Returns the paths removed, in the order of their bytes; what
/// cannot be removed stays.
std::vector<std::string> RemoveLeftoverPartials(const std::string& folder);

/// The start of a dropped file, read before it is converted.
struct Head {
  std::string bytes;    // up to 64 KiB from the start of the file
  bool whole = false;   // whether `bytes` may be all the file holds
  std::string failure;  // why it could not be opened or read: "open PATH: REASON"
  /// A device, a pipe or a socket, not a file on a disk: reading its start would take what it
  /// holds from the conversion, or wait for ever for a writer. It is never opened.
  bool not_a_file = false;
  /// A symbolic link in a folder's listing that another user made to a file that is not theirs
  /// (in a folder shared with others, a link planted to a file of the user's own): not opened.
  bool foreign_link = false;
  /// The name came to name another file between two looks at it: not read.
  bool replaced = false;
  /// The file that was read, for the conversion to read that same one.
  FileIdentity identity;
  /// Its permission bits, which its result gets at most, less the group's where an access
  /// control list makes them its mask; and its group (POSIX; -1 elsewhere).
  unsigned permissions = 0666;
  long long group = -1;
};
/// `listed`: the name came from a folder's listing, not from the user, so a link is followed
/// only where the user made it or it belongs to the owner of the file it leads to, the rule the
/// kernel applies to links in folders that many users write to.
Head ReadHead(const std::string& path, bool listed);

/// What a user can do about a failure, by the system's reason that ends `failure`.
enum class Hint {
  kNone,
  kFolderDenied,  // a write refused: the folder may not be written to
  kFileHeld,      // another program holds the file (Windows)
};
Hint HintFor(const std::string& failure, bool writing);

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_DROP_INPUTS_H_
