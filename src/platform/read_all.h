// The read loop that both platforms share: fill a buffer sized from the file's reported size,
// and grow it only when the file turns out longer.
#ifndef SEMICSV_PLATFORM_READ_ALL_H_
#define SEMICSV_PLATFORM_READ_ALL_H_

#include <algorithm>
#include <cstring>
#include <functional>

#include "buffer/byte_buffer.h"
#include "platform/file.h"

namespace semicsv {

/// With `on_read`, the file is read in parts this large, so that each is still in the cache
/// when it is handed over.
inline constexpr size_t kReadPart = size_t{256} << 10;

/// `read_some(data, size)` reads at most `size` bytes and returns how many, 0 at the end of the
/// file, or a negative number on failure. Returns false on failure, with the system's error
/// still in place for the caller to report.
template <typename ReadSome>
bool ReadAll(size_t reported_size, ByteBuffer* buffer, ReadSome read_some, const OnRead& on_read) {
  buffer->Reserve(reported_size);
  size_t size = 0;
  for (;;) {
    if (size == buffer->capacity()) {
      // The reported size was reached (or there was none, as for a pipe): a small probe tells
      // whether the file goes on, so that a file read in one pass is never grown.
      char probe[64 * 1024];
      const auto n = read_some(probe, sizeof probe);
      if (n < 0) return false;
      if (n == 0) break;
      const size_t got = static_cast<size_t>(n);
      buffer->Reserve(std::max({size * 2, size + got, sizeof probe}));
      std::memcpy(buffer->data() + size, probe, got);
      size = on_read ? on_read(buffer->data() + size, got) : size + got;
      continue;
    }
    const size_t room = buffer->capacity() - size;
    const auto n = read_some(buffer->data() + size, on_read ? std::min(room, kReadPart) : room);
    if (n < 0) return false;
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    size = on_read ? on_read(buffer->data() + size, got) : size + got;
  }
  buffer->set_size(size);
  return true;
}

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_READ_ALL_H_
