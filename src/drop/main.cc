// semicsv-drop: for those who never open a console. Every argument is a file or a folder that was
// dropped on the program (in Explorer, or sent to it from the Send To menu; on Linux, from a
// desktop or a script); each file is converted beside itself for the user's spreadsheet, one
// report line each, and a window that Explorer opened for it stays until a key is pressed.
#include <cstdint>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert_file.h"
#include "drop/files.h"
#include "drop/rules.h"
#include "drop/words.h"
#include "platform/console.h"
#include "platform/drop_inputs.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "sheet/sheet.h"
#if defined(_WIN32)
#include "platform/code_page.h"
#include "windows/send_to_win32.h"
#endif

namespace semicsv {
namespace {

// A sheet's rows and columns (A to XFD).
constexpr uint64_t kSheetRows = 1048576;
constexpr uint64_t kSheetColumns = 16384;

// What the sheet conversion rewrote, for the line of a converted file; empty where it rewrote
// nothing.
std::string Rewritten(const DropWords& words, const SheetCounts& counts, char decimal_mark) {
  std::string what;
  if (counts.numbers > 0) {
    what = Fill(counts.numbers == 1 ? words.one_number : words.numbers,
                {Count(words, counts.numbers)});
  }
  if (counts.dates > 0) {
    if (!what.empty()) what += words.and_;
    what += Fill(counts.dates == 1 ? words.one_date : words.dates, {Count(words, counts.dates)});
  }
  std::string parts;
  if (!what.empty()) {
    parts = Fill(decimal_mark == ',' ? words.rewritten_comma : words.rewritten_point, {what});
  }
  if (counts.formulas > 0) {
    if (!parts.empty()) parts += words.then;
    parts += Fill(counts.formulas == 1 ? words.one_formula : words.formulas,
                  {Count(words, counts.formulas)});
  }
  return parts.empty() ? parts : " (" + parts + ")";
}

// The report a person reads: a line for each file, what happened to it, failures in red where
// the console shows colour, and a summary where more than one file was dropped.
class Report {
 public:
  Report(const DropWords& words, bool colour) : words_(words), colour_(colour) {}

  void Converted(const std::string& line) { Say(line, &converted_, false); }
  void Skipped(const std::string& line) { Say(line, &skipped_, false); }
  void Failed(const std::string& line) { Say(line, &failed_, true); }
  // A line more about a file already reported.
  void Note(const std::string& line) { WriteToStdout(ReportLine(line, false, colour_)); }

  // A failed read or write, with what the user can do about it.
  void FailedWith(std::string_view pattern, const std::string& failure, bool writing) {
    std::string line = Fill(pattern, {failure});
    switch (HintFor(failure, writing)) {
      case Hint::kFolderDenied:
        line += words_.hint_folder_denied;
        break;
      case Hint::kFileHeld:
        line += words_.hint_file_held;
        break;
      case Hint::kNone:
        break;
    }
    Failed(line);
  }

  void Summary() const {
    if (converted_ + skipped_ + failed_ < 2) return;
    std::string line = Fill(converted_ == 1 ? words_.one_file_converted : words_.files_converted,
                            {Count(words_, converted_)});
    if (skipped_ > 0) line += Fill(words_.skipped, {Count(words_, skipped_)});
    if (failed_ > 0) line += Fill(words_.failed, {Count(words_, failed_)});
    WriteToStdout(ReportLine(line, false, colour_));
  }

  bool any_failed() const { return failed_ > 0; }

 private:
  void Say(const std::string& line, uint64_t* count, bool failure) {
    ++*count;
    WriteToStdout(ReportLine(line, failure, colour_));
  }

  const DropWords& words_;
  const bool colour_;
  uint64_t converted_ = 0, skipped_ = 0, failed_ = 0;
};

// Whether the window the run shows in was made for it and closes when it ends, so that the run
// waits for a key after its report: Explorer's, or a terminal that a desktop entry opened, which
// asks with --pause (a terminal cannot tell it from one that `script` or `ssh -t` made).
bool WindowIsOwn(bool pause) {
#if defined(_WIN32)
  if (ConsoleIsOwn()) return true;
#endif
  return pause && StdinIsConsole();
}

// Whether the arguments ask to wait for a key at the end: --pause before every file.
bool PauseAsked(int argc, char** argv) { return argc > 1 && std::string_view(argv[1]) == "--pause"; }

// The line of a file left alone for `reason`, with {1} for its path.
std::string_view SkippedBecause(const DropWords& words, Reason reason) {
  switch (reason) {
    case Reason::kWorkbook:
      return words.workbook;
    case Reason::kNotOnDisk:
      return words.not_on_disk;
    case Reason::kForeignLink:
      return words.foreign_link;
    case Reason::kReplaced:
      return words.replaced;
    case Reason::kSeparated:
      return words.separated;
    case Reason::kNoColumns:
      return words.no_columns;
    case Reason::kEmpty:
      return words.empty;
    case Reason::kNotText:
    case Reason::kReadFailed:
      break;
  }
  return words.not_text;
}

int Run(int argc, char** argv) {
  // A closed pipe or a full log on the report must not end the run before every file is done.
  ReportBrokenPipesAsErrors();
  ReportFileSizeLimitsAsErrors();
  // Named, not a temporary, so that no reference into the table looks bound to one.
  const std::vector<std::string> languages = UserLanguages();
  const DropWords& words = WordsFor(languages);
  const bool colour = StdoutTakesColour();
  Report report(words, colour);
  std::vector<std::string> args = CommandLineArguments(argc, argv);
  const bool pause = args.size() > 1 && args[1] == "--pause";
  if (pause) args.erase(args.begin() + 1);
  // Numbers are written as the user's spreadsheet reads them.
  const char decimal_mark = UserDecimalMark();
  LegacyReader read_in_code_page;
#if defined(_WIN32)
  // A file without a mark that is not UTF-8, and not mostly UTF-8 either, was written in the
  // system's code page, as Excel writes a plain CSV file: it is read as Excel reads it. Where
  // that code page is UTF-8 itself, or the text is UTF-8 with a stray byte, the bytes stay,
  // with a line that says so.
  const unsigned code_page = AnsiCodePage();
  if (code_page != kUtf8CodePage) {
    read_in_code_page = [code_page](const char* data, size_t size, ByteBuffer* out) {
      return CodePageToUtf8(code_page, data, size, out);
    };
  }
#endif
  // Asked how to use it or which it is, from a console: the answer on standard output, as any
  // program gives it, and nothing converted. A file manager passes whole paths, never these.
  if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
#if defined(_WIN32)
    WriteToStdout(words.usage_windows);
#else
    WriteToStdout(words.usage_posix);
#endif
    if (WindowIsOwn(pause)) WaitForKey(words.press_any_key);
    return 0;
  }
  if (args.size() > 1 && args[1] == "--version") {
    WriteToStdout("semicsv-drop " SEMICSV_VERSION "\n");
    if (WindowIsOwn(pause)) WaitForKey(words.press_any_key);
    return 0;
  }
  if (args.size() < 2) {
#if defined(_WIN32)
    WriteToStderr(words.usage_windows);
    if (ConsoleIsOwn()) return OfferSendTo(words, colour);
#else
    WriteToStderr(words.usage_posix);
    if (WindowIsOwn(pause)) WaitForKey(words.press_any_key);
#endif
    return 2;
  }
  std::set<std::string> cleared;  // folders whose leftovers are gone
  for (const DroppedFile& dropped : DroppedFiles(args)) {
    const std::string& input = dropped.path;
    if (dropped.note == FolderNote::kUnreadable) {
      report.Failed(Fill(words.folder_unreadable, {input, dropped.reason}));
      continue;
    }
    if (dropped.note == FolderNote::kWithoutFiles) {
      report.Skipped(Fill(words.folder_without_files, {input}));
      continue;
    }
    // Converted again, a result would lose its separators to underscores: dropping a whole
    // folder's files, earlier results among them, must not do that.
    if (IsEarlierResult(input)) {
      report.Skipped(Fill(words.earlier_result, {input}));
      continue;
    }
    if (IsPartialResult(input)) {
      report.Skipped(Fill(words.partial_result, {input}));
      continue;
    }
    char delimiter = ',';
    Head head;
    if (const auto why = ReasonNotToConvert(dropped, &delimiter, &head)) {
      if (why->reason == Reason::kReadFailed) {
        report.FailedWith(words.read_failed, why->failure, false);
      } else {
        report.Skipped(Fill(SkippedBecause(words, why->reason), {input}));
      }
      continue;
    }
    // Never in place of an existing file (an earlier result may hold the user's own edits), and
    // never under its name before it is whole.
    const std::string wanted = ResultPathFor(input);
    // What stopped runs left in the folder goes, once a drop writes there again.
    const std::string folder = FolderOf(wanted);
    if (cleared.insert(folder).second) {
      for (const std::string& left : RemoveLeftoverPartials(folder)) {
        report.Note(Fill(words.removed_leftover, {left}));
      }
    }
    // No more readable than its input: a private file's result stays private.
    NewFile output([&wanted](int number) { return NumberedPath(wanted, number); }, kMaxNumber,
                   head.permissions & 0666, head.group);
    if (output.failure()) {
      report.FailedWith(words.write_failed, output.failure()->Message(), true);
      continue;
    }
    Conversion conversion;
    SheetCounts counts;
    std::string earlier;  // an earlier result that holds what this one would
    try {
      conversion = ConvertFileForSheet(
          input, &output, delimiter, decimal_mark, read_in_code_page, &counts,
          [&wanted, &earlier](const char* data, size_t size) {
            // A drop repeated makes no copy of a result that is there, unchanged.
            for (int number = 1; number <= kMaxNumber; ++number) {
              const std::string name = NumberedPath(wanted, number);
              const Holds holds = FileHolds(name, data, size);
              if (holds == Holds::kNoFile) break;
              if (holds == Holds::kSame) {
                earlier = name;
                return true;
              }
            }
            return false;
          },
          head.identity);
    } catch (const std::bad_alloc&) {
      report.Failed(Fill(words.out_of_memory, {input}));
      continue;
    }
    if (conversion.failure &&
        conversion.failure->step == ConversionFailure::Step::kReplaced) {
      report.Skipped(Fill(words.replaced, {input}));
      continue;
    }
    if (conversion.failure) {
      const bool writing = conversion.failure->step == ConversionFailure::Step::kWrite;
      report.FailedWith(writing ? words.write_failed : words.read_failed,
                        conversion.failure->reason, writing);
      continue;
    }
    const std::string& result = conversion.unwritten ? earlier : output.path();
    if (conversion.unwritten) {
      report.Skipped(Fill(words.already_converted, {earlier}));
    } else {
      report.Converted(Fill(words.converted, {result, Rewritten(words, counts, decimal_mark)}));
    }
    if (conversion.text == InputText::kNotUtf8) {
      report.Note(Fill(words.not_utf8, {std::to_string(conversion.first_invalid), input}));
    }
    if (conversion.unwritten) continue;
    // A sheet holds 1,048,576 rows of 16,384 columns (A to XFD); a spreadsheet drops the rest
    // when it opens the file, and says little about it.
    if (counts.records > kSheetRows) {
      report.Note(Fill(words.too_many_rows,
                       {Count(words, kSheetRows), Count(words, counts.records), result}));
    }
    if (counts.widest > kSheetColumns) {
      report.Note(Fill(words.too_many_columns,
                       {Count(words, kSheetColumns), Count(words, counts.widest), result}));
    }
  }
  report.Summary();
  if (WindowIsOwn(pause)) WaitForKey(words.press_any_key);
  return report.any_failed() ? 1 : 0;
}

}  // namespace
}  // namespace semicsv

int main(int argc, char** argv) {
  try {
    return semicsv::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    const std::vector<std::string> languages = semicsv::UserLanguages();
    const semicsv::DropWords& words = semicsv::WordsFor(languages);
    semicsv::WriteToStderr(words.out_of_memory_all);
    if (semicsv::WindowIsOwn(semicsv::PauseAsked(argc, argv))) {
      semicsv::WaitForKey(words.press_any_key);
    }
    return 2;
  }
}
