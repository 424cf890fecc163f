// The command-line option parser: text options with one or two hyphens, "-name=value" or
// "-name value", and the usage text.
#ifndef SEMICSV_PLATFORM_FLAGS_H_
#define SEMICSV_PLATFORM_FLAGS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace semicsv {

class FlagSet {
 public:
  enum class Outcome { kSettings, kHelp, kError };

  /// `program` is argument 0, which the usage header shows.
  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  /// Defines a text option. The returned setting holds `default_value` until Parse replaces it,
  /// and stays valid as long as the FlagSet.
  const std::string& Define(const std::string& name, const std::string& default_value,
                            const std::string& help);

  /// Reads `args` (the arguments after argument 0) from the left until the first argument that
  /// is not an option, a lone "-" or "--". Returns kHelp for -h or -help, kError with error()
  /// set for the first bad argument, else kSettings with every setting filled.
  /// Reading begins at args[first], so argument 0 can be passed along without a copy.
  Outcome Parse(const std::vector<std::string>& args, size_t first = 0);

  /// The one-line message of the error that Parse found.
  const std::string& error() const { return error_; }

  /// The usage text: a header, then two lines for each option in byte order of the names.
  std::string Usage() const;

 private:
  struct Flag {
    std::string value;
    std::string default_value;
    std::string help;
  };

  Outcome Fail(std::string message);

  std::string program_;
  std::map<std::string, Flag> flags_;  // ordered by name, as the usage text lists them
  std::string error_;
};

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_FLAGS_H_
