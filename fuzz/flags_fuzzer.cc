// Any argument vector ends in exactly one outcome: the settings, help, or one of the three
// command-line errors with its message. The input is split at NUL bytes into arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/flags.h"
#include "platform/log.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(bytes[i]);
    }
  }
  semicsv::FlagSet flags("semicsv");
  const std::string& input = flags.Define("input", "", "input file path (mandatory)");
  const std::string& output = flags.Define("output", "output.csv", "output file path");
  flags.Define("delimiter", ",", "input delimiter");
  const std::string& log =
      flags.Define("log", "info", "log level - debug, info, warn, error, fatal");
  const std::string usage = flags.Usage();
  switch (flags.Parse(args)) {
    case semicsv::FlagSet::Outcome::kSettings:
      if (!flags.error().empty()) std::abort();
      // Every setting is its default or was taken from the arguments.
      for (const auto& [value, default_value] :
           {std::pair<const std::string&, const char*>{input, ""}, {output, "output.csv"}}) {
        if (value != default_value && text.find(value) == std::string::npos) std::abort();
      }
      (void)semicsv::LevelFromName(log);
      break;
    case semicsv::FlagSet::Outcome::kHelp:
      if (!flags.error().empty()) std::abort();
      break;
    case semicsv::FlagSet::Outcome::kError: {
      const std::string& error = flags.error();
      if (!StartsWith(error, "bad flag syntax: -") &&
          !StartsWith(error, "flag provided but not defined: -") &&
          !StartsWith(error, "flag needs an argument: -")) {
        std::abort();
      }
      break;
    }
  }
  // Reading never changes what the usage text shows.
  if (flags.Usage() != usage) std::abort();
  return 0;
}
