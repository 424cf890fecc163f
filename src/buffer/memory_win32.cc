#include <cstdlib>
#include <new>

#include "buffer/memory.h"

namespace semicsv {

// Large pages on Windows need the "lock pages in memory" privilege, which ordinary users lack,
// and must be committed whole at allocation: the C runtime's heap serves every size.
void* ResizeBlock(void* block, size_t, size_t new_size) {
  void* grown = std::realloc(block, new_size);
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

void FreeBlock(void* block, size_t) { std::free(block); }

}  // namespace semicsv
