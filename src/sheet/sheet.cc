#include "sheet/sheet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define SEMICSV_SHEET_AVX2 1
#define SEMICSV_AVX2 __attribute__((target("avx2,popcnt")))
#endif

namespace semicsv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' '; }

// Whether an English reading takes `s` as a number: blanks around it, "(" or a sign, "$",
// digits grouped by "," in threes, a "." with the fraction, an exponent, a trailing "-", "%", a
// trailing "$", ")". In such a text every "," is grouping, every "$" the currency and the "."
// the decimal point, which is what WriteNumber relies on.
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
  }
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
    if (i >= size || s[i] != ')') return false;
    ++i;
  }
  while (i < size && IsBlank(s[i])) ++i;
  return i == size;
}

// The number as the target reads the same value: its decimal mark, no grouping, and no "$",
// since "$1234,50" and "$1234.50" are text to a German or Swiss reading; everything else as it
// was, so that 12.50 becomes 12,50 and not 12,5.
void WriteNumber(std::string_view s, char decimal_mark, std::string* out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ',') continue;
    if (c == '$') {
      while (i + 1 < s.size() && IsBlank(s[i + 1])) ++i;
      continue;
    }
    *out += c == '.' ? decimal_mark : c;
  }
}

// Reads up to `most` digits (at least one) at s[*i] into *value.
bool ParseDigits(std::string_view s, size_t* i, size_t least, size_t most, int* value) {
  size_t count = 0;
  int v = 0;
  while (*i < s.size() && count < most && IsDigit(s[*i])) {
    v = v * 10 + (s[*i] - '0');
    ++*i;
    ++count;
  }
  if (count < least || (*i < s.size() && IsDigit(s[*i]))) return false;
  *value = v;
  return true;
}

// January to December by their English names, whole or as three letters, in any case.
int ParseMonthName(std::string_view s, size_t* i) {
  static constexpr std::string_view kMonths[] = {"january",   "february", "march",    "april",
                                                 "may",       "june",     "july",     "august",
                                                 "september", "october",  "november", "december"};
  size_t end = *i;
  while (end < s.size() && ((s[end] >= 'a' && s[end] <= 'z') || (s[end] >= 'A' && s[end] <= 'Z')))
    ++end;
  const size_t length = end - *i;
  if (length < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const std::string_view name = kMonths[m];
    if (length != 3 && length != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < length && same; ++k) same = Lower(s[*i + k]) == name[k];
    if (same) {
      *i = end;
      return m + 1;
    }
  }
  return 0;
}

bool ValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

struct Time {
  int hour = 0, minute = 0, second = 0;
  std::string_view fraction;  // the digits after the seconds' "."
};

// H:MM, H:MM:SS or H:MM:SS.f, and " AM" or " PM" after any of them; M:SS.f; without AM or
// PM, hours past 23 too, which English reads as a duration ("25:30:00.5").
bool ParseTime(std::string_view s, size_t* i, Time* t) {
  if (!ParseDigits(s, i, 1, 5, &t->hour)) return false;
  if (*i >= s.size() || s[*i] != ':') return false;
  ++*i;
  if (!ParseDigits(s, i, 1, 2, &t->minute) || t->minute > 59) return false;
  bool seconds = false;
  if (*i < s.size() && s[*i] == ':') {
    ++*i;
    if (!ParseDigits(s, i, 1, 2, &t->second) || t->second > 59) return false;
    seconds = true;
  }
  if (*i < s.size() && s[*i] == '.') {
    const size_t begin = ++*i;
    while (*i < s.size() && IsDigit(s[*i])) ++*i;
    t->fraction = s.substr(begin, *i - begin);
    // "30:15.5" is 00:30:15.5, and "60:00.5" 01:00:00.5; but "10:30." is 10:30:00.
    if (!seconds && !t->fraction.empty()) {
      t->second = t->minute;
      t->minute = t->hour % 60;
      t->hour /= 60;
    }
  }
  // "10:30 PM" and "10:30PM"; the hour 0 is also 12.
  const size_t m = *i < s.size() && s[*i] == ' ' ? *i + 1 : *i;
  if (m + 2 == s.size() && Lower(s[m + 1]) == 'm' && (Lower(s[m]) == 'a' || Lower(s[m]) == 'p')) {
    if (t->hour > 12) return false;
    t->hour = t->hour % 12 + (Lower(s[m]) == 'p' ? 12 : 0);
    *i = m + 2;
  }
  return true;
}

// Days since 1970-01-01 and back, in the proleptic Gregorian calendar, so that "1/1/2024 25:00"
// can become the next day at 01:00, as English reads it.
int64_t DaysFromCivil(int year, int month, int day) {
  const int64_t y = year - (month <= 2);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2));
}

void WriteTwo(int value, std::string* out) {
  *out += static_cast<char>('0' + value / 10);
  *out += static_cast<char>('0' + value % 10);
}

void WriteTime(const Time& t, char decimal_mark, std::string* out) {
  if (t.hour < 100) {
    WriteTwo(t.hour, out);
  } else {
    *out += std::to_string(t.hour);
  }
  *out += ':';
  WriteTwo(t.minute, out);
  *out += ':';
  WriteTwo(t.second, out);
  if (!t.fraction.empty()) {
    *out += decimal_mark;
    *out += t.fraction;
  }
}

// Four digits, or one or two that name a year from 1930 to 2029, as the spreadsheet's default
// century does ("1-mar-1" is 2001).
bool ParseYear(std::string_view s, size_t* i, int* year) {
  const size_t begin = *i;
  if (!ParseDigits(s, i, 1, 4, year) || *i - begin == 3) return false;
  if (*i - begin <= 2) *year += *year < 30 ? 2000 : 1900;
  return true;
}

// A date an English reading takes as one: M/D/YYYY or M/D/YY, "Mar 1 2000", "Mar 1, 2000",
// "March 1 2000", "1-Mar-2000"; each perhaps followed by a time.
bool ParseEnglishDate(std::string_view s, size_t* i, int* year, int* month, int* day) {
  if (*i < s.size() && IsDigit(s[*i])) {
    if (!ParseDigits(s, i, 1, 2, month)) return false;
    if (*i < s.size() && s[*i] == '/') {
      ++*i;
      if (!ParseDigits(s, i, 1, 2, day) || *i >= s.size() || s[*i] != '/') return false;
      ++*i;
      return ParseYear(s, i, year);
    }
    if (*i < s.size() && s[*i] == '-') {  // 1-Mar-2000: the digits were the day
      *day = *month;
      ++*i;
      *month = ParseMonthName(s, i);
      if (*month == 0 || *i >= s.size() || s[*i] != '-') return false;
      ++*i;
      return ParseYear(s, i, year);
    }
    return false;
  }
  *month = ParseMonthName(s, i);
  if (*month == 0 || *i >= s.size() || s[*i] != ' ') return false;
  ++*i;
  if (!ParseDigits(s, i, 1, 2, day)) return false;
  if (*i < s.size() && s[*i] == ',') ++*i;
  if (*i >= s.size() || s[*i] != ' ') return false;
  ++*i;
  return ParseYear(s, i, year);
}

// Blanks around a date or time stay around it.
bool ConvertDate(std::string_view field, char decimal_mark, std::string* out) {
  const size_t begin = field.find_first_not_of(' ');
  if (begin == std::string_view::npos) return false;
  const size_t end = field.find_last_not_of(' ') + 1;
  const std::string_view s = field.substr(begin, end - begin);
  size_t i = 0;
  Time t;
  bool timed = ParseTime(s, &i, &t) && i == s.size();
  int year = 0, month = 0, day = 0;
  const bool dated = !timed && (i = 0, ParseEnglishDate(s, &i, &year, &month, &day));
  if (!timed && !dated) return false;
  if (dated) {
    if (!ValidDate(year, month, day)) return false;
    if (i < s.size()) {  // "1/15/2024 10:30 AM", with one blank or more between
      if (s[i] != ' ') return false;
      while (i < s.size() && s[i] == ' ') ++i;
      if (!ParseTime(s, &i, &t) || i != s.size()) return false;
      timed = true;
      if (t.hour > 23) {
        CivilFromDays(DaysFromCivil(year, month, day) + t.hour / 24, &year, &month, &day);
        t.hour %= 24;
        if (year > 9999) return false;
      }
    }
  }
  *out += field.substr(0, begin);
  if (dated) {
    *out += static_cast<char>('0' + year / 1000);
    *out += static_cast<char>('0' + year / 100 % 10);
    WriteTwo(year % 100, out);
    *out += '-';
    WriteTwo(month, out);
    *out += '-';
    WriteTwo(day, out);
    if (timed) *out += ' ';
  }
  if (timed) WriteTime(t, decimal_mark, out);
  *out += field.substr(end);
  return true;
}

// Only these make a field worth a closer look; plain text and integers pass on one scan.
bool MayBeNumberOrDate(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const char letter = Lower(s[first]);
  if (letter >= 'a' && letter <= 'z') return true;  // "Mar 1 2000"
  for (const char c : s) {
    if (c == '.' || c == '/' || c == ':' || c == '%' || c == '$' || c == '(' || c == ',' ||
        c == '-')
      return true;
  }
  return false;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

namespace {

// The field rewritten into *out (which it appends to), or kText with *out as it was.
SheetField Rewrite(std::string_view field, char decimal_mark, std::string* out) {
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

}  // namespace

namespace {

// The bytes that make a spreadsheet read a cell as a formula: Excel runs a cell that begins with
// "=", "+", "-" or "@" (and one that begins with a tab or CR once it drops them), Calc one that
// begins with "=" where it is set to evaluate formulas.
bool IsFormulaLead(char c) {
  constexpr uint64_t kLeads = uint64_t{1} << '=' | uint64_t{1} << '+' | uint64_t{1} << '-' |
                              uint64_t{1} << '\t' | uint64_t{1} << '\r';
  const auto byte = static_cast<unsigned char>(c);
  return byte < 64 ? (kLeads >> byte & 1) != 0 : byte == '@';
}

}  // namespace

bool RunsAsFormula(std::string_view text) {
  // One byte alone ("-" for nothing, "=") has nothing to run.
  if (text.size() < 2 || !IsFormulaLead(text[0])) return false;
  // A signed time ("-1:30", which Calc reads as a negative duration) is a value too; its
  // digits and separators can call nothing.
  std::string date;
  const bool signed_value = (text[0] == '-' || text[0] == '+') && ConvertDate(text.substr(1), '.', &date);
  return !signed_value && !IsEnglishNumber(text) && !ConvertDate(text, '.', &date);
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

namespace {

// What a byte of an unquoted field says about it, found on the scan for the field's end.
enum ByteClass : uint8_t {
  kEndsField = 1,    // the delimiter, CR, LF
  kNeedsQuotes = 2,  // ";" or '"': the field is written quoted
  kMayRewrite = 4,   // a byte that a number, a date or a time may hold beyond digits and blanks
};

// The reading of one record, as Calc reads it. Fields and their line end are found at once.
class Reader {
 public:
  Reader(std::string_view in, char delimiter) : in_(in), delimiter_(delimiter) {
    for (const char c : {'.', '/', ':', '%', '$', '(', ',', '-'}) Mark(c, kMayRewrite);
    for (const char c : {';', '"'}) Mark(c, kNeedsQuotes);
    // Letters may begin a month's name; the scan only says whether one is there.
    for (char c = 'a'; c <= 'z'; ++c) Mark(c, kLetter);
    for (char c = 'A'; c <= 'Z'; ++c) Mark(c, kLetter);
    for (char c = '0'; c <= '9'; ++c) Mark(c, kDigit);
    for (const char c : {delimiter, '\r', '\n'}) {
      classes_[static_cast<unsigned char>(c)] = kEndsField;
    }
  }

  bool AtEnd() const { return pos_ >= in_.size(); }
  void Skip(size_t n) { pos_ = n; }
  size_t pos() const { return pos_; }
  /// The classes of the bytes of the last unquoted field, or of none after a quoted one.
  uint8_t classes() const { return seen_; }
  /// Whether the last field was read from quotes (its text is then not the input's bytes).
  bool quoted() const { return quoted_; }
  /// For a quoted field that Calc reads as counting quotes does (doubled quotes inside, the
  /// closing one at the field's end): its bytes from the opening quote to the closing one,
  /// which are what writing its text quoted gives; empty for any other field.
  std::string_view raw() const { return raw_; }
  /// Whether that field's text holds a quote, so that raw() is all there is of it: its text
  /// is not read out, as a field of gigabytes would then be held twice.
  bool raw_holds_quotes() const { return raw_holds_quotes_; }

  static constexpr uint8_t kLetter = 8;
  static constexpr uint8_t kDigit = 16;

  // Reads the next field's text into *text; returns false after the record's last field, with
  // the record's line end (empty at the end of the input) in *line_end.
  // Reads the next field's text into *text, which points into the input or, for a quoted
  // field, into *scratch; returns false after the record's last field, with the record's line
  // end (empty at the end of the input) in *line_end.
  bool NextField(std::string_view* text, std::string* scratch, bool* last,
                 std::string_view* line_end) {
    size_t start = pos_;
    size_t quote = pos_;
    // A quote after blanks still opens a quoted field, and the blanks are not part of the cell
    // even where the field turns out not to be a quoted one.
    while (quote < in_.size() && in_[quote] == ' ') ++quote;
    raw_ = {};
    raw_holds_quotes_ = false;
    if (quote < in_.size() && in_[quote] == '"') {
      size_t close = 0;
      bool doubled = false;
      if (QuotedAsCounted(quote, &close, &doubled)) {
        raw_ = in_.substr(quote, close + 1 - quote);
        raw_holds_quotes_ = doubled;
        *text = raw_holds_quotes_ ? std::string_view() : raw_.substr(1, raw_.size() - 2);
        quoted_ = true;
        pos_ = close + 1;
        return EndField(last, line_end);
      }
      scratch->clear();
      if (ReadQuoted(quote, scratch)) {
        *text = *scratch;
        quoted_ = true;
        return EndField(last, line_end);
      }
      start = quote;
      // After such a field, Calc lets no later field of its line run on to the next line.
      if (single_line_until_ <= quote) {
        single_line_until_ = quote;
        while (single_line_until_ < in_.size() && !IsLineEnd(in_[single_line_until_])) {
          ++single_line_until_;
        }
      }
    }
    pos_ = start;
    uint8_t seen = 0;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(in_.data());
    for (const size_t size = in_.size(); pos_ < size; ++pos_) {
      const uint8_t c = classes_[bytes[pos_]];
      if ((c & kEndsField) != 0) break;
      seen |= c;
    }
    seen_ = seen;
    quoted_ = false;
    *text = in_.substr(start, pos_ - start);
    return EndField(last, line_end);
  }

 private:
  void Mark(char c, uint8_t cls) { classes_[static_cast<unsigned char>(c)] |= cls; }

  bool IsFieldEnd(size_t i) const {
    return i >= in_.size() || in_[i] == delimiter_ || in_[i] == '\n' || in_[i] == '\r';
  }

  size_t AfterBlanks(size_t i) const {
    while (i < in_.size() && in_[i] == ' ') ++i;
    return i;
  }

  // Whether a quote that closes a field, or a doubled one, comes later on the line that holds
  // in_[i]: Calc keeps a lone quote as data then ('"a"b""c' + CR + 'd",' is one cell). What a
  // scan found is kept, so that a line full of lone quotes is scanned once, not once for each.
  bool ClosingQuoteOnLine(size_t i) {
    if (closing_quote_ != kNone && closing_quote_ >= i) return true;
    if (no_closing_from_ <= i && i < no_closing_to_) return false;
    const size_t from = i;
    for (; i < in_.size() && !IsLineEnd(in_[i]); ++i) {
      if (in_[i] != '"') continue;
      if ((i + 1 < in_.size() && in_[i + 1] == '"') || IsFieldEnd(AfterBlanks(i + 1))) {
        closing_quote_ = i;
        return true;
      }
    }
    no_closing_from_ = from;
    no_closing_to_ = i;
    return false;
  }

  // Whether the quoted field whose quote is at in_[quote] is one that Calc reads as counting
  // quotes does: only doubled quotes inside, the closing one right at the field's end, no line
  // end where the line may not run on. *close is then the closing quote, and *doubled whether
  // a doubled quote is inside. The field is found by memchr, at memory speed, and without a
  // copy of its text; any other shape is left to ReadQuoted.
  bool QuotedAsCounted(size_t quote, size_t* close, bool* doubled) const {
    const bool may_span_lines = quote >= single_line_until_;
    const char* const data = in_.data();
    for (size_t i = quote + 1;;) {
      const void* found = std::memchr(data + i, '"', in_.size() - i);
      if (found == nullptr) return false;
      const size_t at = static_cast<size_t>(static_cast<const char*>(found) - data);
      if (!may_span_lines && (std::memchr(data + i, '\n', at - i) != nullptr ||
                              std::memchr(data + i, '\r', at - i) != nullptr)) {
        return false;
      }
      if (at + 1 < in_.size() && in_[at + 1] == '"') {
        *doubled = true;
        i = at + 2;
        continue;
      }
      if (!IsFieldEnd(at + 1)) return false;
      *close = at;
      return true;
    }
  }

  // The quoted field whose quote is at in_[quote]; false where Calc takes the field as plain
  // text, quotes and all.
  bool ReadQuoted(size_t quote, std::string* text) {
    size_t i = quote + 1;
    // Where line ends are data in this field, the text runs on to the next quote in one piece.
    const bool may_span_lines = quote >= single_line_until_;
    while (i < in_.size()) {
      if (may_span_lines && in_[i] != '"') {
        const void* found = std::memchr(in_.data() + i, '"', in_.size() - i);
        const size_t next = found == nullptr ? in_.size()
                                             : static_cast<size_t>(static_cast<const char*>(found) -
                                                                   in_.data());
        text->append(in_.data() + i, next - i);
        i = next;
        continue;
      }
      const char c = in_[i];
      if (c != '"') {
        if (IsLineEnd(c) && quote < single_line_until_) return false;
        *text += c;
        ++i;
        continue;
      }
      if (i + 1 < in_.size() && in_[i + 1] == '"') {
        *text += '"';
        i += 2;
        continue;
      }
      if (IsFieldEnd(i + 1)) {
        pos_ = i + 1;
        return true;
      }
      // Blanks after the closing quote stay in the cell.
      const size_t blanks = AfterBlanks(i + 1);
      if (IsFieldEnd(blanks)) {
        text->append(in_.substr(i + 1, blanks - i - 1));
        pos_ = blanks;
        return true;
      }
      // A lone quote is data while the field still closes on this line; otherwise the field
      // was never a quoted one.
      if (!ClosingQuoteOnLine(i + 1)) return false;
      *text += '"';
      ++i;
    }
    return false;  // still open at the end of the input
  }

  bool EndField(bool* last, std::string_view* line_end) {
    if (pos_ < in_.size() && in_[pos_] == delimiter_) {
      ++pos_;
      *last = false;
      return true;
    }
    *last = true;
    const size_t begin = pos_;
    // CR LF is one line end, and so is LF CR, as Calc reads them; so are CR and LF alone.
    if (pos_ < in_.size()) {
      const char first = in_[pos_++];
      if (pos_ < in_.size() && IsLineEnd(in_[pos_]) && in_[pos_] != first) ++pos_;
    }
    *line_end = in_.substr(begin, pos_ - begin);
    return true;
  }

  static constexpr size_t kNone = std::string_view::npos;
  std::string_view in_;
  char delimiter_;
  size_t pos_ = 0;
  size_t closing_quote_ = kNone;
  size_t no_closing_from_ = kNone, no_closing_to_ = 0;
  size_t single_line_until_ = 0;  // the end of the last line where a quoted field fell back
  uint8_t classes_[256] = {};
  uint8_t seen_ = 0;
  bool quoted_ = false;
  std::string_view raw_;
  bool raw_holds_quotes_ = false;
};

// A cell that holds ";", '"', CR or LF is written quoted; such a text is never a number or a
// date, so it needs no closer look.
bool NeedsQuotes(std::string_view text) {
  for (const char c : text) {
    if (c == ';' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void WriteQuoted(std::string_view text, std::string* out) {
  *out += '"';
  for (const char c : text) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

// Where `text` is a plain decimal number ("-12.50", "3.", ".5": an optional "-", digits with one
// "." among them), the offset of its "."; npos otherwise. Every such text is an English number
// whose only change is its mark, which spares it the full reading.
size_t PlainDecimalPoint(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t dot = std::string_view::npos;
  bool digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digit = true;
    } else if (c == '.' && dot == std::string_view::npos) {
      dot = i;
    } else {
      return std::string_view::npos;
    }
  }
  return digit ? dot : std::string_view::npos;
}

// The output appended to a string.
class StringSink {
 public:
  static constexpr bool kInPlace = false;
  explicit StringSink(std::string* out) : out_(out) {}
  void Limit(size_t) {}
  void Put(std::string_view bytes) { out_->append(bytes.data(), bytes.size()); }
  void PutInput(std::string_view bytes, size_t) { Put(bytes); }

 private:
  std::string* const out_;
};

// The output written over the input it comes from, from the room in front of it on (3 bytes
// for the mark at the start of the input, none for a later part), never past what has been
// read, nor past the start of a field whose bytes are still to be moved: a field's text is
// moved down, and lies at or behind the end of what was written before
// it. Output that runs ahead of the reading (a date that grows, quotes added) waits in a queue,
// in order, and moves in as the reading goes on, so that it costs memory only for as long as
// the result is ahead of the input.
class InPlaceSink {
 public:
  static constexpr bool kInPlace = true;
  InPlaceSink(char* data, size_t front, std::string* queue)
      : begin_(data - front), queue_(queue), front_(front), limit_(front) {
    queue_->clear();
  }

  /// Everything before data[end] has been read.
  void Limit(size_t end) {
    limit_ = end + front_;
    if (head_ < queue_->size()) Drain();
  }

  void Put(std::string_view bytes) { PutBelow(bytes, limit_); }

  /// Whether nothing waits, so that what follows may be moved as it stands.
  bool Caught() const { return head_ == queue_->size(); }
  /// The input up to data[read] was converted into data[from, to), where it began: the piece is
  /// moved down to where the result stands (which is at or before it, since nothing waits).
  void Take(const char* data, size_t from, size_t to, size_t read) {
    if (written_ != from + front_) std::memmove(begin_ + written_, data + from, to - from);
    written_ += to - from;
    limit_ = read + front_;
  }

  /// `bytes` lie in the input, at or after the end of what was written, and before data[end],
  /// to which everything has been read.
  void PutInput(std::string_view bytes, size_t end) { PutBelow(bytes, end + front_); }

  /// The bytes written in place from data - front on; the rest of the output is left in the
  /// queue.
  size_t Finish() {
    queue_->erase(0, head_);
    head_ = 0;
    return written_;
  }

 private:
  void PutBelow(std::string_view bytes, size_t limit) {
    if (head_ == queue_->size() && written_ + bytes.size() <= limit) {
      std::memmove(begin_ + written_, bytes.data(), bytes.size());
      written_ += bytes.size();
    } else {
      queue_->append(bytes.data(), bytes.size());
    }
  }

  void Drain() {
    const size_t n = std::min(queue_->size() - head_, limit_ - written_);
    std::memcpy(begin_ + written_, queue_->data() + head_, n);
    written_ += n;
    head_ += n;
    if (head_ == queue_->size()) {
      queue_->clear();
      head_ = 0;
    } else if (head_ >= (size_t{1} << 16) && head_ >= queue_->size() / 2) {
      queue_->erase(0, head_);
      head_ = 0;
    }
  }

  char* const begin_;
  std::string* const queue_;
  const size_t front_;
  size_t head_ = 0;     // the queue's first byte not yet written
  size_t written_ = 0;  // bytes written from begin_ on
  size_t limit_;        // the bytes from begin_ on that may be written
};

// 64 bytes of the input by what the fast lane asks of each: one bit for each byte, the lowest
// for the first. The masks of numbers come first; those of text only where a block holds
// other bytes, so that a block of numbers costs no look for letters and quotes.
struct BlockMasks {
  uint64_t ends;    // the delimiter, CR, LF
  uint64_t cr, lf;
  uint64_t digits;  // 0 to 9
  uint64_t dots;    // "."
  uint64_t minus;   // "-"
  bool text = false;  // whether the three below were found
  uint64_t look;    // a byte that makes a field more than text or an integer, quotes included
  uint64_t letters;
  uint64_t quotes;
};

#if defined(__SSE2__)
uint64_t Bits(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(a))) |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(b))) << 16 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(c))) << 32 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(d))) << 48;
}

// The bytes from lo to lo + n - 1, as ranges of signed bytes: c - lo < n unsigned, with the
// sign flipped.
__m128i InRange(__m128i v, char lo, int n) {
  const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo + 128)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + n)));
}

template <class F>
uint64_t EachOf(const char* p, F f) {
  const auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); };
  return Bits(f(at(0)), f(at(1)), f(at(2)), f(at(3)));
}
#endif

// The masks with SSE2, part of every x86-64 processor, or byte by byte elsewhere.
struct PortableMasks {
  static BlockMasks Numbers(const char* p, char delimiter) {
    BlockMasks m{};
#if defined(__SSE2__)
    const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    m.cr = EachOf(p, [&](__m128i v) { return eq(v, '\r'); });
    m.lf = EachOf(p, [&](__m128i v) { return eq(v, '\n'); });
    m.ends = m.cr | m.lf | EachOf(p, [&](__m128i v) { return eq(v, delimiter); });
    m.dots = EachOf(p, [&](__m128i v) { return eq(v, '.'); });
    m.minus = EachOf(p, [&](__m128i v) { return eq(v, '-'); });
    m.digits = EachOf(p, [&](__m128i v) { return InRange(v, '0', 10); });
#else
    for (int i = 0; i < 64; ++i) {
      const char c = p[i];
      const uint64_t bit = uint64_t{1} << i;
      if (c == delimiter || c == '\r' || c == '\n') m.ends |= bit;
      if (c == '\r') m.cr |= bit;
      if (c == '\n') m.lf |= bit;
      if (c == '.') m.dots |= bit;
      if (c == '-') m.minus |= bit;
      if (IsDigit(c)) m.digits |= bit;
    }
#endif
    // The delimiter is no byte of a field, whatever else it is.
    m.dots &= ~m.ends;
    m.minus &= ~m.ends;
    return m;
  }

  static void AddText(const char* p, BlockMasks* m) {
    m->text = true;
#if defined(__SSE2__)
    const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    m->quotes = EachOf(p, [&](__m128i v) { return eq(v, '"'); });
    m->look = m->quotes | EachOf(p, [&](__m128i v) {
                __m128i x = _mm_or_si128(eq(v, '/'), eq(v, ':'));
                x = _mm_or_si128(x, _mm_or_si128(eq(v, '%'), eq(v, '$')));
                x = _mm_or_si128(x, _mm_or_si128(eq(v, '('), eq(v, ',')));
                return _mm_or_si128(x, eq(v, ';'));
              });
    m->letters = EachOf(p, [&](__m128i v) { return _mm_or_si128(InRange(v, 'a', 26), InRange(v, 'A', 26)); });
#else
    m->look = m->letters = m->quotes = 0;
    for (int i = 0; i < 64; ++i) {
      const char c = p[i];
      const uint64_t bit = uint64_t{1} << i;
      if (c == '/' || c == ':' || c == '%' || c == '$' || c == '(' || c == ',' || c == '"' ||
          c == ';') {
        m->look |= bit;
      }
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) m->letters |= bit;
      if (c == '"') m->quotes |= bit;
    }
#endif
    m->look &= ~m->ends;
  }

  // The quotes, and the delimiters and line ends.
  static void Quotes(const char* p, char delimiter, uint64_t* quotes, uint64_t* ends) {
#if defined(__SSE2__)
    const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    *quotes = EachOf(p, [&](__m128i v) { return eq(v, '"'); });
    *ends = EachOf(p, [&](__m128i v) {
      return _mm_or_si128(_mm_or_si128(eq(v, '\r'), eq(v, '\n')), eq(v, delimiter));
    });
#else
    *quotes = *ends = 0;
    for (int i = 0; i < 64; ++i) {
      const char c = p[i];
      if (c == '"') *quotes |= uint64_t{1} << i;
      if (c == delimiter || c == '\r' || c == '\n') *ends |= uint64_t{1} << i;
    }
#endif
  }
};

#if defined(SEMICSV_SHEET_AVX2)
// The same masks 32 bytes at a time, for the processors that have AVX2.
struct Avx2Masks {
  SEMICSV_AVX2 static uint64_t Join(__m256i low, __m256i high) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }

  SEMICSV_AVX2 static __m256i Load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }

  SEMICSV_AVX2 static __m256i Eq(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
  }

  SEMICSV_AVX2 static __m256i InRange(__m256i v, char lo, int n) {
    const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo + 128)));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + n)), shifted);
  }

  SEMICSV_AVX2 static __m256i Look(__m256i v) {
    __m256i x = _mm256_or_si256(Eq(v, '/'), Eq(v, ':'));
    x = _mm256_or_si256(x, _mm256_or_si256(Eq(v, '%'), Eq(v, '$')));
    x = _mm256_or_si256(x, _mm256_or_si256(Eq(v, '('), Eq(v, ',')));
    return _mm256_or_si256(x, Eq(v, ';'));  // the quotes are found on their own
  }

  SEMICSV_AVX2 static __m256i Letter(__m256i v) {
    return _mm256_or_si256(InRange(v, 'a', 26), InRange(v, 'A', 26));
  }

  SEMICSV_AVX2 static BlockMasks Numbers(const char* p, char delimiter) {
    const __m256i a = Load(p), b = Load(p + 32);
    BlockMasks m{};
    m.cr = Join(Eq(a, '\r'), Eq(b, '\r'));
    m.lf = Join(Eq(a, '\n'), Eq(b, '\n'));
    m.ends = m.cr | m.lf | Join(Eq(a, delimiter), Eq(b, delimiter));
    m.dots = Join(Eq(a, '.'), Eq(b, '.')) & ~m.ends;
    m.minus = Join(Eq(a, '-'), Eq(b, '-')) & ~m.ends;
    m.digits = Join(InRange(a, '0', 10), InRange(b, '0', 10));
    return m;
  }

  SEMICSV_AVX2 static void AddText(const char* p, BlockMasks* m) {
    const __m256i a = Load(p), b = Load(p + 32);
    m->text = true;
    m->quotes = Join(Eq(a, '"'), Eq(b, '"'));
    m->look = (m->quotes | Join(Look(a), Look(b))) & ~m->ends;
    m->letters = Join(Letter(a), Letter(b));
  }

  SEMICSV_AVX2 static void Quotes(const char* p, char delimiter, uint64_t* quotes,
                                  uint64_t* ends) {
    const __m256i a = Load(p), b = Load(p + 32);
    *quotes = Join(Eq(a, '"'), Eq(b, '"'));
    *ends = Join(End(a, delimiter), End(b, delimiter));
  }

  SEMICSV_AVX2 static __m256i End(__m256i v, char delimiter) {
    return _mm256_or_si256(_mm256_or_si256(Eq(v, '\r'), Eq(v, '\n')), Eq(v, delimiter));
  }
};
#endif

// For x != 0. (GCC and Clang, the compilers of every build, make one instruction of each.)
int LowestOne(uint64_t x) { return __builtin_ctzll(x); }
int HighestOne(uint64_t x) { return 63 - __builtin_clzll(x); }

// The bits below `n` (0 to 64).
uint64_t Below(int n) { return n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// Whether the text of a quoted field is an amount of the most common shape: digits grouped by
// "," in threes, with a fraction or without. The English reading takes it as a number, and the
// target's reading of it is the text without its grouping and with its mark, which the lane
// writes without the full rewrite's look at every other shape.
bool IsGroupedNumber(std::string_view s) {
  const size_t size = s.size();
  size_t i = 0;
  while (i < size && i < 3 && IsDigit(s[i])) ++i;
  if (i == 0) return false;
  bool grouped = false;
  while (i + 4 <= size && s[i] == ',' && IsDigit(s[i + 1]) && IsDigit(s[i + 2]) &&
         IsDigit(s[i + 3])) {
    i += 4;
    grouped = true;
  }
  if (!grouped) return false;
  if (i < size && s[i] == '.') {
    const size_t point = i++;
    while (i < size && IsDigit(s[i])) ++i;
    if (i == point + 1) return false;
  }
  return i == size;
}

// A block of numbers, or of text without digits, is taken whole on its masks, so that the
// fields of a measurement's file cost no look of their own. The block's complete fields are
// taken where each is a plain decimal, an integer or text of neither kind, and their records
// are ended by LF or CR LF with no empty one among them; the bytes taken are returned, 0 where
// the block needs the look field by field, or -1 where the text masks would tell. The block
// begins with a field.
int WholeBlock(char* p, const BlockMasks& m, char decimal_mark, uint64_t* fields,
               char* last_end, SheetCounts* counts) {
  // Line end bytes that run to the block's end may pair with the next block's first (CR LF,
  // or LF CR) in another way than among themselves: they are left to the next block, and the
  // field before them with them.
  const uint64_t not_breaks = ~(m.cr | m.lf);
  if (not_breaks == 0) return 0;
  const uint64_t ends = m.ends & Below(64 - __builtin_clzll(not_breaks));
  if (ends == 0) return 0;
  const int take = HighestOne(ends) + 1;
  const uint64_t in = Below(take);
  const uint64_t lf = m.lf & in, cr = m.cr & in, dots = m.dots & in, minus = m.minus & in;
  const uint64_t breaks = lf | cr;
  const uint64_t delims = ends & in & ~breaks;
  // Bytes beyond those of numbers are taken only in text without "." or "-": not quotes, ";"
  // and the bytes of dates and amounts, which want the full reading, nor a month's letters,
  // which only the field by field look tells from text.
  const uint64_t other = in & ~(ends | m.digits | dots | minus);
  if (other != 0) {
    if ((dots | minus) != 0) return 0;
    if (!m.text) return -1;
    if (((m.look | m.letters) & in) != 0) return 0;
    // A field that may run as a formula wants the full reading's guard. Such text, of no
    // letters, is rare enough to be looked for field by field.
    for (uint64_t s = (ends << 1 | 1) & in; s != 0; s &= s - 1) {
      if (IsFormulaLead(p[LowestOne(s)])) return 0;
    }
  }
  // Every CR is the first byte of CR LF, and a record is never empty (nor is the line end
  // after it read as LF CR).
  if ((cr << 1 & ~lf) != 0) return 0;
  const uint64_t line_ends = cr | (lf & ~(cr << 1));
  if ((line_ends & (m.lf << 1 | (*fields == 0 ? 1 : 0))) != 0) return 0;
  if ((dots | minus) != 0) {
    const uint64_t starts = (ends << 1 | 1) & in;
    // With a "." or "-", a field holds nothing but digits, "-" first and one "." with a
    // digit: the "." of "." or "-." would be taken as a mark. The next of the "." and the
    // ends after each "." is found by a carry through the bytes between them.
    const uint64_t marks = dots | ends;
    const uint64_t after_dot = ((dots << 1) + ~marks) & marks;
    if ((minus & ~starts) != 0 || (after_dot & dots) != 0 ||
        (dots & ends >> 1 & (starts | (minus & starts) << 1)) != 0) {
      return 0;
    }
    if (decimal_mark != '.') {
      // Counted apart from the stores, which the compiler cannot tell from the counts.
      uint64_t numbers = 0;
      for (uint64_t d = dots; d != 0; d &= d - 1) {
        p[LowestOne(d)] = decimal_mark;
        ++numbers;
      }
      counts->numbers += numbers;
    }
  }
  // Fields and records are counted on the way, in order: a population count is no
  // instruction of the plain x86-64 that the release builds for.
  uint64_t in_record = *fields, records = 0, widest = counts->widest;
  for (uint64_t e = delims | line_ends; e != 0; e &= e - 1) {
    const int at = LowestOne(e);
    ++in_record;
    if ((delims >> at & 1) != 0) {
      p[at] = ';';
      continue;
    }
    if (in_record > widest) widest = in_record;
    ++records;
    in_record = 0;
  }
  *fields = in_record;
  counts->records += records;
  counts->widest = widest;
  if (breaks != 0) *last_end = p[HighestOne(breaks)];
  return take;
}

// Where nothing of the result waits, a field that keeps its length is converted by changing
// bytes where they are, and then moved down with the rest as one piece: the delimiter becomes
// ";", a plain decimal's "." the target's mark, and text and integers stay. A quoted number or
// date, which loses its quotes, is written down behind the converted piece, and the input after
// it moves down as the lane goes; unquoted text with ";" gains its quotes there where such
// fields left room. This lane takes such fields 64 bytes at a time and stops before
// the first field it cannot take whole (a quote, a number or date of another shape, an empty
// line, a block without a field's end); `*at` is then that field's first byte, and the result
// of the input from where the lane began lies from there to `*end_of_piece`. Returns whether
// it moved.
template <class Masks>
bool FastLaneWith(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
                  size_t* end_of_piece, uint64_t* fields, char* last_end, SheetCounts* counts) {
  const size_t begin = *at;
  size_t pos = begin;
  // The piece converted so far lies before data[out]; the input from data[copied] on keeps its
  // place until a field that loses bytes moves it down.
  size_t out = begin, copied = begin;
  const auto move_down_to = [&](size_t to) {
    if (copied != out) std::memmove(data + out, data + copied, to - copied);
    out += to - copied;
    copied = to;
  };
  std::string rewritten;
  while (pos + 64 <= size) {
    BlockMasks m = Masks::Numbers(data + pos, delimiter);
    int taken = WholeBlock(data + pos, m, decimal_mark, fields, last_end, counts);
    if (taken <= 0) {
      // The look field by field wants the text masks too.
      Masks::AddText(data + pos, &m);
      if (taken < 0) taken = WholeBlock(data + pos, m, decimal_mark, fields, last_end, counts);
    }
    if (taken > 0) {
      pos += static_cast<size_t>(taken);
      continue;
    }
    uint64_t ends = m.ends;
    // The bytes that are no digit, letter, ".", "-", end or byte of a closer look: only a field
    // that begins with one of these, or with "-", may begin as a formula does.
    const uint64_t other = ~(m.digits | m.letters | m.dots | m.minus | m.look | m.ends);
    int start = 0;  // the field's first byte, from pos
    bool stopped = false;
    while (start < 64) {
      int end;
      const bool quoted = (m.quotes >> start & 1) != 0;
      // A quoted number or date, and its result where the full rewrite made it (a grouped
      // amount is written from its own bytes).
      std::string_view result;
      SheetField kind = SheetField::kText;
      if (quoted) {
        // A quoted text that ends at a quote not doubled and keeps its bytes, quotes and all:
        // no line end in it, and no number or date, unless it is one that loses its quotes.
        uint64_t later = m.quotes & ~Below(start + 1);
        bool doubled = false;
        while (later != 0 && LowestOne(later) < 63 && (m.quotes >> (LowestOne(later) + 1) & 1)) {
          doubled = true;
          later &= later - 1;
          later &= later - 1;
        }
        // A field that runs on past the block is taken from the next block's first byte.
        if (later == 0 || LowestOne(later) == 63) break;
        const int close = LowestOne(later);
        const uint64_t inside = Below(close) & ~Below(start + 1);
        if ((m.ends >> (close + 1) & 1) == 0 || ((m.cr | m.lf) & inside) != 0) {
          stopped = true;
          break;
        }
        // A quote or ";" in it keeps it quoted whatever it holds; without digits it is text.
        const std::string_view text(data + pos + start + 1,
                                    static_cast<size_t>(close - start - 1));
        if (doubled || (m.digits & inside) == 0) {
          // Its bytes stay.
        } else if (IsGroupedNumber(text)) {
          kind = SheetField::kNumber;
        } else if (text.find(';') == std::string_view::npos && MayBeNumberOrDate(text)) {
          rewritten.clear();
          kind = Rewrite(text, decimal_mark, &rewritten);
          // A date with a time may outgrow its quotes.
          if (kind != SheetField::kText && rewritten.size() > text.size() + 2 + (copied - out)) {
            stopped = true;
            break;
          }
          result = rewritten;
        }
        if (((other | m.minus | m.ends) >> (start + 1) & 1) != 0 && kind == SheetField::kText &&
            text.size() > 1 && IsFormulaLead(text[0])) {
          stopped = true;  // perhaps a formula, which the full reading guards
          break;
        }
        end = close + 1;
      } else {
        if (ends == 0) break;
        end = LowestOne(ends);
      }
      const uint64_t field = Below(end) & ~Below(start);
      const char sep = data[pos + end];
      const bool line_end = sep != delimiter;
      // The line end's second byte, where CR LF or LF CR make one; it must lie in the block.
      int next = end + 1;
      if (line_end && next < 64 && (data[pos + next] == '\r' || data[pos + next] == '\n') &&
          data[pos + next] != sep) {
        ++next;
      } else if (line_end && next == 64) {
        break;  // its second byte is beyond the block: the next block begins with the field
      }
      // An empty record next to a lone CR needs the full path's care.
      if (line_end && *fields == 0 && field == 0) {
        stopped = true;
        break;
      }
      const uint64_t dots = m.dots & field;
      const uint64_t minus = m.minus & field;
      if (kind != SheetField::kText) {
        move_down_to(pos + start);
        if (result.empty()) {  // a grouped amount, which loses its quotes and its ","
          for (size_t k = pos + start + 1; k + 1 < pos + end; ++k) {
            if (data[k] != ',') data[out++] = data[k] == '.' ? decimal_mark : data[k];
          }
        } else {
          std::memmove(data + out, result.data(), result.size());
          out += result.size();
        }
        copied = pos + end;
        if (kind == SheetField::kNumber) ++counts->numbers;
        if (kind == SheetField::kDate) ++counts->dates;
      } else if (quoted) {
      } else if ((m.look & field) != 0) {
        // Text with ";" and no quote is written in quotes where fields before it left room.
        const std::string_view text(data + pos + start, static_cast<size_t>(end - start));
        if ((m.quotes & field) != 0 || copied - out < 2 ||
            text.find(';') == std::string_view::npos || IsFormulaLead(text[0])) {
          stopped = true;
          break;
        }
        move_down_to(pos + start);
        data[out++] = '"';
        std::memmove(data + out, text.data(), text.size());
        out += text.size();
        data[out++] = '"';
        copied = pos + end;
      } else if ((dots | minus) != 0) {
        const uint64_t other = field & ~(m.digits | dots | minus);
        if (dots == 0 && end - start == 10 && minus == (uint64_t{0x90} << start) && other == 0) {
          // An ISO date (2024-01-15), which every reading takes alike.
        } else if (other != 0 || (m.digits & field) == 0 || (dots & (dots - 1)) != 0 ||
                   (minus != 0 && minus != (uint64_t{1} << start))) {
          // Only a plain decimal: digits, one ".", and "-" only first.
          stopped = true;
          break;
        } else if (dots != 0 && decimal_mark != '.') {
          data[pos + LowestOne(dots)] = decimal_mark;
          ++counts->numbers;
        }
      } else if ((m.letters & field) != 0 && (m.digits & field) != 0) {
        stopped = true;  // a month's name and a day: perhaps a date
        break;
      } else if ((other >> start & 1) != 0 && end - start > 1 &&
                 IsFormulaLead(data[pos + start])) {
        stopped = true;  // perhaps a formula, which the full reading guards
        break;
      }
      ++*fields;
      if (line_end) {
        ++counts->records;
        if (*fields > counts->widest) counts->widest = *fields;
        *fields = 0;
        *last_end = data[pos + next - 1];
      } else {
        data[pos + end] = ';';
      }
      start = next;
      ends &= ~Below(next);
    }
    pos += start;
    if (stopped || start == 0) break;
  }
  move_down_to(pos);
  *end_of_piece = out;
  *at = pos;
  return pos != begin;
}

// The fast lane as the processor runs it best: what the dispatch chose for the byte conversion.
using Lane = bool (*)(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
                      size_t* end_of_piece, uint64_t* fields, char* last_end,
                      SheetCounts* counts);

bool PortableLane(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
                  size_t* end_of_piece, uint64_t* fields, char* last_end, SheetCounts* counts) {
  return FastLaneWith<PortableMasks>(data, size, delimiter, decimal_mark, at, end_of_piece,
                                     fields, last_end, counts);
}

#if defined(SEMICSV_SHEET_AVX2)
// Flattened, so that the masks' instructions are inlined into the loop that uses them.
SEMICSV_AVX2 __attribute__((flatten)) bool Avx2Lane(char* data, size_t size, char delimiter,
                                                    char decimal_mark, size_t* at,
                                                    size_t* end_of_piece, uint64_t* fields,
                                                    char* last_end, SheetCounts* counts) {
  return FastLaneWith<Avx2Masks>(data, size, delimiter, decimal_mark, at, end_of_piece, fields,
                                 last_end, counts);
}
#endif

Lane LaneFor(Kernel kernel) {
#if defined(SEMICSV_SHEET_AVX2)
  if (kernel == Kernel::kAvx2 || kernel == Kernel::kAvx512) return Avx2Lane;
#endif
  (void)kernel;
  return PortableLane;
}

// How the quotes stand at a byte, for a look that goes on from there.
struct QuoteState {
  uint64_t within = 0;        // all ones within quotes
  uint64_t after_end = 1;     // whether the byte before ends a field or quotes, or is the first
  bool close_before = false;  // whether the byte before closes quotes, and the next must end
};

// Follows the quotes of data[from, to) on from `*state`; false where one breaks the rule that
// every quote that opens a field begins it (after a delimiter, a line end or the input's first
// byte), every quote that closes one ends it (before a delimiter or a line end), or the two are
// a doubled quote. Where none breaks it, Calc's reading agrees with counting quotes, so a record
// begins behind an LF that is not within quotes. Blanks around quotes, a lone quote, or text
// after a closing one break it, however Calc reads them. 64 bytes at a time: the bytes within
// quotes are the prefix XOR of the quotes, carried from block to block.
template <class Masks>
bool FollowQuotesWith(const char* data, size_t from, size_t to, char delimiter,
                      QuoteState* state) {
  uint64_t within = state->within, after_end = state->after_end;
  bool close_before = state->close_before;
  for (size_t pos = from; pos < to; pos += 64) {
    uint64_t quotes, ends;
    const int last = to - pos >= 64 ? 63 : static_cast<int>(to - pos) - 1;
    if (last == 63) {
      Masks::Quotes(data + pos, delimiter, &quotes, &ends);
    } else {
      char tail[64] = {};
      std::memcpy(tail, data + pos, to - pos);
      Masks::Quotes(tail, delimiter, &quotes, &ends);
      quotes &= Below(last + 1);
      ends &= Below(last + 1);
    }
    // A closing quote is followed by the end of its field, or by the second of a pair.
    if (close_before && ((ends | quotes) & 1) == 0) return false;
    if (quotes == 0 && within == 0) {
      after_end = ends >> last & 1;
      close_before = false;
      continue;
    }
    uint64_t inside = quotes;
    for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
    inside ^= within;
    const uint64_t opens = quotes & inside, closes = quotes & ~inside;
    if ((opens & ~((ends | closes) << 1 | after_end)) != 0) return false;
    // The byte after the last is not known yet: a quote there is looked at with the next.
    const uint64_t closes_early = closes & ~((ends | quotes) >> 1);
    if ((closes_early & Below(last)) != 0) return false;
    close_before = (closes_early >> last & 1) != 0;
    after_end = (ends | closes) >> last & 1;
    within = (inside >> last & 1) != 0 ? ~uint64_t{0} : 0;
  }
  state->within = within;
  state->after_end = after_end;
  state->close_before = close_before;
  return true;
}

using FollowQuotes = bool (*)(const char* data, size_t from, size_t to, char delimiter,
                              QuoteState* state);

bool PortableFollowQuotes(const char* data, size_t from, size_t to, char delimiter,
                          QuoteState* state) {
  return FollowQuotesWith<PortableMasks>(data, from, to, delimiter, state);
}

#if defined(SEMICSV_SHEET_AVX2)
SEMICSV_AVX2 __attribute__((flatten)) bool Avx2FollowQuotes(const char* data, size_t from,
                                                            size_t to, char delimiter,
                                                            QuoteState* state) {
  return FollowQuotesWith<Avx2Masks>(data, from, to, delimiter, state);
}
#endif

FollowQuotes FollowQuotesFor(Kernel kernel) {
#if defined(SEMICSV_SHEET_AVX2)
  if (kernel == Kernel::kAvx2 || kernel == Kernel::kAvx512) return Avx2FollowQuotes;
#endif
  (void)kernel;
  return PortableFollowQuotes;
}

// The bytes of the UTF-8 mark at the start of `in`: kByteOrderMarkSize or none.
size_t MarkSize(std::string_view in) {
  return in.substr(0, kByteOrderMarkSize) == std::string_view(kByteOrderMark, kByteOrderMarkSize)
             ? kByteOrderMarkSize
             : 0;
}

// `in` is the whole input, or a later part of it that begins a record after an LF (`later`).
template <class Sink>
void Convert(std::string_view in, char delimiter, char decimal_mark, Sink* sink,
             SheetCounts* counts, Lane lane = nullptr, bool later = false) {
  Reader reader(in, delimiter);
  if (!later) {
    sink->Put(std::string_view(kByteOrderMark, kByteOrderMarkSize));
    // With a mark, the input's first field begins behind it.
    reader.Skip(MarkSize(in));
  }
  std::string scratch, field;
  char last_end = later ? '\n' : 0;  // the last byte of the last record's line end
  uint64_t fields = 0;  // of the record being read
  int lane_wait = 0;     // fields to read before the fast lane is tried again
  int lane_misses = 0;   // tries in a row in which the fast lane took nothing
  // A record that ended in a delimiter has one more field, even at the end of the input.
  while (!reader.AtEnd() || fields > 0) {
    if constexpr (Sink::kInPlace) {
      // The field that stopped the lane is read in full before the next try. Where the lane
      // takes nothing try after try (text whose every field holds quotes and digits), its look
      // at a whole block costs more than it saves, and it waits longer each time.
      if (lane_wait > 0) {
        --lane_wait;
      } else if (sink->Caught()) {
        const size_t from = reader.pos();
        size_t at = from, end_of_piece = from;
        const bool moved = lane(const_cast<char*>(in.data()), in.size(), delimiter,
                                decimal_mark, &at, &end_of_piece, &fields, &last_end, counts);
        lane_misses = moved ? 0 : std::min(lane_misses + 1, 5);
        lane_wait = moved ? 1 : (1 << lane_misses) - 1;
        if (moved) {
          reader.Skip(at);
          sink->Take(in.data(), from, end_of_piece, at);
          continue;
        }
      }
    }
    bool last = false;
    std::string_view text, line_end;
    // What waits may move in up to the field's first byte, not over the field.
    sink->Limit(reader.pos());
    reader.NextField(&text, &scratch, &last, &line_end);
    // The line end is kept apart before anything is written over the bytes it lies in.
    char end[2];
    const size_t end_size = line_end.size();
    for (size_t k = 0; k < end_size; ++k) end[k] = line_end[k];
    ++fields;
    field.clear();
    const auto rewrite = [&]() {
      const SheetField kind = Rewrite(text, decimal_mark, &field);
      if (kind == SheetField::kNumber) ++counts->numbers;
      if (kind == SheetField::kDate) ++counts->dates;
      return kind != SheetField::kText;
    };
    // Text that a spreadsheet would run as a formula gets the guard in front: Calc and Excel
    // then show it as text, apostrophe and all, and run nothing.
    const auto guarded = [&](std::string_view shown, bool quoted) {
      ++counts->formulas;
      const std::string safe = kFormulaGuard + std::string(shown);
      if (quoted || NeedsQuotes(safe)) {
        WriteQuoted(safe, &field);
      } else {
        field = safe;
      }
    };
    if (reader.raw_holds_quotes()) {
      // Text with quotes is never a number or a date, and stays quoted; its bytes are the
      // input's own.
      const std::string_view raw = reader.raw();
      if (IsFormulaLead(raw[1])) {
        ++counts->formulas;
        field = "\"";
        field += kFormulaGuard;
        field.append(raw.data() + 1, raw.size() - 1);
      } else {
        sink->PutInput(raw, reader.pos());
      }
    } else if (reader.quoted()) {
      // Quoted text stays quoted, so that its bytes are mostly the input's own; a number or
      // a date is written as the target reads it.
      if (NeedsQuotes(text) || !MayBeNumberOrDate(text) || !rewrite()) {
        if (RunsAsFormula(text)) {
          guarded(text, true);
        } else if (!reader.raw().empty()) {
          sink->PutInput(reader.raw(), reader.pos());
        } else {
          WriteQuoted(text, &field);
        }
      }
    } else if (const size_t dot = PlainDecimalPoint(text); dot != std::string_view::npos) {
      // Most numbers of a measurement's file: only their mark changes.
      if (decimal_mark != '.') {
        field.assign(text.data(), text.size());
        field[dot] = decimal_mark;
        ++counts->numbers;
      } else {
        sink->PutInput(text, reader.pos());
      }
    } else if ((reader.classes() & kNeedsQuotes) != 0) {
      RunsAsFormula(text) ? guarded(text, true) : WriteQuoted(text, &field);
    } else if (const uint8_t classes = reader.classes();
               // Text of letters alone, and integers, are neither; a month's name comes with
               // the day's digits.
               ((classes & kMayRewrite) != 0 ||
                (classes & (Reader::kLetter | Reader::kDigit)) ==
                    (Reader::kLetter | Reader::kDigit)) &&
               MayBeNumberOrDate(text) && rewrite()) {
    } else if (last && fields == 1 && text.empty() && end_size != 0 && last_end != 0 &&
               last_end != end[0]) {
      // An empty line next to a CR alone would join their line ends into one: Calc reads
      // CR LF, and LF CR too, as a single line end.
      field = "\"\"";
    } else if (!text.empty() && IsFormulaLead(text[0]) && RunsAsFormula(text)) {
      guarded(text, false);
    } else {
      // The field's own bytes, moved at most down to where the output stands.
      sink->PutInput(text, reader.pos());
    }
    sink->Limit(reader.pos());
    if (!field.empty()) sink->Put(field);
    if (!last) {
      sink->Put(";");
    } else {
      sink->Put(std::string_view(end, end_size));
      last_end = end_size == 0 ? 0 : end[end_size - 1];
      ++counts->records;
      if (fields > counts->widest) counts->widest = fields;
      fields = 0;
    }
  }
}

// The input, or a later part of it (`later`), converted in place.
size_t ConvertPart(Kernel kernel, char* data, size_t size, char delimiter, char decimal_mark,
                   bool later, std::string* rest, SheetCounts* counts) {
  InPlaceSink sink(data, later ? 0 : 3, rest);
  Convert(std::string_view(data, size), delimiter, decimal_mark, &sink, counts, LaneFor(kernel),
          later);
  return sink.Finish();
}

}  // namespace

void ConvertSheet(std::string_view in, char delimiter, char decimal_mark, std::string* out,
                  SheetCounts* counts) {
  StringSink sink(out);
  Convert(in, delimiter, decimal_mark, &sink, counts);
}

size_t ConvertSheetInPlace(Kernel kernel, char* data, size_t size, char delimiter,
                           char decimal_mark, std::string* rest, SheetCounts* counts) {
  return ConvertPart(kernel, data, size, delimiter, decimal_mark, false, rest, counts);
}

size_t ConvertSheetInPlace(char* data, size_t size, char delimiter, char decimal_mark,
                           std::string* rest, SheetCounts* counts) {
  return ConvertSheetInPlace(BestKernel(), data, size, delimiter, decimal_mark, rest, counts);
}

namespace {

// Where a record surely begins after data[split_from]: behind an LF that is not within quotes,
// and not before another line end (LF CR is one line end); `size` where none does, or where a
// quote before it breaks the rule of FollowQuotesWith. (Where quotes never close, that is one
// look at the rest of the input, which costs little beside its conversion.)
size_t SplitPoint(Kernel kernel, const char* data, size_t size, size_t split_from,
                  char delimiter) {
  const FollowQuotes follow = FollowQuotesFor(kernel);
  QuoteState state;
  const size_t start = MarkSize(std::string_view(data, size));
  size_t followed = start;
  for (size_t at = std::max(split_from, start); at < size;) {
    const void* found = std::memchr(data + at, '\n', size - at);
    if (found == nullptr) break;
    const size_t next = static_cast<size_t>(static_cast<const char*>(found) - data) + 1;
    if (next >= size) break;
    if (!IsLineEnd(data[next])) {
      if (!follow(data, followed, next, delimiter, &state)) break;
      followed = next;
      if (state.within == 0) return next;
    }
    at = next;
  }
  return size;
}

// Below this, a second thread saves less than it costs to start.
constexpr size_t kPartsFrom = size_t{4} << 20;

}  // namespace

std::vector<SheetPart> ConvertSheetInParts(Kernel kernel, char* data, size_t size,
                                           char delimiter, char decimal_mark,
                                           SheetCounts* counts, size_t split_from,
                                           bool second_thread) {
  std::vector<SheetPart> parts;
  parts.reserve(2);
  parts.emplace_back();
  const size_t split =
      split_from < size ? SplitPoint(kernel, data, size, split_from, delimiter) : size;
  if (split == size) {
    parts[0].size = ConvertPart(kernel, data, size, delimiter, decimal_mark, false,
                                &parts[0].rest, counts);
    return parts;
  }
  // The parts share no byte: the first is read and written before data[split], the second from
  // there on, its result in place from there.
  parts.emplace_back();
  SheetPart& second = parts[1];
  second.from = split + 3;
  SheetCounts second_counts;
  std::exception_ptr second_failed;
  const auto convert_second = [&] {
    try {
      second.size = ConvertPart(kernel, data + split, size - split, delimiter, decimal_mark, true,
                                &second.rest, &second_counts);
    } catch (...) {
      second_failed = std::current_exception();
    }
  };
  std::thread worker;
  try {
    if (second_thread) worker = std::thread(convert_second);
  } catch (const std::system_error&) {
  }
  if (!worker.joinable()) convert_second();  // no thread to be had: one part after the other
  // Joined before anything it uses goes, also when the first part fails.
  struct Joined {
    std::thread* worker;
    ~Joined() {
      if (worker->joinable()) worker->join();
    }
  } joined{&worker};
  parts[0].size = ConvertPart(kernel, data, split, delimiter, decimal_mark, false,
                              &parts[0].rest, counts);
  if (worker.joinable()) worker.join();
  if (second_failed) std::rethrow_exception(second_failed);
  counts->numbers += second_counts.numbers;
  counts->dates += second_counts.dates;
  counts->formulas += second_counts.formulas;
  counts->records += second_counts.records;
  counts->widest = std::max(counts->widest, second_counts.widest);
  return parts;
}

size_t SheetPartsSize(const std::vector<SheetPart>& parts) {
  size_t size = 0;
  for (const SheetPart& part : parts) size += part.size + part.rest.size();
  return size;
}

void JoinSheetParts(char* data, std::vector<SheetPart>* parts) {
  char* const output = data - 3;
  // The last part first, and each part before its rest: where a rest goes, a part may still
  // lie until it has moved.
  size_t end = SheetPartsSize(*parts);
  for (auto part = parts->rbegin(); part != parts->rend(); ++part) {
    end -= part->size + part->rest.size();
    std::memmove(output + end, output + part->from, part->size);
    std::memcpy(output + end + part->size, part->rest.data(), part->rest.size());
    part->rest = std::string();
  }
}

std::vector<SheetPart> ConvertSheetInParts(char* data, size_t size, char delimiter,
                                           char decimal_mark, SheetCounts* counts) {
  const bool split = size >= kPartsFrom && std::thread::hardware_concurrency() >= 2;
  return ConvertSheetInParts(BestKernel(), data, size, delimiter, decimal_mark, counts,
                             split ? size / 2 : size);
}

}  // namespace semicsv
