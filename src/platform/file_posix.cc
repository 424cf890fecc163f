#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
  if (regular) {
    const int reserved = ReserveSpace(fd, size);
    if (reserved == EOPNOTSUPP || reserved == ENOSYS || reserved == EINVAL) {
      // The file system cannot reserve: empty the file first, as a plain rewrite does.
      if (ftruncate(fd, 0) != 0) return fail("write", errno);
    } else if (reserved != 0) {
      return fail("write", reserved);
    }
  }
  for (size_t done = 0; done < size;) {
    const size_t chunk = std::min(size - done, kMaxIoSize);
    const ssize_t n = regular ? pwrite(fd, data + done, chunk, static_cast<off_t>(done))
                              : write(fd, data + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    done += static_cast<size_t>(n);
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
