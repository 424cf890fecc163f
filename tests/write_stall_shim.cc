// Preloaded into the tool by a test: every write to a file takes nothing and reports 0 bytes,
// which a write that makes no progress looks like. The tool's own lines still reach its streams.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real_pwrite = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite"));
  return fd > STDERR_FILENO ? 0 : real_pwrite(fd, buffer, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return pwrite(fd, buffer, size, offset);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  static const auto real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  return fd > STDERR_FILENO ? 0 : real_write(fd, buffer, size);
}
