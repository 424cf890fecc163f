// The one buffer that holds a file's data from the read to the write.
#ifndef SEMICSV_BUFFER_BYTE_BUFFER_H_
#define SEMICSV_BUFFER_BYTE_BUFFER_H_

#include <cstddef>

namespace semicsv {

/// A growable byte buffer with room for the byte-order mark in front of its data, so that the
/// mark can be added without moving the data. It is never zero-filled: every byte it hands out
/// is written by a read before it is looked at.
class ByteBuffer {
 public:
  static constexpr size_t kFrontRoom = 3;

  ByteBuffer();
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  /// Makes room for at least `capacity` bytes of data, keeping the data; throws
  /// std::bad_alloc when memory runs out.
  void Reserve(size_t capacity);

  /// Gives its memory back, as soon as its data is no longer needed; the buffer is then empty.
  void Clear();

  char* data() { return base_ + kFrontRoom; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void set_size(size_t size) { size_ = size; }

 private:
  char* base_ = nullptr;  // from ResizeBlock: large pages, and grown by moving them
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace semicsv

#endif  // SEMICSV_BUFFER_BYTE_BUFFER_H_
