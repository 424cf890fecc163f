// What the drop program decides from a file's name and its first bytes alone: which files it
// leaves alone, and what a result is called. No I/O here, so that every rule is tested on its own.
#ifndef SEMICSV_DROP_RULES_H_
#define SEMICSV_DROP_RULES_H_

#include <string>
#include <string_view>

namespace semicsv {

/// Whether the last part of `path` ends with `ending`, letters compared without case (ASCII).
bool NameEndsWith(std::string_view path, std::string_view ending);

/// Whether `path` names an earlier result: "x-semicolon.csv", or a numbered one such as
/// "x-semicolon (2).csv", in any letter case.
bool IsEarlierResult(std::string_view path);

/// Whether `path` names the partial file of a result ("x-semicolon.csv.semicsv-partial", with
/// "-N" behind where that was taken), which a run stopped part way leaves behind: a result's name
/// with the suffix, or one cut short to 255 bytes for it (at most three less, at a character's
/// start), whose stem no longer shows what it was.
bool IsPartialResult(std::string_view path);

/// Whether `head`, the first bytes of a file (up to 3), is how a partial file of a run begins:
/// with the mark or part of it, or with nothing written yet (no byte, or room reserved and still
/// zero). A file that begins otherwise is not a leftover, whatever its name.
bool BeginsAsPartialResult(std::string_view head);

/// The folder part of `path`, without its last separator: "" for a name alone.
std::string FolderOf(const std::string& path);

/// Whether a key pressed is the key of `letter` ('A' to 'Z'): by its key code, which names the
/// key whatever the layout writes with it (on a Cyrillic layout the S key writes "ы"), or by the
/// character it wrote (a terminal's input may name no key, or name it otherwise).
bool IsLetterKey(char16_t character, unsigned short code, char letter);

/// Whether a file in a dropped folder is one to convert: a .csv, .tsv or .txt file.
bool IsTextFileName(std::string_view path);

/// Whether the file's name says it is tab-separated: a .tsv file.
bool IsTabSeparatedName(std::string_view path);

/// Whether `path` is named as a workbook (.xlsx, .xlsm, .xlsb or .xls).
bool IsWorkbookName(std::string_view path);

/// Whether a file's first bytes are those of a workbook: a zip archive (.xlsx and its kin) or an
/// old Office compound file (.xls).
bool BeginsLikeWorkbook(std::string_view head);

/// What a dropped file's first lines say it is.
enum class TableKind {
  kComma,      // a table separated by ","
  kTab,        // a table separated by tabs
  kSemicolon,  // a table separated by ";" already: nothing to convert
  kNoColumns,  // text, but no separator splits its lines alike: one column, prose, a note
  kEmpty,      // nothing but a byte-order mark, spaces or line ends
  kNotText,    // NUL bytes outside UTF-16 and UTF-32, or the signature of a PDF, image or archive
};

/// How many of a file's first lines JudgeTable reads, at most.
inline constexpr int kLinesJudged = 20;

/// Judges a file from `head`, its first bytes, of which `whole` says whether they are all of
/// it. Its lines are read as CSV (a field that begins with `"` is quoted, separators and line
/// ends inside it are data), up to kLinesJudged, blank ones left out; a line cut off by the
/// head's end counts only when it is the only one. A separator of ",", tab and ";" makes a
/// table where it splits most lines (more than half) into one number of fields, two or more,
/// and nearly all (three in four, or all but one) from one such line, the header, to the last
/// such line: what stands above the header (a title, a count, comments) or below the table (a
/// total, a note), and a ragged row, do not decide. It makes one too where it splits every line
/// into two fields or more but none into more than the first line (rows that leave off empty
/// fields). Two fields of which every line is one number as German writes it ("-2.500,00")
/// are a column of amounts, not a table. Where more than one separator makes a table: one that
/// leaves no '"' inside a field it does not quote, then the one that splits more lines, then
/// lines of one width before rows that leave off fields, then the one that gives more fields,
/// then one whose commas are not mostly between digits, then "," before tab before ";". A
/// UTF-8, UTF-16 or UTF-32 mark is looked through; without one the text is taken as bytes,
/// which serves any code page that keeps ASCII. `tab_by_name` (a .tsv file) makes any table
/// tab-separated. Where no separator makes a table, the same is judged again with the lines that
/// begin with "#", "!" or "^" left out: comments above a table or among its rows.
TableKind JudgeTable(std::string_view head, bool whole, bool tab_by_name);

/// The result's path beside `input`, named after it less its last extension: "sales.csv" gives
/// "sales-semicolon.csv", "list" gives "list-semicolon.csv", ".hidden" gives
/// ".hidden-semicolon.csv". A name so long that its result, numbered up to " (9999)", would
/// pass the 255 bytes a file name may have is cut short at a character's end first.
std::string ResultPathFor(const std::string& input);

/// The `number`th choice of a name for `path`: `path` itself for 1, then, as Explorer numbers
/// copies, "sales-semicolon (2).csv" for "sales-semicolon.csv" and 2.
std::string NumberedPath(const std::string& path, int number);

/// A folder can hold thousands of copies of a name; beyond this many the drop gives up on it.
inline constexpr int kMaxNumber = 9999;

}  // namespace semicsv

#endif  // SEMICSV_DROP_RULES_H_
