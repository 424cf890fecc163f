// Preloaded into the tool by a test, to fail the step that moves a result into a file on btrfs
// as a failing device or a file system out of room would. By default every clone of a file's
// blocks is done, and then reported as failed with EIO. With SEMICSV_FAIL_STEP=cut, the clones
// succeed and the cut of a file that a clone went into fails with ENOSPC, as a nearly full
// btrfs can refuse even to shorten a file. With SEMICSV_FAIL_STEP=overwrite, a write over the
// start of a file that already holds data takes half its bytes and then fails with EIO, as a
// failing device would part way through rewriting a file in place. With SEMICSV_FAIL_STEP=kill,
// the first write into a new, empty file takes half its bytes and the process is then killed,
// as a user might stop a run.
#include <dlfcn.h>
#include <errno.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool FailStep(const char* name) {
  const char* step = std::getenv("SEMICSV_FAIL_STEP");
  return step != nullptr && std::strcmp(step, name) == 0;
}

bool FailTheCut() {
  static const bool cut = FailStep("cut");
  return cut;
}

int cloned_into = -1;  // the last file a clone of some length went into

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  using IoctlFunction = int (*)(int, unsigned long, void*);
  static const auto real_ioctl = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  const int result = real_ioctl(fd, request, argument);
  const bool clone = request == FICLONE || request == FICLONERANGE;
  // A clone of nothing only asks whether two files may share blocks.
  const bool of_nothing =
      request == FICLONERANGE && static_cast<file_clone_range*>(argument)->src_length == 0;
  if (result == 0 && clone && !of_nothing && !FailStep("overwrite")) {
    if (FailTheCut()) {
      cloned_into = fd;
    } else {
      errno = EIO;
      return -1;
    }
  }
  return result;
}

extern "C" int ftruncate(int fd, off_t length) {
  using FtruncateFunction = int (*)(int, off_t);
  static const auto real_ftruncate =
      reinterpret_cast<FtruncateFunction>(dlsym(RTLD_NEXT, "ftruncate"));
  if (fd == cloned_into) {
    errno = ENOSPC;
    return -1;
  }
  return real_ftruncate(fd, length);
}

extern "C" int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real_pwrite = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite"));
  static const bool overwrite = FailStep("overwrite");
  static const bool kill_it = FailStep("kill");
  struct stat st;
  if (kill_it && offset == 0 && size > 1 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size == 0) {
    (void)real_pwrite(fd, data, size / 2, offset);
    kill(getpid(), SIGKILL);
  }
  if (overwrite && offset == 0 && size > 1 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size > 0) {
    (void)real_pwrite(fd, data, size / 2, offset);
    errno = EIO;
    return -1;
  }
  return real_pwrite(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}
