#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "platform/read_all.h"

namespace semicsv {
namespace {

// Linux moves at most about 2 GiB in one call; asking for less keeps every call whole.
constexpr size_t kMaxIoSize = size_t{1} << 30;

// The system's text for errno, as a lower-case phrase like every other message of the tool.
std::string Reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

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

std::optional<FileError> ReadWholeFile(const std::string& path, ByteBuffer* buffer,
                                       const OnRead& on_read) {
  if (path.empty()) return Error("open", path, ENOENT);
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// Writes all of `data` at offset 0 of a regular file, or in order to anything else. Returns 0 or
// the errno of the failed write.
int WriteAll(int fd, bool regular, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const size_t chunk = std::min(size - done, kMaxIoSize);
    const ssize_t n = regular ? pwrite(fd, data + done, chunk, static_cast<off_t>(done))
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

#if defined(__linux__)

// The file's attribute flags (those of chattr), or 0 where it has none.
int AttributeFlags(int fd) {
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// Whether overwriting the file's blocks in place needs new space: on a copy-on-write file system
// every rewritten block goes to a new place while the old one stays allocated until the write is
// committed, and reserving space for a range that already has blocks reserves nothing. A full
// disk would then stop the rewrite part way, with the file half new and half old. A file marked
// no-copy-on-write (chattr +C: databases, disk images, every file made in a folder so marked) is
// overwritten where its blocks lie, as on ext4, so reserving its space works.
bool OverwriteNeedsNewSpace(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == BTRFS_SUPER_MAGIC &&
         (AttributeFlags(fd) & FS_NOCOW_FL) == 0;
}

// The file that `path` names, past a link in its last part: the result is made beside that
// file, on its file system, since blocks are shared only within one. A link in a folder part
// needs nothing, the system follows it when the folder is opened.
std::string ResolvedPath(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string file = resolved;
  std::free(resolved);
  return file;
}

// The folder that holds `path`, for a file of the tool's own beside it on the same file system.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int CloneRange(int to, int from, off_t length) {
  file_clone_range range{};
  range.src_fd = from;
  range.src_length = static_cast<__u64>(length);
  return ioctl(to, FICLONERANGE, &range) == 0 ? 0 : errno;
}

// The name a kept result gets beside `file`: the file's own name and a suffix, the name cut
// short (at a character's start) where the whole would pass the 255 bytes a name may have.
std::string KeptName(const std::string& file, int attempt) {
  constexpr size_t kNameMax = 255;
  const std::string suffix =
      ".semicsv-new" + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
  const size_t slash = file.find_last_of('/');
  const size_t name_begin = slash == std::string::npos ? 0 : slash + 1;
  size_t name_size = file.size() - name_begin;
  if (name_size + suffix.size() > kNameMax) {
    name_size = kNameMax - suffix.size();
    while (name_size > 0 &&
           (static_cast<unsigned char>(file[name_begin + name_size]) & 0xC0) == 0x80) {
      --name_size;
    }
  }
  return file.substr(0, name_begin + name_size) + suffix;
}

// Makes the unnamed file `result` visible beside `file`, so that a result which could not be
// moved into the file is not lost with it. Returns the name it got, or "" when none could be
// made.
std::string KeepResult(int result, const std::string& file) {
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

// Where an overwrite in place needs new space: the result is written whole to a new, unnamed
// file beside the old one, and only then moved into it by cloning its blocks, which rewrites no
// data. A full disk stops the first step, which leaves the old file as it was. The old file keeps
// its inode, owner, mode and links. Returns nullopt when the file system refuses this before the
// old file was touched (the caller then rewrites in place), otherwise 0 or the errno of the
// failed write. Where the old file may have been changed by then, `*kept` is set: the name the
// whole result was kept under, or "" if none could be made.
std::optional<int> WriteByCloning(int fd, const std::string& path, const char* data, size_t size,
                                  std::optional<std::string>* kept) {
  const std::string file = ResolvedPath(path);
  const int result = OpenRetrying(FolderOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (result < 0) return std::nullopt;  // no unnamed files here, or the folder is not ours
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{result};

  struct stat st, result_st;
  if (fstat(fd, &st) != 0 || fstat(result, &result_st) != 0 || st.st_dev != result_st.st_dev) {
    return std::nullopt;  // the path changed under us, or a mount stands between them
  }
  // A folder marked no-copy-on-write passes the mark on to the unnamed file, and btrfs shares no
  // blocks between such a file and an ordinary one; while the file is empty, the mark comes off.
  if (const int flags = AttributeFlags(result); flags & FS_NOCOW_FL) {
    int cleared = flags & ~FS_NOCOW_FL;
    ioctl(result, FS_IOC_SETFLAGS, &cleared);
  }

  // A clone that ends inside a block must end at the end of the file it goes into, which a
  // longer old content would first have to be cut for, and cutting cannot be undone if the
  // clone is then refused. So the result is padded with zeros to a whole block, cloned over the
  // old content whole, and the padding (with whatever was left of the old content) is cut after.
  const off_t block = st.st_blksize > 0 ? st.st_blksize : 4096;
  const off_t new_size = static_cast<off_t>(size);
  const off_t padded = (new_size + block - 1) / block * block;
  if (const int reserved = ReserveSpace(result, static_cast<size_t>(padded));
      reserved != 0 && reserved != EOPNOTSUPP) {
    return reserved;
  }
  if (const int written = WriteAll(result, true, data, size); written != 0) return written;
  if (ftruncate(result, padded) != 0) return errno;

  // The first step that touches the old file: the system checks whether the two files can share
  // blocks before it changes anything, and says so with these.
  int error = CloneRange(fd, result, padded);
  if (error == EOPNOTSUPP || error == EXDEV || error == EINVAL || error == ENOTTY) {
    return std::nullopt;
  }
  if (error == 0 && ftruncate(fd, new_size) != 0) error = errno;
  if (error == 0) return 0;
  *kept = ftruncate(result, new_size) == 0 ? KeepResult(result, file) : "";
  return error;
}

#endif  // __linux__

}  // namespace

std::optional<FileError> WriteWholeFile(const std::string& path, const char* data, size_t size) {
  if (path.empty()) return Error("open", path, ENOENT);
  // Not truncated at the open: the old content stays until the new one is sure to fit.
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error("open", path, errno);
  auto fail = [&](const char* op, int error) {
    close(fd);  // this failure is the one reported
    return Error(op, path, error);
  };

  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#if defined(__linux__)
  if (regular && st.st_size > 0 && size > 0 && OverwriteNeedsNewSpace(fd)) {
    std::optional<std::string> kept;
    if (const auto cloned = WriteByCloning(fd, path, data, size, &kept)) {
      if (*cloned != 0) {
        FileError error = fail("write", *cloned);
        // The old file may be half replaced: say where the whole result is, or that it is lost.
        if (kept) {
          error.reason +=
              kept->empty()
                  ? "; the output may be damaged, and the converted data could not be kept"
                  : "; the converted data is kept in " + *kept;
        }
        return error;
      }
      if (close(fd) != 0) return Error("close", path, errno);
      return std::nullopt;
    }
  }
#endif
  if (regular) {
    const int reserved = ReserveSpace(fd, size);
    if (reserved == EOPNOTSUPP || reserved == ENOSYS || reserved == EINVAL) {
      // The file system cannot reserve: empty the file first, as a plain rewrite does.
      if (ftruncate(fd, 0) != 0) return fail("write", errno);
    } else if (reserved != 0) {
      return fail("write", reserved);
    }
  }
  if (const int written = WriteAll(fd, regular, data, size); written != 0) {
    return fail("write", written);
  }
  // Cut what is left of a longer old content.
  if (regular && static_cast<size_t>(st.st_size) > size &&
      ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return fail("write", errno);
  }
  // Not retried on EINTR: on Linux the descriptor is gone whatever close returns.
  if (close(fd) != 0) return Error("close", path, errno);
  return std::nullopt;
}

}  // namespace semicsv
