// What a field is and what it becomes: a number or a date as the target reads the same value,
// text kept as it was (quoted where it must be), or text that would run as a formula, kept from
// running. The tests the record loop and the fast lane make of every field are inline here.
#ifndef SEMICSV_SHEET_FIELDS_H_
#define SEMICSV_SHEET_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sheet/sheet.h"
#include "sheet/text.h"

namespace semicsv::sheet {

// A value of more than a mebibyte is no number or date that anyone wrote: it stays as it
// stands and is never copied to be rewritten, so that a field of gigabytes is held once.
inline constexpr size_t kLongestValue = size_t{1} << 20;

// Only these make a field worth a closer look; plain text and integers pass on one scan.
inline bool MayBeNumberOrDate(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const char letter = Lower(s[first]);
  if (letter >= 'a' && letter <= 'z') return true;  // "Mar 1 2000"
  const size_t last = s.find_last_not_of(' ');
  if (last >= first + 2 && Lower(s[last]) == 'm' &&
      (Lower(s[last - 1]) == 'a' || Lower(s[last - 1]) == 'p')) {
    return true;  // "5 PM"
  }
  for (const char c : s) {
    if (c == '.' || c == '/' || c == ':' || c == '%' || c == '$' || c == '(' || c == ',' ||
        c == '-')
      return true;
  }
  return false;
}

/// The field rewritten into *out (which it appends to), or kText with *out as it was.
SheetField Rewrite(std::string_view field, char decimal_mark, std::string* out);

// The bytes that make a spreadsheet read a cell as a formula: Excel runs a cell that begins with
// "=", "+", "-" or "@" (and one that begins with a tab or CR once it drops them), Calc one that
// begins with "=" where it is set to evaluate formulas.
inline bool IsFormulaLead(char c) {
  constexpr uint64_t kLeads = uint64_t{1} << '=' | uint64_t{1} << '+' | uint64_t{1} << '-' |
                              uint64_t{1} << '\t' | uint64_t{1} << '\r';
  const auto byte = static_cast<unsigned char>(c);
  return byte < 64 ? (kLeads >> byte & 1) != 0 : byte == '@';
}

// A cell that holds ";", '"', CR or LF is written quoted; such a text is never a number or a
// date, so it needs no closer look.
inline bool NeedsQuotes(std::string_view text) {
  for (const char c : text) {
    if (c == ';' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

inline void WriteQuoted(std::string_view text, std::string* out) {
  *out += '"';
  for (const char c : text) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_FIELDS_H_
