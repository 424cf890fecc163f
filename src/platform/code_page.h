// Text in the system's ANSI code page, the one that Excel writes a plain CSV file in and reads
// a file without a mark in, turned into UTF-8. Windows only: only the drop program reads it.
#ifndef SEMICSV_PLATFORM_CODE_PAGE_H_
#define SEMICSV_PLATFORM_CODE_PAGE_H_

#include <cstddef>

#include "buffer/byte_buffer.h"

namespace semicsv {

/// UTF-8's number among the code pages.
inline constexpr unsigned kUtf8CodePage = 65001;

/// The system's ANSI code page (GetACP): 1252 in Western Europe, 1250 in Central Europe.
unsigned AnsiCodePage();

/// Turns data[0, size), text in `code_page`, into UTF-8 in `out`, replacing its content.
/// Returns false where the system cannot read that code page.
bool CodePageToUtf8(unsigned code_page, const char* data, size_t size, ByteBuffer* out);

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_CODE_PAGE_H_
