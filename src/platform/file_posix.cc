#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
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
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/open_regular_posix.h"
#include "platform/read_all.h"
#include "platform/system_error.h"

namespace semicsv {
namespace {

// Linux moves at most about 2 GiB in one call; asking for less keeps every call whole.
constexpr size_t kMaxIoSize = size_t{1} << 30;

std::string Reason(int error) { return SystemErrorText(error); }

FileError Error(const char* op, const std::string& path, int error) {
  return FileError{op, path, Reason(error)};
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// One read of at most kMaxIoSize bytes, retried on EINTR.
ssize_t ReadSome(int fd, char* data, size_t size) {
  ssize_t n;
  do {
    n = read(fd, data, std::min(size, kMaxIoSize));
  } while (n < 0 && errno == EINTR);
  return n;
}

// The file-size limit (ulimit -f) in bytes, or the largest size where there is none.
size_t FileSizeLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > std::numeric_limits<size_t>::max()) {
    return std::numeric_limits<size_t>::max();
  }
  return static_cast<size_t>(limit.rlim_cur);
}

class InputFile {
 public:
  explicit InputFile(int fd) : fd_(fd) {}
  ~InputFile() { close(fd_); }  // the data is already read: a failed close loses nothing
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void ReportFileSizeLimitsAsErrors() { std::signal(SIGXFSZ, SIG_IGN); }

std::optional<FileError> ReadWholeFile(const std::string& path, ByteBuffer* buffer,
                                       const OnRead& on_read, const FileIdentity& same_as) {
  if (path.empty()) return Error("open", path, ENOENT);
  int fd;
  if (same_as.known()) {
    struct stat expected {};
    expected.st_dev = static_cast<dev_t>(same_as.device);
    expected.st_ino = static_cast<ino_t>(same_as.file);
    fd = OpenSameRegularFile(path.c_str(), expected, true);
    if (fd < 0 && errno == ESTALE) {
      FileError error{"open", path, "the file was replaced while it was being read"};
      error.replaced = true;
      return error;
    }
  } else {
    fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return Error("open", path, errno);
  InputFile file(fd);

  struct stat st;
  const bool sized = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  if (!ReadAll(
          sized ? static_cast<size_t>(st.st_size) : 0, buffer,
          [fd](char* data, size_t size) { return ReadSome(fd, data, size); }, on_read)) {
    return Error("read", path, errno);
  }
  return std::nullopt;
}

namespace {

// Reserves the space of the new content before anything of the old is overwritten, so that a
// full disk or quota leaves the file as it was. Returns 0, or the errno to report; a file system
// that cannot reserve gives EOPNOTSUPP.
int ReserveSpace(int fd, size_t size) {
  if (size == 0) return 0;
#if defined(__linux__)
  // fallocate, not posix_fallocate: where the file system cannot reserve, the C library's
  // stand-in would write the file block by block, which this is here to avoid.
  int result;
  do {
    result = fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
  } while (result == EINTR);
  return result;
#else
  (void)fd;
  return EOPNOTSUPP;
#endif
}

// Whether `error` says that the file system cannot reserve space, rather than that there is none.
bool CannotReserve(int error) { return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

// Writes all of `data` at offset `at` of a regular file, or in order to anything else. Returns 0
// or the errno of the failed write.
int WriteAll(int fd, bool regular, const char* data, size_t size, off_t at = 0) {
  for (size_t done = 0; done < size;) {
    const size_t chunk = std::min(size - done, kMaxIoSize);
    const ssize_t n = regular ? pwrite(fd, data + done, chunk, at + static_cast<off_t>(done))
                              : write(fd, data + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would take nothing again: no room is what it most likely means.
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The file that `path` names, past links in its last part: a file of the tool's own is made
// beside that file, on its file system, where it can share its blocks or take its name. A link
// in a folder part needs nothing, the system follows it when the folder is opened. Each link's
// target is read relative to the link's folder, so no path grows past what the system takes
// whole (realpath fails past 4096 bytes). "" where the links cannot be followed.
std::string ResolvedPath(const std::string& path) {
  std::string file = path;
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t length = readlink(file.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return "";
    target.resize(static_cast<size_t>(length));
    const size_t slash = file.find_last_of('/');
    file = target[0] == '/' || slash == std::string::npos ? target
                                                          : file.substr(0, slash + 1) + target;
  }
  return "";
}

// The folder that holds `path`, for a file of the tool's own beside it on the same file system.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a kept result gets beside `file`. `kind` is "new" for a whole result, "partial" for
// one still being written, so that a run killed part way leaves no file that looks whole.
std::string KeptName(const std::string& file, int attempt, const char* kind = "new") {
  const std::string suffix = ".semicsv-" + std::string(kind) +
                             (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
  return NameBeside(file, suffix, "/");
}

// Gives a result made beside the output the output's owner, group and mode (`st`), so that the
// output's owner can read it when root made it, and so that it may take the output's place.
void TakeOwnership(int result, const struct stat& st) {
  // Only root may give a file away; anyone else keeps it and gives it the output's group. The
  // mode comes last, as a change of owner clears the set-id bits.
  if (fchown(result, st.st_uid, st.st_gid) != 0) {
    (void)!fchown(result, static_cast<uid_t>(-1), st.st_gid);
  }
  (void)fchmod(result, st.st_mode & 07777);
}

// What became of a write: 0 or the errno to report; whether the old file may have been changed
// by then; and if so, the name the whole result was kept under ("" if none).
struct Outcome {
  int error = 0;
  bool touched = false;
  std::string kept;
  // Where the old content itself was kept whole beside the file before it was touched: its name.
  std::string original;
  // Whether the old content could not be read to keep it so, and nothing was done.
  bool unreadable = false;
  // Whether the failure was that no file of the tool's own could be had beside the old one.
  bool no_file_beside = false;
  // Whether nothing was done, as the file cannot be rewritten in place safely after all.
  bool needs_beside = false;

  // A failure before the old file was touched.
  static Outcome Untouched(int error) { return {error, false, "", "", false, false, false}; }
  static Outcome Touched(int error) { return {error, true, "", "", false, false, false}; }
  static Outcome NoFileBeside(int error) { return {error, false, "", "", false, true, false}; }
  static Outcome NeedsBeside() { return {0, false, "", "", false, false, true}; }
  static Outcome Unreadable(int error) { return {error, false, "", "", true, false, false}; }
};

struct OwnedFile {
  int fd = -1;
  OwnedFile() = default;
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// How an existing file is rewritten so that a full disk leaves it as it was.
enum class Rewrite {
  // Where it lies: a block overwritten there needs no new one, so the new content fits once the
  // part past the old end has its blocks. ext2, ext3 and ext4 (one driver, one magic number),
  // xfs and tmpfs; xfs reserves the blocks of shared ones when the space is reserved.
  kInPlace,
  // Only by cloning the new content into it: btrfs, where a block rewritten in place goes to a
  // new place while the old one stays allocated until the write is committed, and reserving
  // space for a range that already has blocks reserves nothing, so a full disk stops a rewrite
  // in place part way, the file half new and half old. A file marked no-copy-on-write (chattr
  // +C) is no exception: its blocks are overwritten where they lie only while no snapshot or
  // clone shares them, nor has since the last snapshot was taken (even one deleted since), and
  // nothing tells that beforehand.
  kByClone,
  // By cloning where the file system lets it, else as kBeside: overlayfs (containers) hands the
  // write to the file system below, which it does not name and which may be btrfs; one that
  // can clone the file is taken to need it.
  kByCloneWhereItCan,
  // Every other file system, where overwriting a block may itself need room (ZFS, bcachefs,
  // f2fs, and those behind FUSE, NFS, SMB or 9p, which report a full disk as late as the close):
  // the result is written whole, and flushed, into a new file beside the old one before any old
  // byte is touched, and then takes its name.
  kBeside,
};

#if defined(__linux__)

// The file's attribute flags (those of chattr), or 0 where it has none.
int AttributeFlags(int fd) {
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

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
  TakeOwnership(result, st);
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

// A file-size limit (ulimit -f) bounds what the run writes; the padding of the unnamed file is
// no part of the output, so the soft limit is lifted for it, as far as the hard limit lets any
// process lift it, and set back after.
class RoomForPadding {
 public:
  explicit RoomForPadding(off_t length) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0 || saved_.rlim_cur == RLIM_INFINITY ||
        static_cast<rlim_t>(length) <= saved_.rlim_cur) {
      return;
    }
    fits_ = false;
    if (saved_.rlim_max != RLIM_INFINITY && static_cast<rlim_t>(length) > saved_.rlim_max) return;
    struct rlimit lifted = saved_;
    lifted.rlim_cur = static_cast<rlim_t>(length);
    lifted_ = fits_ = setrlimit(RLIMIT_FSIZE, &lifted) == 0;
  }
  ~RoomForPadding() {
    if (lifted_) setrlimit(RLIMIT_FSIZE, &saved_);
  }
  RoomForPadding(const RoomForPadding&) = delete;
  RoomForPadding& operator=(const RoomForPadding&) = delete;
  bool fits() const { return fits_; }

 private:
  struct rlimit saved_ {};
  bool lifted_ = false;
  bool fits_ = true;
};

// Makes `*made` a new, unnamed file beside `file` (the file open as `fd`) whose blocks the file
// system lets that file share; where the two lie on different file systems (`file` is a file
// mounted onto its path, say), the system says so. Returns 0 or the errno.
int MakeCloneable(const std::string& file, int fd, OwnedFile* made) {
  made->fd = OpenRetrying(FolderOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (made->fd < 0) return errno;
  return MatchForCloning(made->fd, fd);
}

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
  std::optional<RoomForPadding> room;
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
    TakeOwnership(made.fd, st);
    *like_file = fstat(made.fd, &got) == 0 && got.st_uid == st.st_uid && got.st_gid == st.st_gid &&
                 (got.st_mode & 07777) == (st.st_mode & 07777);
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

// Gives the whole file written beside `file` under the name `partial` the first free name of a
// kept file of its `kind` ("new" for a result, "original" for the old content), and returns the
// name it has.
std::string KeepAsNew(const std::string& partial, const std::string& file,
                      const char* kind = "new") {
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = KeptName(file, attempt, kind);
    // A second name that replaces nothing, where the file system has them; else a rename to a
    // name that nothing holds.
    if (link(partial.c_str(), name.c_str()) == 0) {
      unlink(partial.c_str());
      return name;
    }
    if (errno == EEXIST) continue;
    struct stat taken;
    if (lstat(name.c_str(), &taken) != 0 && errno == ENOENT &&
        rename(partial.c_str(), name.c_str()) == 0) {
      return name;
    }
  }
  return partial;
}

// Copies all of `from` into `to` from their starts: inside the system where it can, else
// through a buffer. Returns 0 or the errno.
int CopyAll(int from, int to) {
#if defined(__linux__)
  for (;;) {
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, kMaxIoSize, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Nothing was copied yet where the system cannot copy between these two.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (lseek(from, 0, SEEK_CUR) != 0) return errno == 0 ? EIO : errno;
    break;
  }
#endif
  std::vector<char> piece(size_t{1} << 20);
  for (off_t at = 0;;) {
    const ssize_t got = ReadSome(from, piece.data(), piece.size());
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (const int error = WriteAll(to, true, piece.data(), static_cast<size_t>(got), at)) {
      return error;
    }
    at += got;
  }
}

// Keeps the old content of `file` (its state `st`) whole beside it, flushed, before it is
// rewritten in place on a file system where that may fail part way: then nothing of it is lost.
// The copy is written under a partial name, locked as WriteNewFileBeside's is, and takes the name
// of a kept original ("FILE.semicsv-original") once whole; it gets the output's owner and group
// where the system lets it, and no more than its owner's rights, which is what the file's owner
// needs should it be restored. Returns 0 with `*name`, or the errno with nothing left beside;
// `*unreadable` where the old content could not be read.
int KeepOriginalBeside(const std::string& file, const struct stat& st, std::string* name,
                       bool* unreadable) {
  const int source = OpenSameRegularFile(file.c_str(), st, false);
  if (source < 0) {
    *unreadable = true;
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
  int error = CopyAll(source, copy.fd);
  if (error == 0 && fsync(copy.fd) != 0) error = errno;
  if (error == 0) {
    if (fchown(copy.fd, st.st_uid, st.st_gid) != 0) {
      (void)!fchown(copy.fd, static_cast<uid_t>(-1), st.st_gid);
    }
    (void)fchmod(copy.fd, st.st_mode & 0600);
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
  bool unreadable = false;
  const int kept = KeepOriginalBeside(file, st, &original, &unreadable);
  unlink(name.c_str());
  held.reset();
  if (kept != 0) return unreadable ? Outcome::Unreadable(kept) : Outcome::Untouched(kept);
  Outcome outcome = WriteInPlace(fd, st, data, size, true, false);
  if (outcome.touched && outcome.error != 0) {
    outcome.original = original;
  } else {
    unlink(original.c_str());
  }
  return outcome;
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

#if !defined(__linux__)
// Never called: only Linux names a file system that clones.
Outcome WriteByCloning(int, const struct stat&, const std::string&, const char*, size_t) {
  return Outcome::NoFileBeside(EOPNOTSUPP);
}
#endif

}  // namespace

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
    } else if (outcome.unreadable) {
      error.reason +=
          "; this file system needs the output's content kept beside it while it is rewritten "
          "in place, and the output cannot be read";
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

NewFile::NewFile(NameFor name, int count, unsigned permissions)
    : name_(std::move(name)), count_(count) {
  const std::string first = name_(1);
  int error = ENOENT;
  for (int attempt = 1; !first.empty() && attempt <= 100; ++attempt) {
    partial_ = KeptName(first, attempt, "partial");
    const int fd = OpenRetrying(partial_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(permissions & 0777));
    if (fd >= 0) {
      // Held until the close: a drop that clears leftovers of stopped runs passes over it.
      // Where the file system takes no lock, that drop cannot take one either, and leaves it.
      flock(fd, LOCK_EX | LOCK_NB);
      native_ = fd;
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
