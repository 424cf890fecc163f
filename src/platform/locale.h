// What the drop program needs of the user's locale: the decimal mark that their spreadsheet
// reads numbers with.
#ifndef SEMICSV_PLATFORM_LOCALE_H_
#define SEMICSV_PLATFORM_LOCALE_H_

#include <string_view>

namespace semicsv {

/// The decimal mark of the user's locale, ',' or '.'. Windows: the user's own setting. POSIX:
/// the locale of numbers that LC_ALL, LC_NUMERIC or LANG names, the first of them that is set;
/// in the C or POSIX locale, or none, ',' (the mark of the spreadsheets that take ";" as their
/// list separator). A mark that is neither counts as ','.
char UserDecimalMark();

#if !defined(_WIN32)
/// The decimal mark of a POSIX locale's name ("de_CH.UTF-8@euro") by its language and
/// territory alone, for a locale that the system cannot load (not generated, or a program
/// linked statically against another C library's locale files).
char DecimalMarkByLocaleName(std::string_view name);
#endif

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_LOCALE_H_
