// Dates and times as an English spreadsheet reads them (1/15/2024, Mar 1 2000, 10:30 PM,
// 1/15/2024 25:00), written as ISO 8601, which every locale reads as the same date.
#ifndef SEMICSV_SHEET_DATES_H_
#define SEMICSV_SHEET_DATES_H_

#include <string>
#include <string_view>

namespace semicsv::sheet {

/// Where an English reading takes `field` as a date, a time or both, appends it to *out as ISO
/// 8601 (a time's fraction with `decimal_mark`) and returns true; blanks around it stay around
/// it. Returns false with *out as it was otherwise.
bool ConvertDate(std::string_view field, char decimal_mark, std::string* out);

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_DATES_H_
