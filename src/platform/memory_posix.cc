#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory.h"

namespace semicsv {

void AdviseLargePages(void* data, size_t size) {
#if defined(MADV_HUGEPAGE)
  // Below this, the few page faults are not worth a system call.
  constexpr size_t kLargeBuffer = size_t{4} << 20;
  if (size < kLargeBuffer) return;
  // Only whole pages inside the buffer may be advised.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace semicsv
