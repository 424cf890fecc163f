/*
 * Keeps one block of capacity_ + kFrontRoom bytes, so every size handed to ResizeBlock or
 * FreeBlock counts the front room too.
 */
#include "buffer/byte_buffer.h"

#include <cstdint>
#include <new>

#include "buffer/memory.h"

namespace semicsv {

ByteBuffer::ByteBuffer() : base_(static_cast<char*>(ResizeBlock(nullptr, 0, kFrontRoom))) {}

ByteBuffer::~ByteBuffer() { FreeBlock(base_, capacity_ + kFrontRoom); }

void ByteBuffer::Clear() {
  // Allocated before the old block is freed, so a throw here leaves the buffer intact.
  char* const fresh = static_cast<char*>(ResizeBlock(nullptr, 0, kFrontRoom));
  FreeBlock(base_, capacity_ + kFrontRoom);
  base_ = fresh;
  size_ = capacity_ = 0;
}

void ByteBuffer::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  // Otherwise the sum below could wrap round to a tiny block.
  if (capacity > SIZE_MAX - kFrontRoom) throw std::bad_alloc();
  base_ = static_cast<char*>(ResizeBlock(base_, capacity_ + kFrontRoom, capacity + kFrontRoom));
  capacity_ = capacity;
}

}  // namespace semicsv
