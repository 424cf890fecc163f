// semicsv: rewrites one CSV file as a semicolon-separated file that a spreadsheet opens where
// the list separator is ";".
#include <new>
#include <string>
#include <vector>

#include "convert.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/flags.h"
#include "platform/log.h"

namespace semicsv {
namespace {

// Read, convert, write, report. Every failure is a fatal report, which ends the run.
void ConvertFile(const std::string& inputFilePath, const std::string& outputFilePath,
                 const std::string& inputDelimiter) {
  Logger& logger = DefaultLogger();
  ByteBuffer inputFileData;
  // The usual delimiters map each byte by itself: each part of the file is converted as soon
  // as it is read, while it is still in the cache, rather than in a second pass over it all.
  const bool maps_bytes = MapsBytes(inputDelimiter);
  OnRead map_part;
  if (maps_bytes) {
    map_part = [&inputDelimiter](char* data, size_t size) { MapBytes(data, size, inputDelimiter); };
  }
  if (const auto error = ReadWholeFile(inputFilePath, &inputFileData, map_part)) {
    logger.Fatal("error while reading input file: " + error->Message());
  }

  const std::string_view output =
      maps_bytes ? FinishMappedBuffer(inputFileData) : ConvertBuffer(inputFileData, inputDelimiter);
  if (const auto error = WriteWholeFile(outputFilePath, output.data(), output.size())) {
    logger.Fatal("error while writing output file: " + error->Message());
  }
  logger.Info("output file written at: " + outputFilePath);
}

int Run(int argc, char** argv) {
  ReportBrokenPipesAsErrors();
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

  ConvertFile(inputFilePath, outputFilePath, inputDelimiter);
  return 0;
}

}  // namespace
}  // namespace semicsv

int main(int argc, char** argv) {
  try {
    return semicsv::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    semicsv::WriteToStderr("out of memory\n");
    return 2;
  }
}
