// The levelled console logger: time-stamped lines on standard output, coloured titles on a
// console that takes colour, and the fatal report that ends the run.
#ifndef SEMICSV_PLATFORM_LOG_H_
#define SEMICSV_PLATFORM_LOG_H_

#include <mutex>
#include <string>
#include <string_view>

namespace semicsv {

enum class LogLevel : int {
  kDisable = 0,
  kFatal = 1,
  kError = 2,
  kWarn = 3,
  kInfo = 4,
  kDebug = 5
};

/// Resolves a level name after Unicode simple lower-case mapping ("DEBUG", "Warning" and
/// "\u0130nfo" all name a level). Any other text, the empty one included, gives kDisable.
LogLevel LevelFromName(std::string_view name);

/// One whole log line: title, blank, time stamp, blank, message, line feed. Only the title is
/// ever coloured.
std::string FormatLogLine(LogLevel level, bool colour, std::string_view stamp,
                          std::string_view message);

class Logger {
 public:
  /// `console`: the lines go to a console, so that a message's control characters (a path's)
  /// are written out (Printable) rather than obeyed; elsewhere its bytes stay as they are.
  explicit Logger(bool colour, bool console = false) : colour_(colour), console_(console) {}

  void SetLevel(LogLevel level);
  void Info(std::string_view message);
  void Warn(std::string_view message);
  /// A failure that the run goes on after.
  void Error(std::string_view message);
  /// Prints the report when the level admits it, then ends the process with exit status 1,
  /// whatever the level.
  [[noreturn]] void Fatal(std::string_view message);

 private:
  void Report(LogLevel level, std::string_view message);

  std::mutex mutex_;
  LogLevel level_ = LogLevel::kInfo;
  const bool colour_;
  const bool console_;
};

/// The process's logger, at level info. Its first use decides, once, whether titles are
/// coloured.
Logger& DefaultLogger();

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_LOG_H_
