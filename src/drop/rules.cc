#include "drop/rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "decode.h"
#include "platform/file.h"

namespace semicsv {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The last part of a path: what follows its last "\", "/" or drive colon.
std::string_view NameOf(std::string_view path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The text of a head as the values of its characters, where only ASCII matters: UTF-16 and
// UTF-32 read by their mark, anything else byte by byte. Values above ASCII stand as they are.
std::vector<uint32_t> Characters(std::string_view head, TextForm form) {
  const size_t unit = form == TextForm::kBytes ? 1 : MarkSize(form);
  const bool big_endian = form == TextForm::kUtf16Be || form == TextForm::kUtf32Be;
  std::vector<uint32_t> characters;
  characters.reserve(head.size() / unit);
  for (size_t i = 0; i + unit <= head.size(); i += unit) {
    uint32_t value = 0;
    for (size_t byte = 0; byte < unit; ++byte) {
      const uint32_t next = static_cast<unsigned char>(head[i + (big_endian ? byte : unit - 1 - byte)]);
      value = value << 8 | next;
    }
    characters.push_back(value);
  }
  return characters;
}

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Whether text[begin, end) is one number as German writes it, and nothing else: a sign, digits
// in groups of three behind points or without, a decimal comma and digits ("-2.500,00",
// "12,50"). A line of such numbers split by commas is a column of amounts, not two columns.
bool IsDecimalCommaNumber(const std::vector<uint32_t>& text, size_t begin, size_t end) {
  size_t i = begin;
  if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = 0;
  bool grouped = false;
  for (; i < end && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      // A group is three digits behind the point, and the first one at most three.
      if (digits == 0 || (grouped ? digits != 3 : digits > 3)) return false;
      grouped = true;
      digits = 0;
    } else {
      ++digits;
    }
  }
  if (digits == 0 || (grouped && digits != 3) || i >= end || text[i] != ',') return false;
  ++i;
  if (i >= end) return false;
  for (; i < end; ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

// How `separator` splits the first lines of `text`.
struct Split {
  std::vector<int> widths;      // the fields of each line read, blank lines left out
  std::vector<bool> number;     // for each: it is one number with a decimal comma (",")
  std::vector<bool> decimal;    // for each: it holds commas, each with digits on either side
  bool stray_quotes = false;    // whether a '"' stood inside a field not quoted
};

// With `skip_comments`, a line that begins with "#", "!" or "^" (comments above a table, or
// among its rows, as data files and logs write them) is left out.
Split SplitLines(const std::vector<uint32_t>& text, bool whole, uint32_t separator,
                 bool skip_comments = false) {
  Split split;
  int fields = 1;
  bool field_start = true;
  bool quoted = false;
  bool blank = true;
  size_t line_begin = 0;
  bool decimal = separator == ',';  // so far in this line
  const auto end_line = [&](size_t line_end) {
    split.widths.push_back(fields);
    split.number.push_back(separator == ',' && fields == 2 &&
                           IsDecimalCommaNumber(text, line_begin, line_end));
    split.decimal.push_back(decimal && fields > 1);
  };
  for (size_t i = 0; i < text.size() && split.widths.size() < static_cast<size_t>(kLinesJudged);
       ++i) {
    const uint32_t c = text[i];
    if (skip_comments && blank && !quoted && i == line_begin && (c == '#' || c == '!' || c == '^')) {
      while (i + 1 < text.size() && text[i + 1] != '\r' && text[i + 1] != '\n') ++i;
      continue;
    }
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (!blank) end_line(i);
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      fields = 1;
      field_start = true;
      blank = true;
      line_begin = i + 1;
      decimal = separator == ',';
      continue;
    }
    blank = false;
    if (c == separator) {
      if (i == 0 || !IsDigit(text[i - 1]) || i + 1 >= text.size() || !IsDigit(text[i + 1])) {
        decimal = false;
      }
      ++fields;
      field_start = true;
      continue;
    }
    if (c == '"') {
      if (field_start) {
        quoted = true;
      } else {
        split.stray_quotes = true;
      }
    }
    field_start = false;
  }
  // A line that the head cuts off may be split wrongly; it counts only where it is all there is.
  if (!blank && (whole || split.widths.empty()) &&
      split.widths.size() < static_cast<size_t>(kLinesJudged)) {
    end_line(text.size());
  }
  return split;
}

// How well a separator does: the width its table has, and how many lines it splits so.
struct Vote {
  int width = 0;
  int lines = 0;
  bool table = false;
  bool regular = true;   // its lines have one width, not rows that leave off fields
  bool clean = true;     // no '"' inside a field that is not quoted
  bool decimal = false;  // most lines of the width hold only commas between digits
};

Vote VoteFor(const Split& split) {
  const int read = static_cast<int>(split.widths.size());
  std::map<int, int> lines_of_width;
  for (const int width : split.widths) {
    if (width >= 2) ++lines_of_width[width];
  }
  Vote vote;
  for (const auto& [width, lines] : lines_of_width) {
    if (lines >= vote.lines) vote = Vote{width, lines, false};
  }
  if (vote.lines > 0) {
    // The table runs from its header, the first line of its width below whatever heads the
    // file (a title, a count, comments, an account's details), to its last line of that width,
    // above whatever ends it (a total, a note); in between, nearly every line has the width.
    // Prose with a comma here and there has no such block.
    int last = read - 1;
    while (split.widths[last] != vote.width) --last;
    for (int header = 0; header <= last && !vote.table; ++header) {
      if (split.widths[header] != vote.width) continue;
      const int lines = static_cast<int>(
          std::count(split.widths.begin() + header, split.widths.begin() + last + 1, vote.width));
      const int span = last - header + 1;
      if ((4 * lines >= 3 * span || span - lines <= 1) && 2 * lines > read) {
        vote.lines = lines;
        vote.table = true;
      }
    }
  }
  // Rows that leave off their empty last fields, under a header that names them all: every line
  // counts, but lines of one width do better where they are as many.
  if (!vote.table && read >= 2 && split.widths.front() >= 2 &&
      std::all_of(split.widths.begin(), split.widths.end(),
                  [&](int width) { return width >= 2 && width <= split.widths.front(); })) {
    vote = Vote{split.widths.front(), read, true, false};
  }
  vote.clean = !split.stray_quotes;
  int decimal = 0, numbers = 0;
  for (int i = 0; i < read; ++i) {
    decimal += split.widths[i] == vote.width && split.decimal[i];
    numbers += split.widths[i] == vote.width && split.number[i];
  }
  vote.decimal = 2 * decimal > vote.lines;
  // Lines that are each one number with a decimal comma ("12,50", "-2.500,00") are a column of
  // amounts under a header of one field, if any, not two columns.
  if (vote.table && vote.width == 2 && numbers >= vote.lines) vote.table = false;
  return vote;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Signatures of files that are no text: PDF, PNG, JPEG, GIF, gzip, 7-Zip, RAR and xz.
bool BeginsLikeNonText(std::string_view head) {
  for (const std::string_view signature :
       {std::string_view("%PDF-"), std::string_view("\x89PNG\r\n\x1A\n"),
        std::string_view("\xFF\xD8\xFF"), std::string_view("GIF87a"), std::string_view("GIF89a"),
        std::string_view("\x1F\x8B"), std::string_view("7z\xBC\xAF\x27\x1C"),
        std::string_view("Rar!\x1A\x07"), std::string_view("\xFD" "7zXZ")}) {
    if (StartsWith(head, signature)) return true;
  }
  return false;
}

}  // namespace

bool NameEndsWith(std::string_view path, std::string_view ending) {
  const std::string_view name = NameOf(path);
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (LowerAscii(tail[i]) != LowerAscii(ending[i])) return false;
  }
  return true;
}

bool IsEarlierResult(std::string_view path) {
  if (NameEndsWith(path, "-semicolon.csv")) return true;
  // "-semicolon (N).csv": the names that a result takes when the first one is taken.
  if (!NameEndsWith(path, ").csv")) return false;
  std::string_view name = NameOf(path);
  name.remove_suffix(5);
  size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
         name[name.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return false;
  name.remove_suffix(digits);
  return NameEndsWith(name, "-semicolon (");
}

bool IsPartialResult(std::string_view path) {
  std::string_view name = NameOf(path);
  // "-N" behind the suffix.
  size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
         name[name.size() - 1 - digits] <= '9') {
    ++digits;
  }
  const size_t full_size = name.size();
  if (digits > 0 && digits < name.size() && name[name.size() - 1 - digits] == '-') {
    name.remove_suffix(digits + 1);
  }
  constexpr std::string_view kSuffix = ".semicsv-partial";
  if (name.size() < kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  name.remove_suffix(kSuffix.size());
  // A result's name cut short for the suffix no longer shows what it was: its length does. In
  // UTF-8 a cut name of UTF-16 units is as long or longer.
  return IsEarlierResult(name) || full_size + kCutNameShortfall >= kNameMax;
}

bool BeginsAsPartialResult(std::string_view head) {
  head = head.substr(0, 3);
  return head == std::string_view("\xEF\xBB\xBF").substr(0, head.size()) ||
         head.find_first_not_of('\0') == std::string_view::npos;
}

std::string FolderOf(const std::string& path) {
  const size_t name = path.size() - NameOf(path).size();
  if (name == 0) return "";
  // A drive's root ("C:\", "C:") or the file system's ("/") keeps its separator.
  if (name == 1 || path[name - 1] == ':' || (name == 3 && path[1] == ':')) {
    return path.substr(0, name);
  }
  return path.substr(0, name - 1);
}

bool IsTextFileName(std::string_view path) {
  return NameEndsWith(path, ".csv") || NameEndsWith(path, ".tsv") || NameEndsWith(path, ".txt");
}

bool IsTabSeparatedName(std::string_view path) { return NameEndsWith(path, ".tsv"); }

bool IsWorkbookName(std::string_view path) {
  for (const char* ending : {".xlsx", ".xlsm", ".xlsb", ".xls"}) {
    if (NameEndsWith(path, ending)) return true;
  }
  return false;
}

bool BeginsLikeWorkbook(std::string_view head) {
  constexpr std::string_view kZip("PK\x03\x04", 4);
  constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  return head.substr(0, kZip.size()) == kZip ||
         head.substr(0, kCompoundFile.size()) == kCompoundFile;
}

TableKind JudgeTable(std::string_view head, bool whole, bool tab_by_name) {
  if (BeginsLikeWorkbook(head) || BeginsLikeNonText(head)) return TableKind::kNotText;
  const TextForm form = FormFromMark(head.data(), head.size(), whole).value_or(TextForm::kBytes);
  if (form == TextForm::kBytes && StartsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
  head.remove_prefix(std::min(head.size(), MarkSize(form)));
  const std::vector<uint32_t> text = Characters(head, form);
  bool blank = true;
  for (const uint32_t c : text) {
    if (c == 0) return TableKind::kNotText;
    blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
  }
  if (blank) return TableKind::kEmpty;
  // A .tsv is read by its tabs wherever they split its lines; one that was written with commas
  // or semicolons under that name is read by what splits it.
  if (tab_by_name && (VoteFor(SplitLines(text, whole, '\t', false)).table ||
                      VoteFor(SplitLines(text, whole, '\t', true)).table)) {
    return TableKind::kTab;
  }
  struct Candidate {
    uint32_t separator;
    TableKind kind;
  };
  // In the order that breaks the last tie.
  constexpr Candidate kCandidates[] = {
      {',', TableKind::kComma}, {'\t', TableKind::kTab}, {';', TableKind::kSemicolon}};
  TableKind best = TableKind::kNoColumns;
  Vote best_vote;
  // Comment lines are left out only where the lines with them make no table, so that a table
  // whose own fields begin with "#" is judged as before.
  for (int pass = 0; pass < 2 && best == TableKind::kNoColumns; ++pass) {
    for (const Candidate& candidate : kCandidates) {
      const Vote vote = VoteFor(SplitLines(text, whole, candidate.separator, pass == 1));
      if (!vote.table) continue;
      // Lines split alike first: a German ";" file whose text holds commas is split by them
      // on fewer lines. Then lines of one width before rows as ragged as commas in text make
      // them, then fields, and last, commas that are decimal ones lose.
      const bool separates = !vote.decimal, best_separates = !best_vote.decimal;
      if (best == TableKind::kNoColumns ||
          std::tie(vote.clean, vote.lines, vote.regular, vote.width, separates) >
              std::tie(best_vote.clean, best_vote.lines, best_vote.regular, best_vote.width,
                       best_separates)) {
        best = candidate.kind;
        best_vote = vote;
      }
    }
  }
  // A .tsv of one column is still one column of a tab table.
  if (tab_by_name && best != TableKind::kComma && best != TableKind::kSemicolon) {
    return TableKind::kTab;
  }
  return best;
}

std::string ResultPathFor(const std::string& input) {
  constexpr std::string_view kEnding = "-semicolon.csv";
  // The ending and the longest number that NumberedPath may insert.
  constexpr size_t kMostStem = 255 - kEnding.size() - std::string_view(" (9999)").size();
  const size_t name = input.size() - NameOf(input).size();
  const size_t dot = input.find_last_of('.');
  size_t stem_end = dot != std::string::npos && dot > name ? dot : input.size();
  if (stem_end - name > kMostStem) {
    stem_end = name + kMostStem;
    // Not inside a UTF-8 character: back to the first byte of the one that would be cut.
    while (stem_end > name && (static_cast<unsigned char>(input[stem_end]) & 0xC0) == 0x80) {
      --stem_end;
    }
  }
  return input.substr(0, stem_end) + std::string(kEnding);
}

bool IsLetterKey(char16_t character, unsigned short code, char letter) {
  // Windows codes the letter keys by their capitals.
  return code == static_cast<unsigned char>(letter) || character == static_cast<char16_t>(letter) ||
         character == static_cast<char16_t>(letter - 'A' + 'a');
}

std::string NumberedPath(const std::string& path, int number) {
  if (number <= 1) return path;
  const size_t name = path.size() - NameOf(path).size();
  const size_t dot = path.find_last_of('.');
  const size_t stem_end = dot != std::string::npos && dot > name ? dot : path.size();
  return path.substr(0, stem_end) + " (" + std::to_string(number) + ")" + path.substr(stem_end);
}

}  // namespace semicsv
