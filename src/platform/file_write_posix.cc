// The whole-file write: the way each kind of file system is written so that a full disk, a
// file-size limit or a failing device never leaves an existing output half written, and the
// report that says what was kept where a step that touched the old file failed.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/file_posix.h"

namespace semicsv {

using namespace posix_file;  // the ways, and what they share

std::optional<FileError> WriteWholeFile(const std::string& path, const char* data, size_t size) {
  if (path.empty()) return Error("open", path, ENOENT);
  // A file-size limit (ulimit -f) that the result passes is met before anything is made or
  // written, so that it is reported like a full disk, with the file as it was, and not part way.
  // It bounds regular files only.
  if (struct stat existing;
      size > FileSizeLimit() && (stat(path.c_str(), &existing) != 0 || S_ISREG(existing.st_mode))) {
    return Error("write", path, EFBIG);
  }
  // Not truncated at the open: the old content stays until the new one is sure to fit.
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error("open", path, errno);

  struct stat st;
  Outcome outcome;
  Rewrite rewrite = Rewrite::kInPlace;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A device or a pipe takes the bytes in order; there is nothing to keep.
    outcome.error = WriteAll(fd, false, data, size);
  } else {
    rewrite = HowToRewrite(fd);
    // The file system below is not known: it may keep attributes and report a full disk late.
    const bool unknown = rewrite == Rewrite::kBeside || rewrite == Rewrite::kByCloneWhereItCan;
    if (unknown) Refresh(fd, &st);
    if (st.st_size == 0) {
      // Nothing old to lose: a new output, or an empty one, is written where it is, and emptied
      // again should it not fit.
      outcome = WriteInPlace(fd, st, data, size, unknown, false);
    } else {
      if (rewrite == Rewrite::kByClone || rewrite == Rewrite::kByCloneWhereItCan) {
        outcome = WriteByCloning(fd, st, path, data, size);
        if (outcome.no_file_beside && rewrite == Rewrite::kByCloneWhereItCan) {
          rewrite = Rewrite::kBeside;
        }
      }
      if (rewrite == Rewrite::kInPlace) {
        outcome = WriteInPlace(fd, st, data, size, false, true);
        if (outcome.needs_beside) rewrite = Rewrite::kBeside;
        if (outcome.touched && outcome.error != 0) {
          // Should a failing device stop the rewrite part way, the whole result is put beside.
          const std::string file = ResolvedPath(path);
          std::string name;
          bool like_file = false;
          OwnedFile held;
          if (!file.empty() &&
              WriteNewFileBeside(file, st, data, size, false, &name, &like_file, &held) == 0) {
            outcome.kept = KeepAsNew(name, file);
          }
        }
      }
      if (rewrite == Rewrite::kBeside) {
        outcome = WriteBeside(fd, st, path, data, size);
      }
    }
  }
  if (outcome.error != 0) {
    close(fd);  // this failure is the one reported
    FileError error = Error("write", path, outcome.error);
    if (outcome.no_file_beside) {
      error.reason += rewrite == Rewrite::kByClone
                          ? "; btrfs needs a new file beside the output, on its file system, to "
                            "replace it safely"
                          : "; this file system needs a new file beside the output, in its "
                            "folder, to replace it safely";
    } else if (outcome.cannot_keep) {
      error.reason += outcome.error == EFBIG
                          ? "; this file system needs the output's content kept beside it while "
                            "it is rewritten in place, and the file-size limit leaves no room "
                            "for that copy"
                          : "; this file system needs the output's content kept beside it while "
                            "it is rewritten in place, and the output cannot be read";
    } else if (outcome.touched && !outcome.original.empty()) {
      // The old file may be half rewritten, but nothing of it is lost.
      error.reason += "; the output may be damaged, and its content as it was is kept in " +
                      outcome.original;
    } else if (outcome.touched) {
      // The old file may be half replaced: say so, and where the whole result is.
      error.reason +=
          outcome.kept.empty()
              ? "; the output may be damaged, and the converted data could not be kept"
              : "; the output may be damaged, and the converted data is kept in " + outcome.kept;
    }
    return error;
  }
  // Not retried on EINTR: on Linux the descriptor is gone whatever close returns.
  if (close(fd) != 0) return Error("close", path, errno);
  return std::nullopt;
}

}  // namespace semicsv
