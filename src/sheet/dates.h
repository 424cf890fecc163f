// Dates and times as an English spreadsheet reads them (1/15/2024, Mar 1 2000, 10:30 PM,
// 1/15/2024 25:00), written as ISO 8601, which every locale reads as the same date.
#ifndef SEMICSV_SHEET_DATES_H_
#define SEMICSV_SHEET_DATES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace semicsv::sheet {

/// Where an English reading takes `field` as a date, a time or both, appends it to *out as ISO
/// 8601 (a time's fraction with `decimal_mark`) and returns true; blanks around it stay around
/// it. Returns false with *out as it was otherwise.
bool ConvertDate(std::string_view field, char decimal_mark, std::string* out);

/// January to December by their English names at s[*i], whole or as three letters ("Sept"
/// too), in any case: the month's number with *i past the name, or 0.
int ParseMonthName(std::string_view s, size_t* i);

/// Whether the day is one of the month in that year, as English reads it (the ten days that
/// the Gregorian calendar left out are none).
bool ValidDate(int year, int month, int day);

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_DATES_H_
