// semicsv-drop: for those who never open a console. Every argument is a file that was dropped on
// the program in Explorer or sent to it from the Send To menu; each is converted beside itself,
// one report line each, and a window that Explorer opened for it stays until a key is pressed.
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert_file.h"
#include "drop_rules.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/log.h"
#include "windows/drop_inputs_win32.h"
#include "windows/send_to_win32.h"

namespace semicsv {
namespace {

constexpr std::string_view kUsage =
    "Usage: semicsv-drop FILE...\n"
    "Drop CSV files on semicsv-drop.exe, or send them to it from Explorer's Send To menu: each\n"
    "FILE.csv is written as FILE-semicolon.csv beside it (a .tsv or .txt file is read as\n"
    "tab-separated).\n";

// What an output's name ends with; a file whose name ends so is taken for an earlier result.
constexpr std::string_view kResultEnding = "-semicolon.csv";

// The output beside the input, named after it less its last extension: "sales.csv" gives
// "sales-semicolon.csv", "list" gives "list-semicolon.csv", ".hidden" gives
// ".hidden-semicolon.csv".
std::string OutputPathFor(const std::string& input) {
  const size_t separator = input.find_last_of("\\/:");
  const size_t name = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = input.find_last_of('.');
  const size_t stem_end = dot != std::string::npos && dot > name ? dot : input.size();
  return input.substr(0, stem_end) + std::string(kResultEnding);
}

int Run(int argc, char** argv) {
  Logger& logger = DefaultLogger();
  const std::vector<std::string> args = CommandLineArguments(argc, argv);
  // A file without a mark that is not UTF-8 and holds no UTF-8 character of several bytes was
  // written in the system's code page, as Excel writes a plain CSV file: it is read as Excel
  // reads it. Where that code page is UTF-8 itself, or mixed text shows it is UTF-8 gone wrong,
  // the bytes stay, with semicsv's warning.
  const unsigned code_page = AnsiCodePage();
  LegacyReader read_in_code_page;
  if (code_page != kUtf8CodePage) {
    read_in_code_page = [code_page](const char* data, size_t size, ByteBuffer* out) {
      return CodePageToUtf8(code_page, data, size, out);
    };
  }
  int status = 0;
  if (args.size() < 2) {
    WriteToStderr(kUsage);
    if (ConsoleIsOwn()) return OfferSendTo(logger);
    status = 2;
  }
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
    if (const auto reason = ReasonNotToConvert(input)) {
      logger.Warn(*reason);
      continue;
    }
    // Never in place of an existing file: an earlier result may hold the user's own edits.
    const OutputReservation reserved(OutputPathFor(input));
    if (!reserved.failure().empty()) {
      logger.Error(WithHint(reserved.failure()));
      status = 1;
      continue;
    }
    const std::string& output = reserved.path();
    // Excel saves both "Text (Tab delimited)" and "Unicode Text" as .txt.
    const std::string delimiter = IsTabSeparatedName(input) ? "\t" : ",";
    Conversion conversion;
    try {
      conversion = ConvertFile(input, output, delimiter, read_in_code_page);
    } catch (const std::bad_alloc&) {
      conversion.failure = "out of memory while converting: " + input;
    }
    if (conversion.failure) {
      logger.Error(WithHint(*conversion.failure));
      status = 1;
      continue;
    }
    if (conversion.text == InputText::kCodePage) {
      logger.Warn("read as Windows code page " + std::to_string(code_page) +
                  ", not UTF-8: " + input);
    } else if (conversion.text == InputText::kNotUtf8) {
      logger.Warn(NotUtf8Warning(conversion.first_invalid) + " of " + input);
    }
    logger.Info("output file written at: " + output);
  }
  if (ConsoleIsOwn()) WaitForKey("Press any key to close this window.\n");
  return status;
}

}  // namespace
}  // namespace semicsv

int main(int argc, char** argv) {
  try {
    return semicsv::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    semicsv::WriteToStderr("out of memory\n");
    if (semicsv::ConsoleIsOwn()) semicsv::WaitForKey("Press any key to close this window.\n");
    return 2;
  }
}
