// UTF-16 as Windows speaks it, turned into the UTF-8 the tool works in and back, and the
// Windows rules for splitting a command line into arguments. Plain code, so that it is tested
// on every platform.
#ifndef SEMICSV_PLATFORM_WIDE_TEXT_H_
#define SEMICSV_PLATFORM_WIDE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace semicsv {

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

/// UTF-8 to UTF-16; a byte that begins no well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

/// How many bytes at the start of `text` hold the whole characters whose UTF-16 form, as
/// Utf8ToUtf16 makes it, fits in `units` code units: where to cut UTF-8 text into pieces of at
/// most that many units, and how much of it a partial write of that many units took.
size_t Utf8BytesWithinUtf16Units(std::string_view text, size_t units);

/// Splits a command line as the Microsoft C runtime does: argument 0 ends at the next blank or,
/// when it begins with a double quote, at the next one; in the others blanks separate unless
/// quoted, 2n backslashes before a double quote stand for n and 2n + 1 for n and a literal
/// quote, and two double quotes inside quotes stand for one.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_WIDE_TEXT_H_
