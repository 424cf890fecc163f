// The way by clone, for btrfs: the result written whole beside the output, then moved into it by
// sharing its blocks, which writes no data.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>

#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <optional>
#include <string>
#include <vector>

#include "platform/file_posix.h"

namespace semicsv::posix_file {

#if defined(__linux__)
namespace {

// The file's attribute flags (those of chattr), or 0 where it has none.
int AttributeFlags(int fd) {
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// Clones the first `length` bytes of `from` over those of `to`; a length of 0 means all of
// `from`. Returns 0 or the errno.
int CloneRange(int to, int from, off_t length) {
  file_clone_range range{};
  range.src_fd = from;
  range.src_length = static_cast<__u64>(length);
  return ioctl(to, FICLONERANGE, &range) == 0 ? 0 : errno;
}

// Where each piece of the file's data lies on the disk, and its length: what a clone changes
// as it replaces the file's pieces one by one. The same map before and after a clone that failed
// says that it failed before it began; btrfs can refuse part way, for lack of room for the
// records of a file of many pieces (a compressed one, say). "" where the system cannot tell.
std::string PieceMap(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "";
  std::string map(reinterpret_cast<const char*>(&st.st_size), sizeof st.st_size);
  for (__u32 room = 64;; room *= 4) {
    // Sized in whole records of the header's own alignment.
    std::vector<fiemap_extent> buffer(1 + room);
    auto* request = reinterpret_cast<fiemap*>(buffer.data());
    request->fm_start = 0;
    request->fm_length = FIEMAP_MAX_OFFSET;
    request->fm_flags = FIEMAP_FLAG_SYNC;  // pieces not yet written have no place to compare
    request->fm_extent_count = room;
    if (ioctl(fd, FS_IOC_FIEMAP, request) != 0) return "";
    const __u32 count = request->fm_mapped_extents;
    if (count == room && (request->fm_extents[count - 1].fe_flags & FIEMAP_EXTENT_LAST) == 0) {
      continue;  // more pieces than room
    }
    for (__u32 i = 0; i < count; ++i) {
      const fiemap_extent& piece = request->fm_extents[i];
      for (const __u64 field : {piece.fe_logical, piece.fe_physical, piece.fe_length,
                                static_cast<__u64>(piece.fe_flags)}) {
        map.append(reinterpret_cast<const char*>(&field), sizeof field);
      }
    }
    return map;
  }
}

// Makes the empty unnamed file `result` one whose blocks btrfs lets `fd` share. btrfs shares
// blocks only between two files that both keep checksums of their data, or that both keep none:
// a file marked no-copy-on-write keeps none, and so does every file made while the file system
// was mounted with nodatasum. An empty file takes its folder's and its mount's way as it is made,
// and can change it only together with the no-copy-on-write mark, so each way is tried in turn. A
// clone of the empty file asks btrfs whether the two may share blocks, and changes nothing.
// Returns 0, or the errno of the last refusal.
int MatchForCloning(int result, int fd) {
  const int nocow = AttributeFlags(fd) & FS_NOCOW_FL;
  int error = CloneRange(fd, result, 0);  // as it was made
  for (const int mark : {nocow, nocow ^ FS_NOCOW_FL}) {
    if (error != EINVAL) break;
    int flags = AttributeFlags(result) & ~FS_NOCOW_FL;
    if (mark != 0) {
      // btrfs takes the mark only on a file set neither to be compressed nor not to be, as one
      // made in a folder so set is.
      flags &= ~(FS_COMPR_FL | FS_NOCOMP_FL);
      ioctl(result, FS_IOC_SETFLAGS, &flags);
    }
    flags |= mark;
    if (ioctl(result, FS_IOC_SETFLAGS, &flags) == 0) error = CloneRange(fd, result, 0);
  }
  return error;
}

// Makes the unnamed file `result` visible beside `file`, so that a result which could not be
// moved into the file is not lost with it. It gets the output's owner, group and mode (`st`), so
// that the output's owner can read it when root made it. Returns the name it got, or "" when
// none could be made.
std::string KeepResult(int result, const std::string& file, const struct stat& st) {
  TakeOwnership(result, st, file);
  const std::string from = "/proc/self/fd/" + std::to_string(result);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = KeptName(file, attempt);
    // Any user may name an unnamed file through /proc; where there is none (the static program
    // alone in an empty root, say), the system lets one who may pass every folder (root) name it
    // directly.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno != EEXIST && linkat(result, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)) {
      return name;
    }
    if (errno != EEXIST) break;
  }
  return "";
}

// Makes `*made` a new, unnamed file beside `file` (the file open as `fd`) whose blocks the file
// system lets that file share; where the two lie on different file systems (`file` is a file
// mounted onto its path, say), the system says so. Returns 0 or the errno.
int MakeCloneable(const std::string& file, int fd, OwnedFile* made) {
  made->fd = OpenRetrying(FolderOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (made->fd < 0) return errno;
  return MatchForCloning(made->fd, fd);
}

}  // namespace

// The result is written whole to a new, unnamed file beside the old one, and only then moved
// into it by cloning its blocks, which writes no data and needs no room for any. A full disk
// stops the first step, which leaves the old file as it was. The old file keeps its inode,
// owner, mode and links.
Outcome WriteByCloning(int fd, const struct stat& st, const std::string& path, const char* data,
                       size_t size) {
  const std::string file = ResolvedPath(path);
  if (file.empty()) return Outcome::NoFileBeside(ELOOP);
  OwnedFile result;
  if (const int error = MakeCloneable(file, fd, &result); error != 0) {
    return Outcome::NoFileBeside(error);
  }

  // A clone that ends inside a block must end at the end of the file it goes into. So an old
  // content no longer than the result is replaced, and the length set, by one clone of the
  // result as it is. A longer one takes the result padded with zeros to a whole block, and the
  // padding, with what is left of the old content, is cut after: the one step that can fail
  // once the old content is gone.
  const off_t new_size = static_cast<off_t>(size);
  const off_t block = st.st_blksize > 0 ? st.st_blksize : 4096;
  const bool longer_old = st.st_size > new_size;
  const off_t padded = (new_size + block - 1) / block * block;
  std::optional<FileSizeRoom> room;
  if (longer_old) room.emplace(padded);
  const bool pad = longer_old && room->fits();
  const off_t length = pad ? padded : new_size;
  if (const int reserved = ReserveSpace(result.fd, static_cast<size_t>(length));
      reserved != 0 && reserved != EOPNOTSUPP) {
    return Outcome::Untouched(reserved);
  }
  if (const int written = WriteAll(result.fd, true, data, size); written != 0) {
    return Outcome::Untouched(written);
  }
  if (pad && ftruncate(result.fd, length) != 0) return Outcome::Untouched(errno);

  // The first call that touches the old file; btrfs said above that it would share blocks.
  int error = 0;
  bool touched = true;
  if (longer_old && !pad) {
    // A file-size limit that leaves no room for the padding leaves none for the old content
    // either, were it kept aside to undo a cut: the old content is cut to the result's length
    // first, so that one clone of the result as it is fits.
    error = ftruncate(fd, new_size) == 0 ? CloneRange(fd, result.fd, new_size) : errno;
  } else {
    const std::string before = PieceMap(fd);
    error = CloneRange(fd, result.fd, length);
    if (error != 0) touched = before.empty() || PieceMap(fd) != before;
    if (error == 0 && pad && ftruncate(fd, new_size) != 0) error = errno;
  }
  if (error == 0) return Outcome{};
  if (!touched) return Outcome::Untouched(error);
  Outcome outcome = Outcome::Touched(error);
  if (ftruncate(result.fd, new_size) == 0) outcome.kept = KeepResult(result.fd, file, st);
  return outcome;
}

#else

// Never called: only Linux names a file system that clones.
Outcome WriteByCloning(int, const struct stat&, const std::string&, const char*, size_t) {
  return Outcome::NoFileBeside(EOPNOTSUPP);
}

#endif  // __linux__

}  // namespace semicsv::posix_file
