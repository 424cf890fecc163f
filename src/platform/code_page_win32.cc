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
  // them is held a piece at a time. A piece must end between characters: in a double-byte code
  // page (Shift-JIS, GBK, Big5, Korean) a lead byte is 0x81 or above and a trail byte 0x40 or
  // above, so a character begins behind any byte below 0x40 (a line end, CR alone too, a
  // separator, a digit). From the last such byte the lead bytes are walked up to the piece's
  // end, which also serves a piece that holds no such byte at all.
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
      const auto* bytes = reinterpret_cast<const unsigned char*>(data + at);
      size_t start = piece;  // behind the last byte below 0x40, or the piece's start
      while (start > 0 && bytes[start - 1] >= 0x40) --start;
      size_t end = start;
      while (end < piece) {
        const size_t length = IsDBCSLeadByteEx(code_page, bytes[end]) ? 2 : 1;
        if (end + length > piece) break;
        end += length;
      }
      piece = end;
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
