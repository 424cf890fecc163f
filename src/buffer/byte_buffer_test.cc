#include "buffer/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace semicsv {
namespace {

// Growing keeps every byte, across the sizes where the memory behind the buffer changes kind
// (a heap block, then a mapping of its own) and where a large one moves; and the room in front
// of the data stays usable.
TEST(ByteBufferTest, GrowingKeepsTheData) {
  ByteBuffer buffer;
  std::memcpy(buffer.data() - ByteBuffer::kFrontRoom, "\xEF\xBB\xBF", ByteBuffer::kFrontRoom);
  size_t filled = 0;
  const size_t sizes[] = {1,
                          4096,
                          (size_t{4} << 20) - ByteBuffer::kFrontRoom - 1,
                          (size_t{4} << 20) - ByteBuffer::kFrontRoom,
                          (size_t{4} << 20) + 1,
                          (size_t{6} << 20) - ByteBuffer::kFrontRoom,
                          size_t{9} << 20,
                          size_t{16} << 20};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    buffer.Reserve(size);
    ASSERT_GE(buffer.capacity(), size);
    for (size_t i = 0; i < filled; ++i) {
      ASSERT_EQ(buffer.data()[i], static_cast<char>(i * 7 + i / 4093)) << "at " << i;
    }
    EXPECT_EQ(std::memcmp(buffer.data() - ByteBuffer::kFrontRoom, "\xEF\xBB\xBF", 3), 0);
    for (size_t i = filled; i < size; ++i) buffer.data()[i] = static_cast<char>(i * 7 + i / 4093);
    filled = size;
#if defined(__linux__)
    // Large pages can only lie on 2 MiB boundaries: a large buffer begins on one, room and all.
    if (size >= (size_t{4} << 20)) {
      const auto begin = reinterpret_cast<uintptr_t>(buffer.data() - ByteBuffer::kFrontRoom);
      EXPECT_EQ(begin % (uintptr_t{2} << 20), 0u);
    }
#endif
  }
}

}  // namespace
}  // namespace semicsv
