// Preloaded into the tool by a test: the first write to a file waits, so that the test can act
// while the run stands part way through its output. The shim writes the process's id into the
// file that SEMICSV_PAUSED names, then waits until the file that SEMICSV_RESUME names exists
// (for at most a minute), and lets the write go on. With SEMICSV_PAUSE_HALF set, the first write
// writes only the first half of its bytes, as a write may, and the next one waits: the run stands
// with half of its output on the disk. With SEMICSV_PAUSE_AFTER=N, the wait comes at the write
// after the first N writes to files instead: a run that writes a file beside its output first
// stands with that file whole.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

void PauseOnce() {
  static bool paused = false;
  static long passed = 0;
  if (paused) return;
  const char* const after = getenv("SEMICSV_PAUSE_AFTER");
  if (after != nullptr && passed++ < atol(after)) return;
  paused = true;
  const char* const paused_file = getenv("SEMICSV_PAUSED");
  const char* const resume_file = getenv("SEMICSV_RESUME");
  if (paused_file == nullptr || resume_file == nullptr) return;
  // Written under another name first, so that the test never reads half of it.
  char partial[4096];
  snprintf(partial, sizeof partial, "%s.part", paused_file);
  if (FILE* const out = fopen(partial, "w")) {
    fprintf(out, "%ld\n", static_cast<long>(getpid()));
    fclose(out);
    rename(partial, paused_file);
  }
  for (int i = 0; i < 6000 && access(resume_file, F_OK) != 0; ++i) {
    const struct timespec step = {0, 10 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
}

// Whether this write is the first, to be cut to half where SEMICSV_PAUSE_HALF asks for it.
bool WritesHalf(size_t size) {
  static bool first = true;
  const bool half = first && size > 1 && getenv("SEMICSV_PAUSE_HALF") != nullptr;
  first = false;
  return half;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real_pwrite = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite"));
  if (fd > STDERR_FILENO) {
    if (WritesHalf(size)) return real_pwrite(fd, buffer, size / 2, offset);
    PauseOnce();
  }
  return real_pwrite(fd, buffer, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return pwrite(fd, buffer, size, offset);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  static const auto real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (fd > STDERR_FILENO) {
    if (WritesHalf(size)) return real_write(fd, buffer, size / 2);
    PauseOnce();
  }
  return real_write(fd, buffer, size);
}
