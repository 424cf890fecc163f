/*
 * Decides whether a text is a number in the English style and rewrites such a text for another
 * decimal mark. The check walks one index from left to right, each optional piece moving it on,
 * and accepts only if it ends at the text's end. The rewrite checks nothing itself, so it must be
 * given only text the check accepted.
 */
#include "sheet/numbers.h"

namespace semicsv::sheet {

bool IsEnglishNumber(std::string_view s) {
  const size_t size = s.size();
  size_t i = 0;
  while (i < size && IsBlank(s[i])) ++i;
  bool paren = false, currency = false, sign = false;
  if (i + 1 < size && s[i] == '$' && s[i + 1] == '(') {  // "$(1.50)", as "($1.50)"
    currency = true;
    ++i;
  }
  if (i < size && s[i] == '(') {
    paren = true;
    ++i;
    while (i < size && IsBlank(s[i])) ++i;  // "( 1.5 )", as English reads it
  }
  // Two rounds take a sign and a "$" in either order, at most one of each. A sign after "(" is not
  // taken, so "(-5)" is left without digits and fails.
  for (int k = 0; k < 2 && i < size; ++k) {  // "-$1.50" and "$-1.50"
    if (!sign && !paren && (s[i] == '-' || s[i] == '+')) {
      sign = true;
      ++i;
    } else if (!currency && s[i] == '$') {
      currency = true;
      ++i;
      while (i < size && IsBlank(s[i])) ++i;
    }
  }
  // The integer part: 1 to 3 digits before the first ",", exactly 3 between and after them.
  size_t digits = 0, group = 0;
  bool grouped = false;
  // "1,234" passes; "1,23" ends with a group of 2 and fails below; "1234,567" stops at its "," and
  // never reaches the end.
  for (; i < size; ++i) {
    if (IsDigit(s[i])) {
      ++digits;
      ++group;
    } else if (s[i] == ',' && group >= 1 && (grouped ? group == 3 : group <= 3)) {
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (grouped && group != 3) return false;
  if (i < size && s[i] == '.') {
    for (++i; i < size && IsDigit(s[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  bool exponent = false;
  if (i < size && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < size && (s[i] == '-' || s[i] == '+')) ++i;
    const size_t begin = i;
    while (i < size && IsDigit(s[i])) ++i;
    if (i == begin || currency) return false;
    exponent = true;
  }
  // Looks past blanks without moving i: "5 %" passes, but "5 $" fails, since "$" must follow
  // directly.
  size_t next = i;
  while (next < size && IsBlank(s[next])) ++next;
  if (!sign && !paren && next < size && s[next] == '-') {  // "5-" and "5 -" are -5
    i = next + 1;
    next = i;
    while (next < size && IsBlank(s[next])) ++next;
  }
  if (next < size && s[next] == '%' && !currency && !exponent && !paren) i = next + 1;
  if (!currency && i < size && s[i] == '$') ++i;  // "5$"
  if (paren) {
    while (i < size && IsBlank(s[i])) ++i;
    if (i >= size || s[i] != ')') return false;
    ++i;
  }
  while (i < size && IsBlank(s[i])) ++i;
  return i == size;
}

// With a decimal comma, "-$1,234.50" becomes "-1234,50". No byte grows, so the reserve suffices.
void WriteNumber(std::string_view s, char decimal_mark, std::string* out) {
  const size_t open = s.find('('), close = s.rfind(')');
  out->reserve(out->size() + s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ',') continue;
    // Blanks inside the parentheses go: "( 1.5 )" is written (1,5), which every reading takes.
    if (IsBlank(c) && open != std::string_view::npos && i > open && i < close) continue;
    if (c == '$') {
      while (i + 1 < s.size() && IsBlank(s[i + 1])) ++i;
      continue;
    }
    *out += c == '.' ? decimal_mark : c;
  }
}

}  // namespace semicsv::sheet
