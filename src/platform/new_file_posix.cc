// Results that are always new files (the drop program's): made under a partial name, named only
// when whole and never in place of a file; and the look at whether a name already holds one.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <sys/file.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/open_regular_posix.h"

namespace semicsv {

using posix_file::Error;
using posix_file::FileSizeLimit;
using posix_file::HasAccessList;
using posix_file::HowToRewrite;
using posix_file::KeptName;
using posix_file::OpenRetrying;
using posix_file::ReadSome;
using posix_file::Rewrite;
using posix_file::WriteInPlace;

Holds FileHolds(const std::string& path, const char* data, size_t size) {
  // What another user put under a result's name in a shared folder is only looked at: a pipe
  // would hold the drop up for ever, a device act when opened, a link lead elsewhere.
  struct stat named;
  if (lstat(path.c_str(), &named) != 0) return errno == ENOENT ? Holds::kNoFile : Holds::kOther;
  if (!S_ISREG(named.st_mode)) return Holds::kOther;
  const int fd = OpenSameRegularFile(path.c_str(), named, false);
  if (fd < 0) return Holds::kOther;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == size;
  // Compared a piece at a time, so that a large result is not held twice.
  std::vector<char> piece(size_t{1} << 20);
  for (size_t at = 0; same && at < size;) {
    const ssize_t got = ReadSome(fd, piece.data(), std::min(piece.size(), size - at));
    same = got > 0 && std::memcmp(piece.data(), data + at, static_cast<size_t>(got)) == 0;
    at += got > 0 ? static_cast<size_t>(got) : 0;
  }
  close(fd);
  return same ? Holds::kSame : Holds::kOther;
}

namespace {

// Gives the file `from` the name `to` where nothing holds that name, in a step that never
// replaces a file: 0, EEXIST where the name is taken, or the errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
#endif
  // Where the file system cannot rename so (an older kernel, FUSE): a second name, which replaces
  // nothing either, and the first one removed.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Where it has no second names either (FAT): the name is taken first as an empty file of the
  // run's own, which no other run can take too, and the rename replaces that file only while the
  // name still holds it.
  const int fd = OpenRetrying(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
  if (fd < 0) return errno;
  struct stat own, named;
  int error = fstat(fd, &own) != 0 ? errno : 0;
  const auto still_own = [&] {
    return lstat(to.c_str(), &named) == 0 && named.st_dev == own.st_dev &&
           named.st_ino == own.st_ino;
  };
  if (error == 0 && !still_own()) error = EEXIST;
  if (error == 0 && rename(from.c_str(), to.c_str()) != 0) {
    error = errno;
    if (still_own()) unlink(to.c_str());
  }
  close(fd);
  return error;
}

}  // namespace

NewFile::NewFile(NameFor name, int count, unsigned permissions, long long group)
    : name_(std::move(name)), count_(count) {
  const std::string first = name_(1);
  int error = ENOENT;
  for (int attempt = 1; !first.empty() && attempt <= 100; ++attempt) {
    partial_ = KeptName(first, attempt, "partial");
    // Made for its owner alone, and given its bits only once its group and any list it took
    // from its folder are known: what another user opens meanwhile they could read for good.
    const int fd = OpenRetrying(partial_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Held until the close: a drop that clears leftovers of stopped runs passes over it.
      // Where the file system takes no lock, that drop cannot take one either, and leaves it.
      flock(fd, LOCK_EX | LOCK_NB);
      native_ = fd;
      const mode_t mask = umask(0);
      umask(mask);
      mode_t bits = static_cast<mode_t>(permissions & 0777) & ~mask;
      struct stat made;
      if (group >= 0 && (fstat(fd, &made) != 0 ||
                         static_cast<long long>(made.st_gid) != group || HasAccessList(fd))) {
        // Read by another group, or through a list: no group bits, and others only what the
        // input's group may do, as that group's members may be the ones its bits shut out.
        bits = (bits & 0700) | (bits & 07 & bits >> 3);
      }
      (void)fchmod(fd, bits);
      return;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  // Where every partial name is taken, the report names the last one, which is in the way.
  failure_ = Error("open", error == EEXIST ? partial_ : first, error);
  partial_.clear();
}

NewFile::~NewFile() {
  if (native_ >= 0) close(static_cast<int>(native_));
  if (!partial_.empty()) unlink(partial_.c_str());
}

std::optional<FileError> NewFile::Write(const char* data, size_t size) {
  if (failure_) return failure_;
  if (native_ < 0) return Error("write", name_(1), EBADF);
  const int fd = static_cast<int>(native_);
  native_ = -1;
  const std::string first = name_(1);
  int error = size > FileSizeLimit() ? EFBIG : 0;
  struct stat st;
  if (error == 0 && fstat(fd, &st) != 0) error = errno;
  if (error == 0) {
    // Where the file system may report a full disk only at the flush, it is flushed before
    // the file counts as written.
    const Rewrite rewrite = HowToRewrite(fd);
    const bool unknown = rewrite == Rewrite::kBeside || rewrite == Rewrite::kByCloneWhereItCan;
    error = WriteInPlace(fd, st, data, size, unknown, false).error;
  }
  // Not retried on EINTR: on Linux the descriptor is gone whatever close returns.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return Error("write", first, error);
  for (int number = 1; number <= count_; ++number) {
    const std::string name = number == 1 ? first : name_(number);
    error = RenameNoReplace(partial_, name);
    if (error == 0) {
      partial_.clear();
      path_ = name;
      return std::nullopt;
    }
    if (error != EEXIST) return Error("write", name, error);
  }
  return Error("open", name_(count_), EEXIST);
}

}  // namespace semicsv
