// What the POSIX file code's parts share: the plain I/O calls, retried where they may be cut
// short, and the ways an existing output is rewritten, each in a file of its own (in place,
// by clone, beside), with what became of a write. Not for use outside src/platform.
#ifndef SEMICSV_PLATFORM_FILE_POSIX_H_
#define SEMICSV_PLATFORM_FILE_POSIX_H_

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/file.h"

namespace semicsv::posix_file {

// Linux moves at most about 2 GiB in one call; asking for less keeps every call whole.
constexpr size_t kMaxIoSize = size_t{1} << 30;

/// The failure of `op` on `path`, with the system's text for `error`.
FileError Error(const char* op, const std::string& path, int error);
/// open(2), retried on EINTR.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);
/// One read of at most kMaxIoSize bytes, retried on EINTR.
ssize_t ReadSome(int fd, char* data, size_t size);
/// The file-size limit (ulimit -f) in bytes, or the largest size where there is none.
size_t FileSizeLimit();
/// Writes all of `data` at offset `at` of a regular file, or in order to anything else.
/// Returns 0 or the errno of the failed write.
int WriteAll(int fd, bool regular, const char* data, size_t size, off_t at = 0);
/// Reserves the first `size` bytes of the file's space: 0, or the errno to report (EOPNOTSUPP
/// where the file system cannot reserve).
int ReserveSpace(int fd, size_t size);
/// Whether `error` says that the file system cannot reserve space, rather than that there is
/// none.
bool CannotReserve(int error);
/// Whether the file open as `fd` has an access control list beyond its mode, whose group bits
/// are then the list's mask rather than the group's rights.
bool HasAccessList(int fd);
/// The bits (07) that every user but the owner has on the file open as `fd` (or named by
/// `path`, past links, where `fd` is -1): others', and where it has an access control list,
/// each named user's and group's and the owning group's, as its mask lets them; 07 where it has
/// no list, 0 where the list cannot be read.
unsigned LeastAccessOfList(int fd, const char* path = nullptr);
/// The mode (07777) of a file of the tool's own that holds what the file of mode `mode` (open as
/// `source`, or named by `path` where `source` is -1) holds: the same, where it is read as that
/// file is (`same_group`, and no list on either); otherwise no group bits, and for others no
/// more than every user but the owner may do with that file, so that nobody reads it who could
/// not read the file.
mode_t BitsNoWiderThan(mode_t mode, int source, const char* path, bool same_group,
                       bool made_has_list);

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

// What became of a write: 0 or the errno to report; whether the old file may have been changed
// by then; and if so, the name the whole result was kept under ("" if none).
struct Outcome {
  int error = 0;
  bool touched = false;
  std::string kept;
  // Where the old content itself was kept whole beside the file before it was touched: its name.
  std::string original;
  // Whether the old content could not be kept so (it cannot be read, or a file-size limit
  // leaves no room for the copy), and nothing was done.
  bool cannot_keep = false;
  // Whether the failure was that no file of the tool's own could be had beside the old one.
  bool no_file_beside = false;
  // Whether nothing was done, as the file cannot be rewritten in place safely after all.
  bool needs_beside = false;

  // A failure before the old file was touched.
  static Outcome Untouched(int error) { return {error, false, "", "", false, false, false}; }
  static Outcome Touched(int error) { return {error, true, "", "", false, false, false}; }
  static Outcome NoFileBeside(int error) { return {error, false, "", "", false, true, false}; }
  static Outcome NeedsBeside() { return {0, false, "", "", false, false, true}; }
  static Outcome CannotKeep(int error) { return {error, false, "", "", true, false, false}; }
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

/// A file-size limit (ulimit -f) bounds what the run writes; a file of the tool's own that is
/// no part of the output (the padding of a clone, the output's content kept beside it) is not
/// held to it: the soft limit is lifted to `length` for as long as this lives, as far as the hard
/// limit lets any process lift it. fits() says whether a file of that length may be written.
class FileSizeRoom {
 public:
  explicit FileSizeRoom(off_t length) {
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
  ~FileSizeRoom() {
    if (lifted_) setrlimit(RLIMIT_FSIZE, &saved_);
  }
  FileSizeRoom(const FileSizeRoom&) = delete;
  FileSizeRoom& operator=(const FileSizeRoom&) = delete;
  bool fits() const { return fits_; }

 private:
  struct rlimit saved_ {};
  bool lifted_ = false;
  bool fits_ = true;
};

/// How the file open as `fd` is to be rewritten, by its file system.
Rewrite HowToRewrite(int fd);
/// Makes `*st` what the file system itself says of the file open as `fd`.
void Refresh(int fd, struct stat* st);

// Names beside the output (names_beside_posix.cc).
std::string ResolvedPath(const std::string& path);
std::string FolderOf(const std::string& path);
std::string KeptName(const std::string& file, int attempt, const char* kind = "new");
void TakeOwnership(int result, const struct stat& st, const std::string& file);
std::string KeepAsNew(const std::string& partial, const std::string& file,
                      const char* kind = "new");

// The ways (write_in_place_posix.cc, write_by_clone_posix.cc, write_beside_posix.cc).
Outcome WriteInPlace(int fd, const struct stat& st, const char* data, size_t size, bool flush,
                     bool holes_matter);
Outcome WriteByCloning(int fd, const struct stat& st, const std::string& path, const char* data,
                       size_t size);
Outcome WriteBeside(int fd, const struct stat& st, const std::string& path, const char* data,
                    size_t size);
int WriteNewFileBeside(const std::string& file, const struct stat& st, const char* data,
                       size_t size, bool same_file_system, std::string* name, bool* like_file,
                       OwnedFile* held);

}  // namespace semicsv::posix_file

#endif  // SEMICSV_PLATFORM_FILE_POSIX_H_
