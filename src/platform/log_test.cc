/*
 * Checks the logger's two free functions, the lookup of a level by name and the layout of a line,
 * without creating a Logger or printing a log line.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

namespace semicsv {
namespace {

// The whole name must match after lower-casing: "WARN\xC4\xB0NG" becomes "warning", while an added
// blank or line feed, or a shortened name such as "inf", gives kDisable. The lone "\xC4" is the
// first half of a pair at the very end of the text.
TEST(LogTest, LevelNames) {
  const struct {
    const char* name;
    LogLevel level;
  } kCases[] = {
      {"disable", LogLevel::kDisable},
      {"disabled", LogLevel::kDisable},
      {"fatal", LogLevel::kFatal},
      {"error", LogLevel::kError},
      {"warn", LogLevel::kWarn},
      {"warning", LogLevel::kWarn},
      {"info", LogLevel::kInfo},
      {"debug", LogLevel::kDebug},
      {"DEBUG", LogLevel::kDebug},
      {"Warning", LogLevel::kWarn},
      {"FaTaL", LogLevel::kFatal},
      // Unicode simple lower-case mapping: capital I with dot above is "i".
      {"\xC4\xB0NFO", LogLevel::kInfo},
      {"WARN\xC4\xB0NG", LogLevel::kWarn},
      // Anything else switches logging off, silently.
      {"verbose", LogLevel::kDisable},
      {"", LogLevel::kDisable},
      {" info", LogLevel::kDisable},
      {"info ", LogLevel::kDisable},
      {"inf", LogLevel::kDisable},
      {"\xC3\xADnfo", LogLevel::kDisable},
      {"\xFFinfo", LogLevel::kDisable},
      {"info\n", LogLevel::kDisable},
      {"\xC4", LogLevel::kDisable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LevelFromName(c.name), c.level);
  }
}

TEST(LogTest, LineFormat) {
  // A fixed stamp keeps the expected lines independent of the clock.
  const std::string stamp = "2026/12/15 14:05";
  EXPECT_EQ(FormatLogLine(LogLevel::kInfo, false, stamp, "output file written at: o.csv"),
            "[INFO] 2026/12/15 14:05 output file written at: o.csv\n");
  EXPECT_EQ(FormatLogLine(LogLevel::kFatal, false, stamp, "m"), "[FTAL] 2026/12/15 14:05 m\n");
  // The reset code follows the title directly, so stamp and message stay uncoloured.
  EXPECT_EQ(FormatLogLine(LogLevel::kInfo, true, stamp, "m"),
            "\x1B[36m[INFO]\x1B[0m 2026/12/15 14:05 m\n");
  // Fatal shares 31 with error in the table but is shown as a background, hence 41.
  EXPECT_EQ(FormatLogLine(LogLevel::kFatal, true, stamp, "m"),
            "\x1B[41m[FTAL]\x1B[0m 2026/12/15 14:05 m\n");
  EXPECT_EQ(FormatLogLine(LogLevel::kError, true, stamp, "m"),
            "\x1B[31m[ERRO]\x1B[0m 2026/12/15 14:05 m\n");
  EXPECT_EQ(FormatLogLine(LogLevel::kWarn, true, stamp, "m"),
            "\x1B[35m[WARN]\x1B[0m 2026/12/15 14:05 m\n");
  EXPECT_EQ(FormatLogLine(LogLevel::kDebug, true, stamp, "m"),
            "\x1B[33m[DBUG]\x1B[0m 2026/12/15 14:05 m\n");
}

}  // namespace
}  // namespace semicsv
