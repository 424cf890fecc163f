#include "platform/open_regular_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace semicsv {
namespace {

bool SameRegularFile(int fd, const struct stat& expected) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == expected.st_dev &&
         st.st_ino == expected.st_ino;
}

int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The descriptor, once it is known to be the file; else -1 with ESTALE.
int Checked(int fd, const struct stat& expected) {
  if (fd < 0 || SameRegularFile(fd, expected)) return fd;
  close(fd);
  errno = ESTALE;
  return -1;
}

// Reads on the descriptor block again, as a regular file's do in any case, so that the read
// loop never sees EAGAIN.
int Blocking(int fd) {
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

int OpenSameRegularFile(const char* path, const struct stat& expected, bool follow) {
  const int nofollow = follow ? 0 : O_NOFOLLOW;
#if defined(O_PATH)
  // A descriptor that only names the file opens nothing: no device acts on it, no pipe waits.
  const int named = OpenRetrying(path, O_PATH | O_CLOEXEC | nofollow);
  if (named < 0) return -1;
  if (!SameRegularFile(named, expected)) {
    close(named);
    errno = ESTALE;
    return -1;
  }
  // Opened again through /proc, it is the same file whatever its name names by now.
  const std::string again = "/proc/self/fd/" + std::to_string(named);
  const int reopened = OpenRetrying(again.c_str(), O_RDONLY | O_CLOEXEC);
  const int error = errno;
  close(named);
  if (reopened >= 0) return Checked(reopened, expected);
  if (error != ENOENT) {
    errno = error;
    return -1;
  }
#endif
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | nofollow);
  if (fd < 0 && errno == ELOOP && !follow) errno = ESTALE;
  return Blocking(Checked(fd, expected));
}

}  // namespace semicsv
