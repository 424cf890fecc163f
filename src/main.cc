// semicsv: rewrites one CSV file as a semicolon-separated file that a spreadsheet opens where
// the list separator is ";".
#include <new>
#include <string>
#include <vector>

#include "convert_file.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/flags.h"
#include "platform/log.h"
#if defined(_WIN32)
#include "windows/explorer_start_win32.h"
#endif

namespace semicsv {
namespace {

int Run(int argc, char** argv) {
  ReportBrokenPipesAsErrors();
  ReportFileSizeLimitsAsErrors();
  Logger& logger = DefaultLogger();
  const std::vector<std::string> args = CommandLineArguments(argc, argv);
  FlagSet flags(args[0]);
  const std::string& inputFilePath = flags.Define("input", "", "input file path (mandatory)");
  const std::string& outputFilePath = flags.Define("output", "output.csv", "output file path");
  const std::string& inputDelimiter = flags.Define("delimiter", ",", "input delimiter");
  const std::string& logLevel =
      flags.Define("log", "info", "log level - debug, info, warn, error, fatal");

  switch (flags.Parse(args, 1)) {
    case FlagSet::Outcome::kHelp:
      WriteToStderr(flags.Usage());
      return 0;
    case FlagSet::Outcome::kError:
      WriteToStderr(flags.error() + "\n" + flags.Usage());
      return 2;
    case FlagSet::Outcome::kSettings:
      break;
  }
  logger.SetLevel(LevelFromName(logLevel));
  if (inputFilePath.empty()) {
    WriteToStderr(flags.Usage());
    logger.Fatal("input file path is required");
  }

  // Every failure is a fatal report, which ends the run.
  const Conversion conversion = ConvertFile(inputFilePath, outputFilePath, inputDelimiter);
  if (conversion.failure) logger.Fatal(conversion.failure->Message());
  // The bytes are written as they were, which callers may rely on; the user learns why the
  // spreadsheet will not show them right.
  if (conversion.text == InputText::kNotUtf8) logger.Warn(NotUtf8Warning(conversion.first_invalid));
  logger.Info("output file written at: " + outputFilePath);
  return 0;
}

}  // namespace
}  // namespace semicsv

int main(int argc, char** argv) {
#if defined(_WIN32)
  semicsv::PointToDropProgramOnFailure();
#endif
  try {
    const int status = semicsv::Run(argc, argv);
#if defined(_WIN32)
    if (status == 0) semicsv::RunSucceeded();
#endif
    return status;
  } catch (const std::bad_alloc&) {
    semicsv::WriteToStderr("out of memory\n");
    return 2;
  }
}
