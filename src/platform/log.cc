/*
 * Filters, formats and prints log lines. The message methods of Logger pass their level to Report,
 * which under the mutex compares it with the set level, has FormatLogLine build the line and hands
 * it to WriteToStdout in one piece. Names and titles come from one table indexed by LogLevel,
 * which LevelFromName searches and FormatLogLine looks up.
 */
#include "platform/log.h"

#include <cstdlib>
#include <optional>

#include "platform/console.h"
#include "platform/printable.h"

namespace semicsv {
namespace {

struct LevelInfo {
  const char* name;
  const char* other_name;  // nullptr when there is none
  const char* title;
  int colour;
  bool background;
};

// The order must match LogLevel's values, because an index is cast to a level and back: entry 3 is
// kWarn.
constexpr LevelInfo kLevels[] = {
    {"disable", "disabled", "", 0, false},   {"fatal", nullptr, "[FTAL]", 31, true},
    {"error", nullptr, "[ERRO]", 31, false}, {"warn", "warning", "[WARN]", 35, false},
    {"info", nullptr, "[INFO]", 36, false},  {"debug", nullptr, "[DBUG]", 33, false},
};

// Unicode simple lower-case mapping of `text`, when the result is ASCII; every level name is,
// so any other text can match none. Besides A-Z only two characters map onto ASCII letters:
// U+0130 (capital I with dot above) onto "i" and U+212A (Kelvin sign) onto "k".
std::optional<std::string> LowerCaseAscii(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    } else if (text.substr(i, 2) == "\xC4\xB0") {
      lower += 'i';
      // Skips the second byte of the pair; the loop's own step skips the first.
      i += 1;
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      lower += 'k';
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return lower;
}

}  // namespace

LogLevel LevelFromName(std::string_view name) {
  const std::optional<std::string> lower = LowerCaseAscii(name);
  if (!lower) return LogLevel::kDisable;
  for (int i = 0; i < static_cast<int>(std::size(kLevels)); ++i) {
    const LevelInfo& level = kLevels[i];
    if (*lower == level.name || (level.other_name != nullptr && *lower == level.other_name)) {
      return static_cast<LogLevel>(i);
    }
  }
  return LogLevel::kDisable;
}

std::string FormatLogLine(LogLevel level, bool colour, std::string_view stamp,
                          std::string_view message) {
  const LevelInfo& info = kLevels[static_cast<int>(level)];
  std::string line;
  line.reserve(32 + stamp.size() + message.size());
  if (colour) {
    // ANSI background codes lie 10 above the foreground ones: fatal's 31 becomes 41, a red ground.
    const int code = info.background ? info.colour + 10 : info.colour;
    line += "\x1B[" + std::to_string(code) + "m" + info.title + "\x1B[0m";
  } else {
    line += info.title;
  }
  line += ' ';
  line += stamp;
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

void Logger::SetLevel(LogLevel level) {
  std::lock_guard<std::mutex> lock(mutex_);
  level_ = level;
}

void Logger::Report(LogLevel level, std::string_view message) {
  // Held through the write, so that reports from several threads follow one another.
  std::lock_guard<std::mutex> lock(mutex_);
  // Higher numbers mean more detail: at kWarn (3) an error (2) passes and info (4) is dropped.
  if (level_ == LogLevel::kDisable || level > level_) return;
  WriteToStdout(FormatLogLine(level, colour_, LocalTimeStamp(),
                              console_ ? Printable(message) : std::string(message)));
}

void Logger::Info(std::string_view message) { Report(LogLevel::kInfo, message); }
void Logger::Warn(std::string_view message) { Report(LogLevel::kWarn, message); }
void Logger::Error(std::string_view message) { Report(LogLevel::kError, message); }

void Logger::Fatal(std::string_view message) {
  Report(LogLevel::kFatal, message);
  // Stands outside Report and its level check, so the process ends even when nothing was printed.
  std::exit(1);
}

Logger& DefaultLogger() {
  static Logger logger(StdoutTakesColour(), StdoutIsConsole());
  return logger;
}

}  // namespace semicsv
