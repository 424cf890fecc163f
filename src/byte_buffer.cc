#include "byte_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace semicsv {

ByteBuffer::ByteBuffer() : base_(static_cast<char*>(std::malloc(kFrontRoom))) {
  if (base_ == nullptr) throw std::bad_alloc();
}

ByteBuffer::~ByteBuffer() { std::free(base_); }

void ByteBuffer::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  if (capacity > SIZE_MAX - kFrontRoom) throw std::bad_alloc();
  // realloc of a large block moves its pages rather than copying them (mremap on Linux), so
  // growing a buffer of gigabytes does not need a second copy of it.
  void* grown = std::realloc(base_, capacity + kFrontRoom);
  if (grown == nullptr) throw std::bad_alloc();
  base_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

}  // namespace semicsv
