// Preloaded into the tool by a test: every read() of a file after the first one fails with EIO,
// as a failing disk would part-way through a file.
#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  using ReadFunction = ssize_t (*)(int, void*, size_t);
  static const auto real_read = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  static int file_reads = 0;
  if (fd > STDERR_FILENO && ++file_reads > 1) {
    errno = EIO;
    return -1;
  }
  return real_read(fd, buffer, size);
}
