// The way beside, for every file system the tool cannot know: the result written whole and
// flushed into a new file beside the output, which then takes its name; where no rename serves,
// the output's content kept whole beside it before it is rewritten in place.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/file.h>

#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_posix.h"
#include "platform/open_regular_posix.h"

namespace semicsv::posix_file {

// Writes the result whole into a new file beside `file` (whose state is `st`), under a name of
// its own, with the file's owner, group and mode, and flushed, so that a file system which
// reports a full disk only at the flush or the close has reported it. With `same_file_system`,
// the new file must lie on the file system of `file` (not so where `file` is mounted onto its
// path from another), or its room says nothing of the room there. Returns 0 with `*name` the
// new file's name, and `*like_file` whether it got the owner, group and mode; or the errno, with
// `*name` empty where no file could be made, and nothing left beside. The new file stays locked
// through `*held` until the caller lets go of it, once it has its name: until then it is the
// only whole copy of the result, and a drop into the folder must not take it for a leftover.
int WriteNewFileBeside(const std::string& file, const struct stat& st, const char* data,
                       size_t size, bool same_file_system, std::string* name, bool* like_file,
                       OwnedFile* held) {
  OwnedFile made;
  for (int attempt = 1; attempt <= 100 && made.fd < 0; ++attempt) {
    *name = KeptName(file, attempt, "partial");
    made.fd = OpenRetrying(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made.fd < 0 && errno != EEXIST) break;
    // As NewFile's: a drop that clears leftovers of stopped runs passes over it.
    if (made.fd >= 0) flock(made.fd, LOCK_EX | LOCK_NB);
  }
  struct stat got;
  if (made.fd >= 0 && same_file_system && fstat(made.fd, &got) == 0 && got.st_dev != st.st_dev) {
    unlink(name->c_str());
    errno = EXDEV;
    made.reset();
  }
  if (made.fd < 0) {
    const int error = errno;
    name->clear();
    return error;
  }
  int error = WriteAll(made.fd, true, data, size);
  if (error == 0 && fsync(made.fd) != 0) error = errno;
  if (error == 0) {
    TakeOwnership(made.fd, st, file);
    // A list the new file took from its folder would give more than the output's mode does.
    *like_file = fstat(made.fd, &got) == 0 && got.st_uid == st.st_uid && got.st_gid == st.st_gid &&
                 (got.st_mode & 07777) == (st.st_mode & 07777) && !HasAccessList(made.fd);
  }
  // The lock belongs to the open file, which the duplicate keeps open past the close; the close
  // itself still reports what a network file system reports only then.
  if (error == 0) held->fd = fcntl(made.fd, F_DUPFD_CLOEXEC, 0);
  const int closed = close(made.fd);
  made.fd = -1;
  if (error == 0 && closed != 0) error = errno;
  if (error != 0) {
    unlink(name->c_str());
    held->reset();
  }
  return error;
}

namespace {

// Whether data[0, size) is all zero bytes.
bool AllZero(const char* data, size_t size) {
  return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

// Copies from[begin, end) into the same place of `to`, which ends before it: a piece of zeros is
// not written, so that a hole stays a hole even where the system cannot say where the holes are
// (FUSE). Returns 0 or the errno.
int CopyRange(int from, int to, off_t begin, off_t end, std::vector<char>* piece) {
  for (off_t at = begin; at < end;) {
    ssize_t got;
    do {
      got = pread(from, piece->data(), std::min(piece->size(), static_cast<size_t>(end - at)), at);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got == 0) return EIO;  // the file is shorter than it was a moment ago
    if (!AllZero(piece->data(), static_cast<size_t>(got))) {
      if (const int error = WriteAll(to, true, piece->data(), static_cast<size_t>(got), at)) {
        return error;
      }
    }
    at += got;
  }
  return 0;
}

// Copies the `size` bytes of `from` into the empty file `to`, its holes left holes, so that the
// copy of a sparse file needs no more room than the file's data; its length is set last, as a
// copy grows in order. Returns 0 or the errno.
int CopyAll(int from, int to, off_t size) {
  std::vector<char> piece(size_t{1} << 20);
  for (off_t at = 0; at < size;) {
    off_t data = at, hole = size;
#if defined(SEEK_DATA)
    data = lseek(from, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) data = at;               // the system cannot tell: all of it may be data
    hole = lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
#endif
    if (const int error = CopyRange(from, to, data, hole, &piece)) return error;
    at = hole;
  }
  return ftruncate(to, size) == 0 ? 0 : errno;
}

// Keeps the old content of `file` (its state `st`) whole beside it, flushed, before it is
// rewritten in place on a file system where that may fail part way: then nothing of it is lost.
// The copy is written under a partial name, locked as WriteNewFileBeside's is, and takes the name
// of a kept original ("FILE.semicsv-original") once whole. It gets the output's owner and group
// where the system lets it, and the output's mode but for the execute bits, which is what the
// owner needs to restore it when another user ran the tool; the group's bits only where it has
// the output's group and the output has no access control list (whose group bits are its
// mask), so that it is never more readable than the output. A file-size limit does not bound
// it, as it is no part of the output. Returns 0 with `*name`, or the errno with nothing left
// beside; `*cannot_keep` where the old content could not be read, or the file-size limit
// leaves no room for it.
int KeepOriginalBeside(const std::string& file, const struct stat& st, std::string* name,
                       bool* cannot_keep) {
  const int source = OpenSameRegularFile(file.c_str(), st, false);
  if (source < 0) {
    *cannot_keep = true;
    return errno == ESTALE ? EBUSY : errno;
  }
  OwnedFile read_from;
  read_from.fd = source;
  std::string partial;
  OwnedFile copy;
  for (int attempt = 1; attempt <= 100 && copy.fd < 0; ++attempt) {
    partial = KeptName(file, attempt, "partial");
    copy.fd = OpenRetrying(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600);
    if (copy.fd < 0 && errno != EEXIST) break;
    if (copy.fd >= 0) flock(copy.fd, LOCK_EX | LOCK_NB);
  }
  if (copy.fd < 0) return errno;
  const FileSizeRoom room(st.st_size);
  if (!room.fits()) {
    *cannot_keep = true;
    unlink(partial.c_str());
    return EFBIG;
  }
  int error = CopyAll(source, copy.fd, st.st_size);
  if (error == 0 && fsync(copy.fd) != 0) error = errno;
  if (error == 0) {
    if (fchown(copy.fd, st.st_uid, st.st_gid) != 0) {
      (void)!fchown(copy.fd, static_cast<uid_t>(-1), st.st_gid);
    }
    struct stat made;
    const bool same_group = fstat(copy.fd, &made) == 0 && made.st_gid == st.st_gid;
    // A list the copy took from its folder would give its named users what the mask allows;
    // one on the output, or a group it could not be given, what the output's mode says.
    (void)fchmod(copy.fd, BitsNoWiderThan(st.st_mode & 0777, source, nullptr, same_group,
                                          HasAccessList(copy.fd)));
  }
  const int closed = close(copy.fd);
  copy.fd = -1;
  if (error == 0 && closed != 0) error = errno;
  if (error != 0) {
    unlink(partial.c_str());
    return error;
  }
  *name = KeepAsNew(partial, file, "original");
  return 0;
}

// Whether the file open as `fd` holds extended attributes (an access control list among them),
// which a new file taking its name would not have.
bool HasExtendedAttributes(int fd) {
#if defined(__linux__)
  return flistxattr(fd, nullptr, 0) > 0;
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

// The result is written whole into a new file beside the old one first, so that a full disk
// stops the run before any old byte is touched. That file then takes the old one's name, in one
// step. Where that would part the old file's links, lose its extended attributes (an access
// control list: the mode alone would then give its group the list's widest rights), could not
// give it the old one's owner, group and mode, or where the rename is refused (a file mounted
// onto its path), the old file is rewritten in place instead. Below these file systems a
// rewrite in place may itself need room (a copy-on-write disk behind FUSE or a share) and stop
// part way, and the output may be the input: so the old content is first kept whole beside it,
// and the report names that copy should the rewrite fail. The new file has served then, as the
// test that the result fits, and is removed first, so that its room is the rewrite's.
Outcome WriteBeside(int fd, const struct stat& st, const std::string& path, const char* data,
                    size_t size) {
  const std::string file = ResolvedPath(path);
  if (file.empty()) return Outcome::NoFileBeside(ELOOP);
  std::string name;
  bool like_file = false;
  OwnedFile held;
  if (const int error = WriteNewFileBeside(file, st, data, size, true, &name, &like_file, &held);
      error != 0) {
    // A disk too full to make even the file is a full disk like any other.
    const bool full = error == ENOSPC || error == EDQUOT;
    return name.empty() && !full ? Outcome::NoFileBeside(error) : Outcome::Untouched(error);
  }
  if (st.st_nlink == 1 && like_file && !HasExtendedAttributes(fd) &&
      rename(name.c_str(), file.c_str()) == 0) {
    return {};
  }
  std::string original;
  bool cannot_keep = false;
  const int kept = KeepOriginalBeside(file, st, &original, &cannot_keep);
  unlink(name.c_str());
  held.reset();
  if (kept != 0) return cannot_keep ? Outcome::CannotKeep(kept) : Outcome::Untouched(kept);
  Outcome outcome = WriteInPlace(fd, st, data, size, true, false);
  if (outcome.touched && outcome.error != 0) {
    outcome.original = original;
  } else {
    unlink(original.c_str());
  }
  return outcome;
}

}  // namespace semicsv::posix_file
