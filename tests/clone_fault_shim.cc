// Preloaded into the tool by a test: every clone of a file's blocks is done, and then reported
// as failed with EIO, as a device that fails at that moment would leave things.
#include <dlfcn.h>
#include <errno.h>
#include <linux/fs.h>

#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...) {
  using IoctlFunction = int (*)(int, unsigned long, void*);
  static const auto real_ioctl = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  const int result = real_ioctl(fd, request, argument);
  if (result == 0 && (request == FICLONE || request == FICLONERANGE)) {
    errno = EIO;
    return -1;
  }
  return result;
}
