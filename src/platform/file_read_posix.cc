// The whole-file read: the file read into one buffer sized from its reported size, each part
// handed on while it is in the cache; for a drop, only the regular file that was looked at.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/open_regular_posix.h"
#include "platform/read_all.h"

namespace semicsv {
namespace {

using posix_file::Error;
using posix_file::OpenRetrying;
using posix_file::ReadSome;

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

}  // namespace semicsv
