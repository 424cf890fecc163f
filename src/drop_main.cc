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
#include "drop_files.h"
#include "drop_rules.h"
#include "platform/console.h"
#include "platform/drop_inputs.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/log.h"
#include "sheet/sheet.h"
#if defined(_WIN32)
#include "platform/code_page.h"
#include "windows/send_to_win32.h"
#endif

namespace semicsv {
namespace {

#if defined(_WIN32)
constexpr std::string_view kUsage =
    "Usage: semicsv-drop FILE...\n"
    "Drop CSV files on semicsv-drop.exe, or send them to it from Explorer's Send To menu: each\n"
    "FILE.csv is written as FILE-semicolon.csv beside it (its separator, a comma or a tab, is\n"
    "found from its first lines).\n";
#else
constexpr std::string_view kUsage =
    "Usage: semicsv-drop FILE|FOLDER...\n"
    "Each FILE.csv, and each .csv, .tsv and .txt file directly in a FOLDER, is written as\n"
    "FILE-semicolon.csv beside it, for a spreadsheet in your locale (its separator, a comma or\n"
    "a tab, is found from its first lines).\n";
#endif

// "12,840" for 12840, as the lines of an English report write counts.
std::string Grouped(uint64_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// A sheet's rows and columns (A to XFD).
constexpr uint64_t kSheetRows = 1048576;
constexpr uint64_t kSheetColumns = 16384;

// What the sheet conversion rewrote, for the success line; empty where it rewrote nothing.
std::string Rewritten(const SheetCounts& counts, char decimal_mark) {
  std::string what;
  if (counts.numbers > 0) {
    what = Grouped(counts.numbers) + (counts.numbers == 1 ? " number" : " numbers");
  }
  if (counts.dates > 0) {
    if (!what.empty()) what += " and ";
    what += Grouped(counts.dates) + (counts.dates == 1 ? " date" : " dates");
  }
  if (what.empty()) return what;
  return " (" + what + " written for a decimal " + (decimal_mark == ',' ? "comma" : "point") +
         ")";
}

int Run(int argc, char** argv) {
  // A closed pipe or a full log on the report must not end the run before every file is done.
  ReportBrokenPipesAsErrors();
  ReportFileSizeLimitsAsErrors();
  Logger& logger = DefaultLogger();
  const std::vector<std::string> args = CommandLineArguments(argc, argv);
  // Numbers are written as the user's spreadsheet reads them.
  const char decimal_mark = UserDecimalMark();
  LegacyReader read_in_code_page;
#if defined(_WIN32)
  // A file without a mark that is not UTF-8, and not mostly UTF-8 either, was written in the
  // system's code page, as Excel writes a plain CSV file: it is read as Excel reads it. Where
  // that code page is UTF-8 itself, or the text is UTF-8 with a stray byte, the bytes stay,
  // with semicsv's warning.
  const unsigned code_page = AnsiCodePage();
  if (code_page != kUtf8CodePage) {
    read_in_code_page = [code_page](const char* data, size_t size, ByteBuffer* out) {
      return CodePageToUtf8(code_page, data, size, out);
    };
  }
#endif
  int status = 0;
  if (args.size() < 2) {
    WriteToStderr(kUsage);
#if defined(_WIN32)
    if (ConsoleIsOwn()) return OfferSendTo(logger);
#endif
    status = 2;
  }
  std::set<std::string> cleared;  // folders whose leftovers are gone
  for (const DroppedFile& dropped : DroppedFiles(args)) {
    if (!dropped.note.empty()) {
      if (dropped.failed) {
        logger.Error(dropped.note);
        status = 1;
      } else {
        logger.Warn(dropped.note);
      }
      continue;
    }
    const std::string& input = dropped.path;
    // Converted again, a result would lose its separators to underscores: dropping a whole
    // folder's files, earlier results among them, must not do that.
    if (IsEarlierResult(input)) {
      logger.Warn("skipped, as the result of an earlier conversion: " + input);
      continue;
    }
    if (IsPartialResult(input)) {
      logger.Warn("skipped, as the unfinished file of a conversion that was stopped (the next "
                  "drop into its folder removes it): " +
                  input);
      continue;
    }
    char delimiter = ',';
    if (const auto reason = ReasonNotToConvert(input, &delimiter)) {
      if (reason->failed) {
        logger.Error(WithHint(reason->line));
        status = 1;
      } else {
        logger.Warn(reason->line);
      }
      continue;
    }
    // Never in place of an existing file (an earlier result may hold the user's own edits), and
    // never under its name before it is whole.
    const std::string wanted = ResultPathFor(input);
    // What stopped runs left in the folder goes, once a drop writes there again.
    if (cleared.insert(FolderOf(wanted)).second) {
      for (const std::string& left : RemoveLeftoverPartials(FolderOf(wanted))) {
        logger.Info("removed the unfinished file of a conversion that was stopped: " + left);
      }
    }
    NewFile output([&wanted](int number) { return NumberedPath(wanted, number); }, kMaxNumber);
    if (output.failure()) {
      logger.Error(WithHint("error while writing output file: " + output.failure()->Message()));
      status = 1;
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
          });
    } catch (const std::bad_alloc&) {
      conversion.failure = "out of memory while converting: " + input;
    }
    if (conversion.failure) {
      logger.Error(WithHint(*conversion.failure));
      status = 1;
      continue;
    }
#if defined(_WIN32)
    if (conversion.text == InputText::kCodePage) {
      logger.Warn("read as Windows code page " + std::to_string(code_page) +
                  ", not UTF-8: " + input);
    }
#endif
    if (conversion.text == InputText::kNotUtf8) {
      logger.Warn(NotUtf8Warning(conversion.first_invalid) + " of " + input);
    }
    if (conversion.unwritten) {
      logger.Info("already converted: " + earlier);
      continue;
    }
    logger.Info("output file written at: " + output.path() + Rewritten(counts, decimal_mark));
    // A sheet holds 1,048,576 rows of 16,384 columns (A to XFD); a spreadsheet drops the rest
    // when it opens the file, and says little about it.
    if (counts.records > kSheetRows) {
      logger.Warn("a spreadsheet shows only the first " + Grouped(kSheetRows) + " of its " +
                  Grouped(counts.records) + " rows: " + output.path());
    }
    if (counts.widest > kSheetColumns) {
      logger.Warn("a spreadsheet shows only the first " + Grouped(kSheetColumns) +
                  " columns (A to XFD) of its widest row, of " + Grouped(counts.widest) + ": " +
                  output.path());
    }
  }
#if defined(_WIN32)
  if (ConsoleIsOwn()) WaitForKey("Press any key to close this window.\n");
#endif
  return status;
}

}  // namespace
}  // namespace semicsv

int main(int argc, char** argv) {
  try {
    return semicsv::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    semicsv::WriteToStderr("out of memory\n");
#if defined(_WIN32)
    if (semicsv::ConsoleIsOwn()) semicsv::WaitForKey("Press any key to close this window.\n");
#endif
    return 2;
  }
}
