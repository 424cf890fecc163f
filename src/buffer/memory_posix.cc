#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "buffer/memory.h"

namespace semicsv {
namespace {

// Every 4 KiB page touched for the first time costs a fault, and on a virtual machine a second
// one when the program itself first touches it: 256 MiB cost 0.3 s of user time that way,
// against 0.02 s with 2 MiB pages. Only a range that begins on a 2 MiB boundary can hold them,
// and malloc places a block 16 bytes past one at best, so a large block is a mapping of its own,
// aligned and advised before its first byte is touched. Below a few megabytes the few faults
// are not worth the system calls.
constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kLargeBlock = size_t{4} << 20;

bool IsLarge(size_t size) { return size >= kLargeBlock; }

// A large block's mapping: whole large pages.
size_t MappedSize(size_t size) {
  if (size > SIZE_MAX - 2 * kLargePage) throw std::bad_alloc();
  return (size + kLargePage - 1) & ~(kLargePage - 1);
}

// `size` bytes of address space (a multiple of 2 MiB) that begin on a 2 MiB boundary, with
// `protection`; nothing is behind them until they are touched.
void* MapAligned(size_t size, int protection) {
  const size_t padded = size + kLargePage;
  void* mapped = mmap(nullptr, padded, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
  if (aligned > start) munmap(mapped, aligned - start);
  if (const size_t tail = start + padded - (aligned + size); tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  }
  return reinterpret_cast<void*>(aligned);
}

void AdviseLargePages(void* block, size_t size) {
#if defined(MADV_HUGEPAGE)
  madvise(block, size, MADV_HUGEPAGE);  // a hint: where it is not taken, nothing changes
#else
  (void)block;
  (void)size;
#endif
}

// A large block's new mapping, advised before its first byte is touched.
void* NewLargeBlock(size_t mapped) {
  void* fresh = MapAligned(mapped, PROT_READ | PROT_WRITE);
  AdviseLargePages(fresh, mapped);
  return fresh;
}

}  // namespace

void* ResizeBlock(void* block, size_t old_size, size_t new_size) {
  if (!IsLarge(new_size)) {
    void* grown = std::realloc(block, new_size);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  const size_t mapped = MappedSize(new_size);
  if (!IsLarge(old_size)) {
    void* fresh = NewLargeBlock(mapped);
    if (old_size > 0) std::memcpy(fresh, block, old_size);  // less than a few megabytes
    std::free(block);
    return fresh;
  }
  const size_t old_mapped = MappedSize(old_size);
  if (mapped == old_mapped) return block;
#if defined(MREMAP_FIXED)
  // Moved, not copied: the pages go over to a place taken first on a 2 MiB boundary, so that a
  // file of gigabytes needs no second copy of itself and its large pages stay whole.
  void* target = MapAligned(mapped, PROT_NONE);
  void* moved = mremap(block, old_mapped, mapped, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) {
    munmap(target, mapped);
    throw std::bad_alloc();
  }
  AdviseLargePages(moved, mapped);
  return moved;
#else
  void* fresh = NewLargeBlock(mapped);
  std::memcpy(fresh, block, old_size);
  munmap(block, old_mapped);
  return fresh;
#endif
}

void FreeBlock(void* block, size_t size) {
  if (IsLarge(size)) {
    munmap(block, MappedSize(size));
  } else {
    std::free(block);
  }
}

}  // namespace semicsv
