// Reading CSV as LibreOffice Calc reads it in English: fields and their line ends, quoted fields
// with their doubled quotes, and the quotes that are not well formed (blanks around them, a lone
// quote, text after a closing one, a quote that never closes), each read as Calc reads it,
// measured rather than guessed. A field is handed on as the input's own bytes wherever it can be,
// so that a large one is never copied.
#ifndef SEMICSV_SHEET_CALC_READER_H_
#define SEMICSV_SHEET_CALC_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sheet/text.h"

namespace semicsv::sheet {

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

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_CALC_READER_H_
