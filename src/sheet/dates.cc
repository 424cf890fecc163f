#include "sheet/dates.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "sheet/text.h"

namespace semicsv::sheet {
namespace {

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

}  // namespace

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
    // "Sept" too, as English writes September.
    if (length != 3 && length != name.size() && !(m == 8 && length == 4)) continue;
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
  // The ten days that the Gregorian calendar left out; English reads them as text.
  if (year == 1582 && month == 10 && day >= 5 && day <= 14) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

namespace {

// The year of the local date, which a date without one takes, as a spreadsheet gives it.
int CurrentYear() {
  static const int year = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    if (localtime_s(&local, &now) != 0) return 1970;
#else
    if (localtime_r(&now, &local) == nullptr) return 1970;
#endif
    return local.tm_year + 1900;
  }();
  return year;
}

// An English weekday's name, whole or as three letters, in any case, and the blank after it:
// "Mon Jan 15 2024" is the date behind it.
bool SkipWeekday(std::string_view s, size_t* i) {
  static constexpr std::string_view kDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                               "friday", "saturday", "sunday"};
  size_t end = *i;
  while (end < s.size() && ((s[end] >= 'a' && s[end] <= 'z') || (s[end] >= 'A' && s[end] <= 'Z')))
    ++end;
  const size_t length = end - *i;
  if (end >= s.size() || s[end] != ' ' || length < 3) return false;
  for (const std::string_view name : kDays) {
    if (length != 3 && length != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < length && same; ++k) same = Lower(s[*i + k]) == name[k];
    if (same) {
      *i = end + 1;
      return true;
    }
  }
  return false;
}

struct Time {
  int hour = 0, minute = 0, second = 0;
  std::string_view fraction;  // the digits after the seconds' "."
};

// H:MM, H:MM:SS or H:MM:SS.f, and " AM" or " PM" after any of them; with `hour_alone`, an hour
// with AM or PM too ("5 PM"); M:SS.f; without AM or
// PM, hours past 23 too, which English reads as a duration ("25:30:00.5").
bool ParseTime(std::string_view s, size_t* i, Time* t, bool hour_alone = false) {
  if (!ParseDigits(s, i, 1, 5, &t->hour)) return false;
  if (hour_alone && *i < s.size() && s[*i] != ':') {
    // "5 PM" and "5PM": an hour alone, with AM or PM, which English reads only as a time by
    // itself, not behind a date.
    const size_t m = s[*i] == ' ' ? *i + 1 : *i;
    if (m + 2 != s.size() || Lower(s[m + 1]) != 'm' ||
        (Lower(s[m]) != 'a' && Lower(s[m]) != 'p') || t->hour > 12) {
      return false;
    }
    t->hour = t->hour % 12 + (Lower(s[m]) == 'p' ? 12 : 0);
    *i = m + 2;
    return true;
  }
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
// "March 1 2000", "1-Mar-2000", an ISO date (2024-01-15, 2024-1-5), each perhaps behind a
// weekday's name and followed by a time; and a month with a year ("Oct 2016", "Oct.2016",
// "Jan-2024": its first day) or with a day ("Jan 24", "Oct.16": that day of this year), which
// take no time. *timed_ok says whether a time may follow.
bool ParseEnglishDate(std::string_view s, size_t* i, int* year, int* month, int* day,
                      bool* timed_ok) {
  *timed_ok = true;
  SkipWeekday(s, i);
  if (*i + 4 < s.size() && IsDigit(s[*i]) && IsDigit(s[*i + 3]) && s[*i + 4] == '-') {
    // ISO: the year first.
    if (!ParseDigits(s, i, 4, 4, year) || *i >= s.size() || s[*i] != '-') return false;
    ++*i;
    if (!ParseDigits(s, i, 1, 2, month) || *i >= s.size() || s[*i] != '-') return false;
    ++*i;
    return ParseDigits(s, i, 1, 2, day);
  }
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
  if (*month == 0 || *i >= s.size()) return false;
  // "Mar 1 2000" and "Mar 1, 2000" take a blank; a month with a year or a day alone takes a
  // blank, a "-", a "." or ". " too.
  const bool blank = s[*i] == ' ';
  const bool dash = s[*i] == '-';
  if (s[*i] == '.') {
    ++*i;
    if (*i < s.size() && s[*i] == ' ') ++*i;
  } else if (blank || dash) {
    ++*i;
  } else {
    return false;
  }
  const size_t digits = *i;
  int number = 0;
  if (!ParseDigits(s, i, 1, 4, &number) || *i - digits == 3) return false;
  if (*i == s.size()) {
    *timed_ok = false;
    *day = 1;
    if (*i - digits == 4) {
      *year = number;
    } else if (number <= 31) {  // a day of this year
      *day = number;
      *year = CurrentYear();
    } else {
      *year = number + (number < 30 ? 2000 : 1900);
    }
    return true;
  }
  if (!blank || *i - digits > 2) return false;
  *day = number;
  if (*i < s.size() && s[*i] == ',') ++*i;
  if (*i >= s.size() || s[*i] != ' ') return false;
  ++*i;
  return ParseYear(s, i, year);
}


}  // namespace

// Blanks around a date or time stay around it.
bool ConvertDate(std::string_view field, char decimal_mark, std::string* out) {
  const size_t begin = field.find_first_not_of(' ');
  if (begin == std::string_view::npos) return false;
  const size_t end = field.find_last_not_of(' ') + 1;
  const std::string_view s = field.substr(begin, end - begin);
  size_t i = 0;
  Time t;
  bool timed = ParseTime(s, &i, &t, true) && i == s.size();
  int year = 0, month = 0, day = 0;
  bool timed_ok = true;
  const bool dated = !timed && (i = 0, t = Time(), ParseEnglishDate(s, &i, &year, &month, &day,
                                                                   &timed_ok));
  if (!timed && !dated) return false;
  if (dated) {
    if (!ValidDate(year, month, day)) return false;
    if (i < s.size()) {  // "1/15/2024 10:30 AM", with one blank or more between, or ISO's "T"
      if (!timed_ok || (s[i] != ' ' && s[i] != 'T')) return false;
      if (s[i] == 'T') ++i;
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

}  // namespace semicsv::sheet
