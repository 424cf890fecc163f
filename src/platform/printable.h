// Text from outside (a file's name, above all) as a report may print it: what a terminal would
// obey rather than show is shown escaped.
#ifndef SEMICSV_PLATFORM_PRINTABLE_H_
#define SEMICSV_PLATFORM_PRINTABLE_H_

#include <string>
#include <string_view>

namespace semicsv {

/// `text` with every control character written out, so that it prints as one line and nothing
/// in it reaches a terminal as a command: BEL, BS, tab, LF, VT, FF, CR and ESC as \a \b \t \n
/// \v \f \r \e, the other C0 controls and DEL as \xHH, the C1 controls (U+0080 to U+009F) as
/// \u0080 to \u009f, the line and paragraph separators and the marks that turn the text's
/// direction (U+2028, U+2029, U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as
/// \u2028 and so on, and each
/// byte that is no part of well-formed UTF-8 as \xHH (an 8-bit terminal takes 0x9B for CSI).
/// Everything else, backslashes among it (Windows paths), stays.
std::string Printable(std::string_view text);

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_PRINTABLE_H_
