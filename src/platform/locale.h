// What the drop program needs of the user's locale: the decimal mark that their spreadsheet
// reads numbers with, and the language they read.
#ifndef SEMICSV_PLATFORM_LOCALE_H_
#define SEMICSV_PLATFORM_LOCALE_H_

#include <string>
#include <string_view>
#include <vector>

namespace semicsv {

/// The decimal mark of the user's locale, ',' or '.'. Windows: the user's own setting. POSIX:
/// the locale of numbers that LC_ALL, LC_NUMERIC or LANG names, the first of them that is set;
/// in the C or POSIX locale, or none, ',' (the mark of the spreadsheets that take ";" as their
/// list separator). A mark that is neither counts as ','.
char UserDecimalMark();

/// The languages of the user's interface as ISO 639-1 ("de"), the one they read best first;
/// {"en"} where none is known. Windows: the user's interface language. POSIX: as messages are
/// chosen, the languages that LANGUAGE lists, where the locale that LC_ALL, LC_MESSAGES or LANG
/// names (the first of them that is set) is not C or POSIX, then that locale's.
std::vector<std::string> UserLanguages();

#if !defined(_WIN32)
/// The language part of a POSIX locale's or LANGUAGE entry's name: "de" for "de_AT.UTF-8@euro".
std::string LanguageOfLocaleName(std::string_view name);
#endif

#if !defined(_WIN32)
/// The decimal mark of a POSIX locale's name ("de_CH.UTF-8@euro") by its language and
/// territory alone, for a locale that the system cannot load (not generated, or a program
/// linked statically against another C library's locale files).
char DecimalMarkByLocaleName(std::string_view name);
#endif

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_LOCALE_H_
