// The memory behind a file's buffer: where the system offers large pages, a large buffer gets
// them from its first byte to its last, and growing it moves its pages rather than copying them.
#ifndef SEMICSV_BUFFER_MEMORY_H_
#define SEMICSV_BUFFER_MEMORY_H_

#include <cstddef>

namespace semicsv {

/// A block of `new_size` bytes holding the first `old_size` bytes of `block` (which may be null
/// with `old_size` 0), which is given back; `new_size` is at least `old_size`. Throws
/// std::bad_alloc when memory runs out, leaving `block` as it was.
void* ResizeBlock(void* block, size_t old_size, size_t new_size);

/// Gives back a block that ResizeBlock made `size` bytes long.
void FreeBlock(void* block, size_t size);

}  // namespace semicsv

#endif  // SEMICSV_BUFFER_MEMORY_H_
