// Which way an existing output is rewritten, by its file system, and the way in place: the part
// past the old end reserved or written first, so that a full disk leaves the file as it was.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>

#include "platform/file_posix.h"

namespace semicsv::posix_file {

#if defined(__linux__)

Rewrite HowToRewrite(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return Rewrite::kBeside;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return Rewrite::kInPlace;
    case BTRFS_SUPER_MAGIC:
      return Rewrite::kByClone;
    case OVERLAYFS_SUPER_MAGIC:
      return Rewrite::kByCloneWhereItCan;
    default:
      return Rewrite::kBeside;
  }
}

#else

// Nothing tells here which file systems overwrite a block where it lies.
Rewrite HowToRewrite(int) { return Rewrite::kBeside; }

#endif  // __linux__

// Whether the file's first `length` bytes hold a hole, which needs a block when it is
// overwritten; where the system cannot tell, it is taken to.
bool HasHoles(int fd, off_t length) {
#if defined(SEEK_HOLE)
  const off_t hole = lseek(fd, 0, SEEK_HOLE);
  return hole < 0 || hole < length;
#else
  (void)fd;
  return length > 0;
#endif
}

// Overwrites the regular file open as `fd` (its old state `st`) where it lies, the part past its
// old end first: its space is reserved, or, where the file system cannot reserve, that part is
// written before any old byte. A full disk stops either, and the file is cut back to its old
// length, so that it is as it was. Overwriting the old bytes then needs no room, on the file
// systems that this is used on, but where a hole lies among them and nothing was reserved:
// with `holes_matter`, such a file is left for another way. With `flush`, the data is flushed
// before the run counts it written, for file systems that report a full disk only then.
Outcome WriteInPlace(int fd, const struct stat& st, const char* data, size_t size, bool flush,
                     bool holes_matter) {
  const off_t old_size = st.st_size;
  const off_t new_size = static_cast<off_t>(size);
  // A failed reservation or write past the old end may have moved the end, and left zeros or
  // part of the result there.
  auto cut_back = [&](int error) {
    return ftruncate(fd, old_size) == 0 ? Outcome::Untouched(error) : Outcome::Touched(error);
  };
  if (const int reserved = ReserveSpace(fd, size); reserved != 0) {
    if (!CannotReserve(reserved)) return cut_back(reserved);
    if (holes_matter && old_size > 0 && HasHoles(fd, old_size)) return Outcome::NeedsBeside();
  }
  if (new_size > old_size) {
    const int written =
        WriteAll(fd, true, data + old_size, size - static_cast<size_t>(old_size), old_size);
    if (written != 0) return cut_back(written);
    // Nothing old is overwritten before the new part is known to be on the disk.
    if (flush && fsync(fd) != 0) return cut_back(errno);
  }
  if (const int written = WriteAll(fd, true, data, std::min(size, static_cast<size_t>(old_size)));
      written != 0) {
    return Outcome::Touched(written);
  }
  if (old_size > new_size && ftruncate(fd, new_size) != 0) return Outcome::Touched(errno);
  if (flush && old_size > 0 && fsync(fd) != 0) return Outcome::Touched(errno);
  return {};
}

// Makes `*st` what the file system itself says of the file open as `fd`, past the attributes
// that FUSE and network file systems keep for a while (bindfs a second, sshfs 20): a link made
// a moment ago may not show in them.
void Refresh(int fd, struct stat* st) {
#if defined(__linux__) && defined(STATX_BASIC_STATS)
  struct statx fresh;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) == 0 &&
      (fresh.stx_mask & STATX_BASIC_STATS) == STATX_BASIC_STATS) {
    st->st_size = static_cast<off_t>(fresh.stx_size);
    st->st_nlink = fresh.stx_nlink;
    st->st_uid = fresh.stx_uid;
    st->st_gid = fresh.stx_gid;
    st->st_mode = fresh.stx_mode;
  }
#else
  (void)fd;
  (void)st;
#endif
}

}  // namespace semicsv::posix_file
