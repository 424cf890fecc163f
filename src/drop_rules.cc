#include "drop_rules.h"

#include <cstddef>

namespace semicsv {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The last part of a path: what follows its last "\", "/" or drive colon.
std::string_view NameOf(std::string_view path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Which of the three separators a first line holds.
struct Separators {
  bool semicolon = false;
  bool comma = false;
  bool tab = false;
};

// The separators in the first line of `text`, read in units of `unit` bytes: 1, or 2 for UTF-16
// with `big_endian` saying its byte order.
Separators FirstLineSeparators(std::string_view text, size_t unit, bool big_endian) {
  Separators found;
  for (size_t i = 0; i + unit <= text.size(); i += unit) {
    unsigned value = static_cast<unsigned char>(text[i]);
    if (unit == 2) {
      const unsigned other = static_cast<unsigned char>(text[i + 1]);
      value = big_endian ? (value << 8 | other) : (other << 8 | value);
    }
    if (value == '\n' || value == '\r') break;
    found.semicolon |= value == ';';
    found.comma |= value == ',';
    found.tab |= value == '\t';
  }
  return found;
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

bool IsTextFileName(std::string_view path) {
  return NameEndsWith(path, ".csv") || IsTabSeparatedName(path);
}

bool IsTabSeparatedName(std::string_view path) {
  return NameEndsWith(path, ".tsv") || NameEndsWith(path, ".txt");
}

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

bool AlreadySeparatedBySemicolons(std::string_view head, bool tab_separated) {
  size_t unit = 1;
  bool big_endian = false;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") {
    head.remove_prefix(3);
  } else if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") {
    unit = 2;
    big_endian = head[0] == '\xFE';
    head.remove_prefix(2);
  }
  const Separators found = FirstLineSeparators(head, unit, big_endian);
  return found.semicolon && !found.comma && !(tab_separated && found.tab);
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
