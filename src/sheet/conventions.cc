// Each value is looked at once, for the conventions it fits; the column keeps what all of its
// values fit. Nothing here depends on where a value stands in the file, so that the evidence of
// parts merges into the same as that of the whole.
#include "sheet/conventions.h"

#include <cstddef>

#include "sheet/dates.h"
#include "sheet/text.h"

namespace semicsv::sheet {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum Separator : uint8_t { kComma, kPoint, kBlank, kApostrophe };

// The separator that begins at s[i] and its length in bytes, or 0. Grouping blanks come as
// U+00A0 or U+202F from French and Swiss systems, the apostrophe also as U+2019.
size_t SeparatorAt(std::string_view s, size_t i, Separator* kind) {
  const std::string_view rest = s.substr(i);
  switch (rest[0]) {
    case ',':
      *kind = kComma;
      return 1;
    case '.':
      *kind = kPoint;
      return 1;
    case ' ':
      *kind = kBlank;
      return 1;
    case '\'':
      *kind = kApostrophe;
      return 1;
    default:
      break;
  }
  if (rest.substr(0, 2) == "\xC2\xA0") {
    *kind = kBlank;
    return 2;
  }
  if (rest.substr(0, 3) == "\xE2\x80\xAF") {
    *kind = kBlank;
    return 3;
  }
  if (rest.substr(0, 3) == "\xE2\x80\x99") {
    *kind = kApostrophe;
    return 3;
  }
  return 0;
}

// Drops blanks of every kind (a "%" may stand apart from its number by a no-break space).
std::string_view DropTrailingSeparatorBlanks(std::string_view s) {
  for (;;) {
    if (!s.empty() && s.back() == ' ') {
      s.remove_suffix(1);
    } else if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0") {
      s.remove_suffix(2);
    } else if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE2\x80\xAF") {
      s.remove_suffix(3);
    } else {
      return s;
    }
  }
}

uint8_t ConventionBit(Separator mark, Separator group) {
  const int column = group == kBlank ? 1 : group == kApostrophe ? 2 : 0;
  return static_cast<uint8_t>(1u << ((mark == kComma ? 4 : 0) + column));
}

struct Run {
  Separator separator;
  size_t digits_after;
};
constexpr size_t kMostSeparators = 16;  // a number of 49 digits; beyond, no number

// Whether digits `lead`, then `runs`, read as a number with `mark` grouped by `group`: groups of
// three after a head of one to three digits that is no lone 0, then the mark and its fraction.
bool FitsConvention(std::string_view lead, const Run* runs, size_t count, Separator mark,
                    Separator group) {
  const size_t groups = runs[count - 1].separator == mark ? count - 1 : count;
  for (size_t i = 0; i < groups; ++i) {
    if (runs[i].separator != group || runs[i].digits_after != 3) return false;
  }
  return groups == 0 || (!lead.empty() && lead.size() <= 3 && lead[0] != '0');
}

// Reads up to `most` digits at s[*i]; returns how many, with their value in *value.
size_t ReadDigits(std::string_view s, size_t* i, size_t most, int* value) {
  size_t n = 0;
  *value = 0;
  while (*i < s.size() && n < most + 1 && IsDigit(s[*i])) {
    *value = *value * 10 + (s[*i] - '0');
    ++*i;
    ++n;
  }
  return n;
}

// A time of day: H:MM, H:MM:SS and a fraction after "." or ",", then AM or PM (the hour then 1
// to 12) or a "Z"; the whole of `s`.
bool IsTime(std::string_view s) {
  size_t i = 0;
  int hour = 0, minute = 0, second = 0;
  const size_t h = ReadDigits(s, &i, 2, &hour);
  if (h < 1 || h > 2 || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (ReadDigits(s, &i, 2, &minute) != 2 || minute > 59) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (ReadDigits(s, &i, 2, &second) != 2 || second > 59) return false;
    if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && IsDigit(s[i + 1])) {
      for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      }
    }
  }
  std::string_view rest = TrimBlanks(s.substr(i));
  if (rest.empty()) return hour <= 23;
  if (rest == "Z") return hour <= 23;
  if (rest.size() == 2 && Lower(rest[1]) == 'm' &&
      (Lower(rest[0]) == 'a' || Lower(rest[0]) == 'p')) {
    return hour >= 1 && hour <= 12;
  }
  return false;
}

// A month's English name, whole or cut to three letters ("Sept" too), with a "." after a cut
// one; its number, or 0.
int MonthNamed(std::string_view word) {
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  size_t end = 0;
  const int month = ParseMonthName(word, &end);
  return end == word.size() ? month : 0;
}

bool IsWeekday(std::string_view word) {
  static constexpr std::string_view kDays[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                                "friday", "saturday", "sunday"};
  if (!word.empty() && (word.back() == '.' || word.back() == ',')) word.remove_suffix(1);
  if (word.size() < 3) return false;
  for (const std::string_view day : kDays) {
    if (word.size() != 3 && word.size() != day.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) same = Lower(word[i]) == day[i];
    if (same) return true;
  }
  return false;
}

// Three numbers joined by one separator at the start of `s`, then nothing, a time after "T" or
// after blanks.
uint8_t NumericDateFits(std::string_view s) {
  size_t i = 0;
  int a = 0, b = 0, c = 0;
  const size_t la = ReadDigits(s, &i, 4, &a);
  if (la == 0 || la == 3 || la > 4 || i >= s.size()) return 0;
  const char separator = s[i];
  if (separator != '/' && separator != '-' && separator != '.') return 0;
  ++i;
  const size_t lb = ReadDigits(s, &i, 2, &b);
  if (lb < 1 || lb > 2 || i >= s.size() || s[i] != separator) return 0;
  ++i;
  const size_t lc = ReadDigits(s, &i, 4, &c);
  if (lc == 0 || lc == 3 || lc > 4) return 0;
  if (i < s.size()) {
    std::string_view time = s.substr(i);
    if (time[0] == 'T' && la == 4) {
      time.remove_prefix(1);
    } else if (IsBlank(time[0])) {
      time = TrimBlanks(time);
    } else {
      return 0;
    }
    if (!IsTime(time)) return 0;
  }
  uint8_t fits = 0;
  if (la == 4 && lc <= 2 && ValidDate(a, b, c)) fits |= kYearFirst;
  if (la <= 2 && (lc == 2 || lc == 4)) {
    // A year of two digits as a spreadsheet takes it: 1930 to 2029.
    const int year = lc == 4 ? c : c < 30 ? 2000 + c : 1900 + c;
    if (separator != '.' && ValidDate(year, a, b)) fits |= kMonthFirst;
    if (ValidDate(year, b, a)) fits |= kDayFirst;
  }
  return fits;
}

// A date with its month named: a weekday may come first, a day and a year of four digits
// around the month in any order, a time last. The name, not the order, says which is the
// month, so such a date fits every order.
uint8_t NamedDateFits(std::string_view s) {
  int month = 0, day = 0, year = 0;
  size_t numbers = 0;
  bool time = false;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (IsBlank(s[i]) || s[i] == ',' || s[i] == '-' || s[i] == '/')) ++i;
    if (i >= s.size()) break;
    size_t end = i;
    while (end < s.size() && !IsBlank(s[end]) && s[end] != ',' &&
           !(s[end] == '-' || s[end] == '/')) {
      ++end;
    }
    const std::string_view word = s.substr(i, end - i);
    if (time) return 0;
    if (IsDigit(word[0])) {
      if (word.find(':') != std::string_view::npos) {
        std::string_view rest = TrimBlanks(s.substr(i));
        if (!IsTime(rest)) return 0;
        time = true;
        i = s.size();
        continue;
      }
      std::string_view digits = word;
      if (digits.back() == '.') digits.remove_suffix(1);  // "15. Januar" style days
      int value = 0;
      size_t at = 0;
      const size_t n = ReadDigits(digits, &at, 4, &value);
      if (at != digits.size() || ++numbers > 2) return 0;
      if (n <= 2 && day == 0) {
        day = value;
      } else if (n == 4 && year == 0) {
        year = value;
      } else {
        return 0;
      }
    } else if (const int m = MonthNamed(word); m != 0 && month == 0) {
      month = m;
    } else if (!(IsWeekday(word) && month == 0 && numbers == 0)) {
      return 0;
    }
    i = end;
  }
  if (month == 0 || (day == 0 && year == 0)) return 0;
  if (day != 0 && !ValidDate(year != 0 ? year : 2000, month, day)) return 0;
  return kAnyOrder;
}

}  // namespace

uint8_t NumberFits(std::string_view value) {
  std::string_view s = TrimBlanks(value);
  if (!s.empty() && s.back() == '%') {
    s.remove_suffix(1);
    s = DropTrailingSeparatorBlanks(s);
  }
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    s.remove_prefix(1);
  } else if (!s.empty() && s.back() == '-') {
    s.remove_suffix(1);  // a minus after the number, as accounting systems write it
  }
  size_t i = 0;
  while (i < s.size() && IsDigit(s[i])) ++i;
  const std::string_view lead = s.substr(0, i);
  Run runs[kMostSeparators];
  size_t count = 0;
  while (i < s.size()) {
    Separator kind = kComma;
    const size_t length = SeparatorAt(s, i, &kind);
    if (length == 0 || count == kMostSeparators) return 0;
    i += length;
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == start) return 0;
    runs[count++] = {kind, i - start};
  }
  if (count == 0) return lead.empty() ? 0 : kAnyNumber;
  uint8_t fits = 0;
  for (const Separator mark : {kPoint, kComma}) {
    for (const Separator group : {kComma, kPoint, kBlank, kApostrophe}) {
      if (group != mark && FitsConvention(lead, runs, count, mark, group)) {
        fits |= ConventionBit(mark, group);
      }
    }
  }
  return fits;
}

uint8_t DateFits(std::string_view value) {
  const std::string_view s = TrimBlanks(value);
  if (s.empty()) return 0;
  if (IsDigit(s[0])) {
    if (const uint8_t fits = NumericDateFits(s); fits != 0) return fits;
  }
  return NamedDateFits(s);
}

void ColumnEvidence::Add(std::string_view value) {
  if (const uint8_t fits = NumberFits(value); fits != 0) {
    ++number_values;
    if (fits != kAnyNumber) {
      ++marked_numbers;
      numbers &= fits;
    }
  } else if (const uint8_t orders = DateFits(value); orders != 0) {
    ++date_values;
    if (orders != kAnyOrder) {
      ++ordered_dates;
      dates &= orders;
    }
  }
}

void ColumnEvidence::Merge(const ColumnEvidence& other) {
  numbers &= other.numbers;
  dates &= other.dates;
  number_values += other.number_values;
  marked_numbers += other.marked_numbers;
  date_values += other.date_values;
  ordered_dates += other.ordered_dates;
}

ColumnReading Decide(const ColumnEvidence& evidence) {
  ColumnReading reading;
  if (evidence.marked_numbers != 0) {
    const uint8_t point = evidence.numbers & kDecimalPoint;
    const uint8_t comma = evidence.numbers & kDecimalComma;
    if (point == 0 && comma == 0) {
      reading.numbers = Verdict::kMixed;
    } else if (point != 0 && comma != 0) {
      reading.numbers = Verdict::kUndecided;
    } else {
      reading.numbers = Verdict::kDecided;
      reading.mark = point != 0 ? '.' : ',';
      reading.groupings = evidence.numbers;
    }
  }
  if (evidence.ordered_dates != 0) {
    const uint8_t orders = evidence.dates;
    if (orders == 0) {
      reading.dates = Verdict::kMixed;
    } else if ((orders & (orders - 1)) != 0) {
      reading.dates = Verdict::kUndecided;
    } else {
      reading.dates = Verdict::kDecided;
      reading.order = static_cast<DateOrder>(orders);
    }
  }
  return reading;
}

std::vector<ColumnReading> DecideFile(const std::vector<ColumnEvidence>& columns) {
  std::vector<ColumnReading> readings;
  readings.reserve(columns.size());
  // What the decided columns agree on: a mark, and an order of day and month (a column of ISO
  // dates says nothing of how the file writes the others). 0 where none decided or they differ.
  char mark = 0;
  bool marks_differ = false;
  uint8_t order = 0;
  bool orders_differ = false;
  for (const ColumnEvidence& column : columns) {
    readings.push_back(Decide(column));
    const ColumnReading& reading = readings.back();
    if (reading.numbers == Verdict::kDecided) {
      marks_differ |= mark != 0 && mark != reading.mark;
      mark = reading.mark;
    }
    if (reading.dates == Verdict::kDecided && reading.order != kYearFirst) {
      orders_differ |= order != 0 && order != reading.order;
      order = reading.order;
    }
  }
  for (size_t i = 0; i < readings.size(); ++i) {
    ColumnReading& reading = readings[i];
    if (reading.numbers == Verdict::kUndecided && mark != 0 && !marks_differ) {
      reading.numbers = Verdict::kDecided;
      reading.mark = mark;
      reading.groupings = columns[i].numbers & (mark == '.' ? kDecimalPoint : kDecimalComma);
    }
    if (reading.dates == Verdict::kUndecided && order != 0 && !orders_differ &&
        (columns[i].dates & order) != 0) {
      reading.dates = Verdict::kDecided;
      reading.order = static_cast<DateOrder>(order);
    }
  }
  return readings;
}

}  // namespace semicsv::sheet
