#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/code_page.h"

namespace semicsv {

unsigned AnsiCodePage() { return GetACP(); }

bool CodePageToUtf8(unsigned code_page, const char* data, size_t size, ByteBuffer* out) {
  // The system's conversions take an int's worth of text at a time, and the UTF-16 between
  // them is held a piece at a time: pieces end behind a line feed where one is, which never
  // stands inside a character of a double-byte code page.
  constexpr size_t kPiece = size_t{32} << 20;
  std::vector<wchar_t> wide;
  size_t written = 0;
  // Every byte gives at least one, and text in a code page is mostly ASCII: the output is
  // reserved a little past the input's size, and grown by a quarter when it must, so that a
  // large file is not copied again for every piece.
  out->Reserve(size + size / 16);
  for (size_t at = 0; at < size;) {
    size_t piece = std::min(size - at, kPiece);
    if (at + piece < size) {
      const void* line_end = nullptr;
      for (size_t back = piece; back > 0 && line_end == nullptr; --back) {
        if (data[at + back - 1] == '\n') line_end = data + at + back - 1;
      }
      if (line_end != nullptr) {
        piece = static_cast<size_t>(static_cast<const char*>(line_end) - (data + at)) + 1;
      }
    }
    const int units =
        MultiByteToWideChar(code_page, 0, data + at, static_cast<int>(piece), nullptr, 0);
    if (units <= 0) return false;
    wide.resize(static_cast<size_t>(units));
    MultiByteToWideChar(code_page, 0, data + at, static_cast<int>(piece), wide.data(), units);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    if (const size_t needed = written + static_cast<size_t>(bytes); needed > out->capacity()) {
      out->Reserve(std::max(needed, out->capacity() + out->capacity() / 4));
    }
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out->data() + written, bytes, nullptr,
                        nullptr);
    written += static_cast<size_t>(bytes);
    at += piece;
  }
  out->set_size(written);
  return true;
}

}  // namespace semicsv
