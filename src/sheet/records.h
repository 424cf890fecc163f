// The record loop of the sheet conversion: each field read as Calc reads it (calc_reader.h),
// decided and rewritten (fields.h), and written (sinks.h), with the fast lane (lane.h) tried
// wherever nothing of the result waits.
#ifndef SEMICSV_SHEET_RECORDS_H_
#define SEMICSV_SHEET_RECORDS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "convert.h"
#include "sheet/sheet.h"

namespace semicsv::sheet {

/// The bytes of the UTF-8 mark at the start of `in`: kByteOrderMarkSize or none.
size_t MarkSize(std::string_view in);

/// The whole input converted into *out, appended behind the mark; no lane.
void ConvertRecords(std::string_view in, char delimiter, char decimal_mark, std::string* out,
                    SheetCounts* counts);

/// The input data[0, size), or a later part of it that begins a record after an LF (`later`),
/// converted in place with the lane of `kernel`: from data - 3 on for the input (the mark goes
/// in front), from data on for a later part. Returns the bytes written there; what ran ahead is
/// left in *rest.
size_t ConvertPart(Kernel kernel, char* data, size_t size, char delimiter, char decimal_mark,
                   bool later, std::string* rest, SheetCounts* counts);

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_RECORDS_H_
