#include "sheet/fields.h"

#include "sheet/dates.h"
#include "sheet/numbers.h"

namespace semicsv {
namespace sheet {

SheetField Rewrite(std::string_view field, char decimal_mark, std::string* out) {
  if (field.size() > kLongestValue) return SheetField::kText;
  const size_t size = out->size();
  if (IsEnglishNumber(field)) {
    WriteNumber(field, decimal_mark, out);
    if (std::string_view(*out).substr(size) != field) return SheetField::kNumber;
    out->resize(size);
  } else if (ConvertDate(field, decimal_mark, out)) {
    if (std::string_view(*out).substr(size) != field) return SheetField::kDate;
    out->resize(size);
  }
  return SheetField::kText;
}

namespace {

size_t DigitsFrom(std::string_view s, size_t i) {
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

// "1 1/2", as Calc reads a whole number and a fraction.
bool IsMixedFraction(std::string_view s) {
  size_t i = DigitsFrom(s, 0);
  if (i == 0 || i >= s.size() || !IsBlank(s[i])) return false;
  while (i < s.size() && IsBlank(s[i])) ++i;
  const size_t numerator = i;
  i = DigitsFrom(s, i);
  if (i == numerator || i >= s.size() || s[i] != '/') return false;
  const size_t denominator = ++i;
  i = DigitsFrom(s, i);
  if (i == denominator) return false;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i == s.size();
}

// "2024-01-15" or "2024-1-5", alone or with a time behind "T" or a blank, as Calc reads an ISO
// date.
bool IsIsoDate(std::string_view s) {
  size_t i = DigitsFrom(s, 0);
  if (i != 4 || i >= s.size() || s[i] != '-') return false;
  for (int part = 0; part < 2; ++part) {
    const size_t begin = ++i;
    i = DigitsFrom(s, i);
    if (i == begin || i - begin > 2) return false;
    if (part == 0 && (i >= s.size() || s[i] != '-')) return false;
  }
  if (i == s.size()) return true;
  if (s[i] != 'T' && !IsBlank(s[i])) return false;
  std::string time;
  return ConvertDate(s.substr(i + 1), '.', &time);
}

// Whether text that begins with a sign is a value as an English reading takes it, the sign and
// blanks after it included: "- 5", "-1 1/2", "+2024-01-15", "-1:30" and "-10:30 PM" are, and
// Calc reads them so; "-1/15/2024", "-(5)" and "- -5" are text there.
bool IsSignedValue(std::string_view text) {
  if (text.empty() || (text[0] != '-' && text[0] != '+')) return false;
  size_t i = 1;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const std::string_view rest = text.substr(i);
  if (rest.empty() || !(IsDigit(rest[0]) || rest[0] == '.' || rest[0] == '$')) return false;
  if (IsIsoDate(rest) || IsMixedFraction(rest)) return true;
  // A number, but a sign of its own behind the first ("+5-", "- -5") or parentheses make text.
  bool own_sign = false;
  for (size_t k = 0; k < rest.size(); ++k) {
    const char c = rest[k];
    own_sign |= c == '(' || c == ')' ||
                ((c == '-' || c == '+') && !(k > 0 && (rest[k - 1] == 'e' || rest[k - 1] == 'E')));
  }
  if (!own_sign && IsEnglishNumber(rest)) return true;
  // A time, with or without AM or PM; a date of "/" is text behind a sign.
  std::string time;
  return rest.find('/') == std::string_view::npos && IsDigit(rest[0]) &&
         ConvertDate(rest, '.', &time);
}

}  // namespace
}  // namespace sheet

using sheet::ConvertDate;
using sheet::IsEnglishNumber;
using sheet::IsFormulaLead;
using sheet::IsSignedValue;
using sheet::MayBeNumberOrDate;
using sheet::Rewrite;

bool RunsAsFormula(std::string_view text) {
  // One byte alone ("-" for nothing, "=") has nothing to run.
  if (text.size() < 2 || !IsFormulaLead(text[0])) return false;
  // A value that begins with a sign stays a value: its digits and separators can call nothing.
  if (IsEnglishNumber(text) || IsSignedValue(text)) return false;
  std::string date;
  return !ConvertDate(text, '.', &date);
}

SheetField ConvertSheetField(std::string_view field, char decimal_mark, std::string* out) {
  if (MayBeNumberOrDate(field)) {
    const SheetField kind = Rewrite(field, decimal_mark, out);
    if (kind != SheetField::kText) return kind;
  }
  if (RunsAsFormula(field)) {
    *out += kFormulaGuard;
    *out += field;
    return SheetField::kFormulaText;
  }
  *out += field;
  return SheetField::kText;
}

}  // namespace semicsv
