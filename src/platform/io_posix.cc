// The plain calls of the POSIX file code, each retried where a signal may cut it short.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/file_posix.h"
#include "platform/system_error.h"

namespace semicsv::posix_file {

FileError Error(const char* op, const std::string& path, int error) {
  return FileError{op, path, SystemErrorText(error)};
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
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

// Writes all of `data` at offset `at` of a regular file, or in order to anything else. Returns 0
// or the errno of the failed write.
int WriteAll(int fd, bool regular, const char* data, size_t size, off_t at) {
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

bool HasAccessList(int fd) {
#if defined(__linux__)
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0;
#else
  (void)fd;
  return false;
#endif
}

unsigned LeastAccessOfList(int fd, const char* path) {
#if defined(__linux__)
  constexpr const char* kList = "system.posix_acl_access";
  const auto get = [&](void* into, size_t size) {
    return fd >= 0 ? fgetxattr(fd, kList, into, size) : getxattr(path, kList, into, size);
  };
  const ssize_t size = get(nullptr, 0);
  if (size <= 0) return errno == ENODATA || errno == ENOTSUP || size == 0 ? 07 : 0;
  std::vector<unsigned char> list(static_cast<size_t>(size) + 64);
  const ssize_t got = get(list.data(), list.size());
  // The kernel's form, whatever the processor: a version of 4 bytes, then entries of a tag and
  // the bits (2 bytes each, little-endian) and an id (4 bytes).
  if (got < 4 || (got - 4) % 8 != 0) return 0;
  unsigned named = 07, mask = 07, others = 07;
  for (ssize_t at = 4; at < got; at += 8) {
    const unsigned tag = list[at] | list[at + 1] << 8;
    const unsigned bits = list[at + 2] & 07u;
    switch (tag) {
      case 0x02:  // a named user
      case 0x04:  // the owning group
      case 0x08:  // a named group
        named &= bits;
        break;
      case 0x10:
        mask = bits;
        break;
      case 0x20:
        others = bits;
        break;
      default:
        break;
    }
  }
  return others & named & mask;
#else
  (void)fd;
  (void)path;
  return 07;
#endif
}

mode_t BitsNoWiderThan(mode_t mode, int source, const char* path, bool same_group,
                       bool made_has_list) {
#if defined(__linux__)
  const bool listed = source >= 0 ? HasAccessList(source)
                                  : getxattr(path, "system.posix_acl_access", nullptr, 0) > 0;
#else
  const bool listed = false;
#endif
  mode_t others = mode & 07;
  if (listed) {
    others &= LeastAccessOfList(source, path);
  } else if (!same_group) {
    others &= (mode >> 3) & 07;
  }
  const mode_t group = same_group && !listed && !made_has_list ? mode & 070 : 0;
  return (mode & 07700) | group | others;
}

}  // namespace semicsv::posix_file
