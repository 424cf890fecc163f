#include "sheet/records.h"

#include <cstdint>
#include <cstring>

#include "sheet/calc_reader.h"
#include "sheet/fields.h"
#include "sheet/lane.h"
#include "sheet/numbers.h"
#include "sheet/sinks.h"

namespace semicsv::sheet {

size_t MarkSize(std::string_view in) {
  return in.substr(0, kByteOrderMarkSize) == std::string_view(kByteOrderMark, kByteOrderMarkSize)
             ? kByteOrderMarkSize
             : 0;
}

namespace {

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
    // The guard goes in front, and the text follows from the input's own bytes where they are
    // what it is written as (the whole field, or all but its opening quote), so that a field of
    // gigabytes is not copied for one byte more.
    const auto guarded = [&](std::string_view shown, bool quoted) {
      ++counts->formulas;
      const std::string_view raw = reader.raw();
      if (quoted && !raw.empty()) {
        sink->Put("\"");
        sink->Put(kFormulaGuard);
        sink->PutInput(raw.substr(1), reader.pos());
      } else if (!quoted && !NeedsQuotes(shown)) {
        sink->Put(kFormulaGuard);
        sink->PutInput(shown, reader.pos());
      } else {
        WriteQuoted(kFormulaGuard + std::string(shown), &field);
      }
    };
    if (reader.raw_holds_quotes()) {
      // Text with quotes is never a number or a date, and stays quoted; its bytes are the
      // input's own.
      if (IsFormulaLead(reader.raw()[1])) {
        guarded({}, true);
      } else {
        sink->PutInput(reader.raw(), reader.pos());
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
    } else if (const size_t dot =
                   text.size() <= kLongestValue ? PlainDecimalPoint(text) : std::string_view::npos;
               dot != std::string_view::npos) {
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

}  // namespace

void ConvertRecords(std::string_view in, char delimiter, char decimal_mark, std::string* out,
                    SheetCounts* counts) {
  StringSink sink(out);
  Convert(in, delimiter, decimal_mark, &sink, counts);
}

size_t ConvertPart(Kernel kernel, char* data, size_t size, char delimiter, char decimal_mark,
                   bool later, std::string* rest, SheetCounts* counts) {
  InPlaceSink sink(data, later ? 0 : 3, rest);
  Convert(std::string_view(data, size), delimiter, decimal_mark, &sink, counts, LaneFor(kernel),
          later);
  return sink.Finish();
}

}  // namespace semicsv::sheet
