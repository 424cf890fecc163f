// The drop program's own words, one table per language: a third language is a table, not a
// change of code. Each text that names something has it as {1}, {2}, ... in its place.
#ifndef SEMICSV_DROP_WORDS_H_
#define SEMICSV_DROP_WORDS_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace semicsv {

struct DropWords {
  std::string_view language;  // ISO 639-1: "en", "de"
  char group_separator;       // between groups of three digits in a count

  // How to use the program, on Windows and elsewhere (lines that end in a line feed).
  std::string_view usage_windows;
  std::string_view usage_posix;

  // A line for each file, or folder: {1} its path, unless said otherwise.
  std::string_view converted;          // {1} the result's path, {2} what was rewritten, or ""
  std::string_view already_converted;  // {1} the earlier result's path
  std::string_view earlier_result;
  std::string_view partial_result;
  std::string_view workbook;
  std::string_view not_on_disk;
  std::string_view foreign_link;
  std::string_view replaced;
  std::string_view separated;
  std::string_view no_columns;
  std::string_view empty;
  std::string_view not_text;
  std::string_view folder_without_files;
  std::string_view folder_unreadable;  // {2} the system's reason
  std::string_view read_failed;        // {1} what failed: "open PATH: REASON"
  std::string_view write_failed;       // the same
  std::string_view out_of_memory;

  // Hints behind a failure that the user can act on.
  std::string_view hint_folder_denied;
  std::string_view hint_file_held;

  // What was rewritten, inside the line of a converted file: " (" and its parts, each after
  // the one before and `then`, and ")".
  std::string_view one_number, numbers;  // {1} the count
  std::string_view one_date, dates;
  std::string_view and_;
  std::string_view rewritten_comma;  // {1} the numbers and dates
  std::string_view rewritten_point;
  std::string_view one_formula, formulas;  // {1} the count of text cells kept from running
  std::string_view then;

  // Lines about a converted file, behind its own.
  std::string_view not_utf8;      // {1} the offset of the first byte that is not, {2} the path
  std::string_view too_many_rows;     // {1} a sheet's rows, {2} the result's, {3} its path
  std::string_view too_many_columns;  // {1} a sheet's columns, {2} the widest row's, {3} path
  std::string_view removed_leftover;  // {1} the path of what a stopped run left

  // The summary of a drop of more than one file.
  std::string_view one_file_converted, files_converted;  // {1} the count
  std::string_view skipped;                               // ", {1} skipped"
  std::string_view failed;

  // The console window of its own.
  std::string_view press_any_key;  // ends in a line feed
  std::string_view send_to_offer;
  std::string_view send_to_added;       // {1} the shortcut's path
  std::string_view send_to_how;         // {1} the menu entry's name; ends in a line feed
  std::string_view send_to_failed;      // {1} the system's reason
  std::string_view send_to_from_temp;   // ends in a line feed
  std::string_view out_of_memory_all;   // ends in a line feed
};

/// The table of `language` (ISO 639-1), or English's where there is none.
const DropWords& WordsFor(std::string_view language);
/// The table of the first of `languages`, in the order the user prefers them, that has one;
/// English's where none has.
const DropWords& WordsFor(const std::vector<std::string>& languages);

/// `pattern` with {1}, {2}, ... replaced by `values`, in their order.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

/// A count as the words write it: "12,840" in English, "12.840" in German.
std::string Count(const DropWords& words, uint64_t count);

/// A line of the report: `text` with its control characters written out (Printable) and a line
/// feed, in red where `failure` and `colour`.
std::string ReportLine(std::string_view text, bool failure, bool colour);

}  // namespace semicsv

#endif  // SEMICSV_DROP_WORDS_H_
