// The sheet conversion must never crash, must write the same over its own input as into a
// string of its own, and must always write CSV that a strict reader splits on ";": every quoted
// field closed, no quote inside an unquoted field. Where the input is such CSV itself (split on
// its delimiter), the result holds the same records with the same fields, each field either as
// it was or, where it is a number or a date, rewritten as that one field alone is rewritten, and
// with an apostrophe in front where it is text that a spreadsheet would run as a formula.
// The first byte picks the delimiter (',' or tab) and the decimal mark; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/sheet.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// CSV as the strictest reader takes it: fields split by `delimiter`, records by CR LF, LF CR,
// LF or CR; a field that begins with a quote runs to a quote not followed by another, which
// must end the field. Nothing where the text is not so formed. A last record of one empty
// field with no line end (a lone "") shows nothing in a sheet, and is not counted.
std::optional<Records> ReadStrictly(std::string_view in, char delimiter) {
  Records records;
  size_t i = 0;
  while (i < in.size()) {
    std::vector<std::string> fields;
    for (;;) {
      std::string field;
      if (i < in.size() && in[i] == '"') {
        for (++i;; ++i) {
          if (i >= in.size()) return std::nullopt;
          if (in[i] != '"') {
            field += in[i];
          } else if (i + 1 < in.size() && in[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        }
      } else {
        while (i < in.size() && in[i] != delimiter && in[i] != '\r' && in[i] != '\n') {
          if (in[i] == '"') return std::nullopt;
          field += in[i++];
        }
      }
      fields.push_back(field);
      if (i < in.size() && in[i] == delimiter) {
        ++i;
        continue;
      }
      if (i < in.size() && in[i] != '\r' && in[i] != '\n') return std::nullopt;
      if (i < in.size()) {
        const char first = in[i++];
        if (i < in.size() && (in[i] == '\r' || in[i] == '\n') && in[i] != first) ++i;
      }
      break;
    }
    records.push_back(fields);
  }
  if (!records.empty() && records.back() == std::vector<std::string>{""} && in.back() != '\r' &&
      in.back() != '\n') {
    records.pop_back();
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const char delimiter = (bytes[0] & 1) != 0 ? '\t' : ',';
  const char mark = (bytes[0] & 2) != 0 ? '.' : ',';
  std::string_view in(reinterpret_cast<const char*>(bytes + 1), size - 1);
  std::string out;
  semicsv::SheetCounts counts;
  semicsv::ConvertSheet(in, delimiter, mark, &out, &counts);
  if (std::string_view(out).substr(0, 3) != "\xEF\xBB\xBF") std::abort();
  std::string buffer = "---" + std::string(in);
  std::string rest;
  semicsv::SheetCounts in_place_counts;
  const size_t written = semicsv::ConvertSheetInPlace(buffer.data() + 3, in.size(), delimiter,
                                                      mark, &rest, &in_place_counts);
  if (buffer.substr(0, written) + rest != out) std::abort();
  const auto same_counts = [&counts](const semicsv::SheetCounts& other) {
    return other.numbers == counts.numbers && other.dates == counts.dates &&
           other.formulas == counts.formulas && other.records == counts.records &&
           other.widest == counts.widest;
  };
  if (!same_counts(in_place_counts)) std::abort();
  // In two parts, split where a record begins after a byte the input's first byte picks, and
  // put together: the same again. (One part after the other: a thread for each input would
  // slow the fuzzer down more than it tells.)
  buffer = "---" + std::string(in);
  semicsv::SheetCounts parts_counts;
  const size_t split_from = in.empty() ? 0 : (bytes[0] >> 2) * in.size() / 64;
  std::vector<semicsv::SheetPart> parts = semicsv::ConvertSheetInParts(
      semicsv::BestKernel(), buffer.data() + 3, in.size(), delimiter, mark, &parts_counts,
      split_from, false);
  const size_t parts_size = semicsv::SheetPartsSize(parts);
  if (parts_size > buffer.size()) buffer.resize(parts_size);
  semicsv::JoinSheetParts(buffer.data() + 3, &parts);
  if (buffer.substr(0, parts_size) != out) std::abort();
  if (!same_counts(parts_counts)) std::abort();
  const std::optional<Records> result = ReadStrictly(std::string_view(out).substr(3), ';');
  if (!result) std::abort();
  if (in.substr(0, 3) == "\xEF\xBB\xBF") in.remove_prefix(3);
  const std::optional<Records> original = ReadStrictly(in, delimiter);
  if (!original) return 0;
  if (result->size() != original->size()) std::abort();
  if (counts.records != original->size() && counts.records != original->size() + 1) std::abort();
  uint64_t rewritten = 0, guarded = 0;
  for (size_t r = 0; r < original->size(); ++r) {
    const std::vector<std::string>& fields = (*original)[r];
    if ((*result)[r].size() != fields.size()) std::abort();
    for (size_t f = 0; f < fields.size(); ++f) {
      std::string alone;
      const semicsv::SheetField kind = semicsv::ConvertSheetField(fields[f], mark, &alone);
      if (kind == semicsv::SheetField::kNumber || kind == semicsv::SheetField::kDate) {
        ++rewritten;
      }
      if (kind == semicsv::SheetField::kFormulaText) ++guarded;
      // A field the conversion quotes is text, whatever its look, and guarded where it would
      // run as a formula.
      const bool quoted = fields[f].find_first_of(";\"\r\n") != std::string::npos;
      const std::string text =
          semicsv::RunsAsFormula(fields[f]) ? semicsv::kFormulaGuard + fields[f] : fields[f];
      if ((*result)[r][f] != (quoted ? text : alone)) std::abort();
    }
  }
  if (counts.numbers + counts.dates != rewritten) std::abort();
  if (counts.formulas != guarded) std::abort();
  return 0;
}
