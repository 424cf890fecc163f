// The fast lane of the sheet conversion: where nothing of the result waits, the fields of a
// 64-byte block that keep their bytes or their length are converted where they lie, on the
// block's masks, and moved down as one piece; the record loop reads in full only the fields
// the lane stops at. A template on the masks of one instruction set (block_masks.h), compiled
// in each of lane_scalar.cc, lane_sse2.cc and lane_avx2.cc, and chosen once by
// lane_dispatch.cc.
#ifndef SEMICSV_SHEET_LANE_H_
#define SEMICSV_SHEET_LANE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert.h"
#include "sheet/block_masks.h"
#include "sheet/fields.h"
#include "sheet/numbers.h"
#include "sheet/sheet.h"

namespace semicsv::sheet {

// A block of numbers, or of text without digits, is taken whole on its masks, so that the
// fields of a measurement's file cost no look of their own. The block's complete fields are
// taken where each is a plain decimal, an integer or text of neither kind, and their records
// are ended by LF or CR LF with no empty one among them; the bytes taken are returned, 0 where
// the block needs the look field by field, or -1 where the text masks would tell. The block
// begins with a field.
inline int WholeBlock(char* p, const BlockMasks& m, char decimal_mark, uint64_t* fields,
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

/// The lane of each instruction set, and the one that goes with `kernel`, the byte conversion's
/// choice for this processor.
bool ScalarLane(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
                size_t* end_of_piece, uint64_t* fields, char* last_end, SheetCounts* counts);
bool Sse2Lane(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
              size_t* end_of_piece, uint64_t* fields, char* last_end, SheetCounts* counts);
bool Avx2Lane(char* data, size_t size, char delimiter, char decimal_mark, size_t* at,
              size_t* end_of_piece, uint64_t* fields, char* last_end, SheetCounts* counts);
Lane LaneFor(Kernel kernel);

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_LANE_H_
