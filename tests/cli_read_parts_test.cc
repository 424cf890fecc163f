// End to end, the read of a file in parts: the conversion, the UTF-8 check and the UTF-16
// decoding each meet a part's edge at every offset, and must give what one part would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace semicsv::testing {
namespace {

// The usual delimiters are converted part by part as the file is read: a file of many parts,
// with the bytes to change at every offset around each part's edges.
TEST(CliReadPartsTest, AFileOfManyIsConvertedWhole) {
  TempDir dir;
  std::string input, expected = kMark;
  for (size_t i = 0; input.size() < (3u << 20) + 5; ++i) {
    input += std::string(i % 7, 'x') + ",;" + std::string(i % 5, 'y') + ";,\r\n";
    expected += std::string(i % 7, 'x') + ";_" + std::string(i % 5, 'y') + "_;\r\n";
  }
  WriteFileBytes(dir.path() / "in.csv", input);
  const RunResult result = RunTool({"-input", "in.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(ReadFileBytes(dir.path() / "output.csv") == expected);
}

// The check runs on the parts of the read: characters cut by a part's end, and the first bad
// byte's offset far into the file.
TEST(CliReadPartsTest, TheFirstByteThatIsNotUtf8IsFoundAcrossParts) {
  TempDir dir;
  std::string input;
  while (input.size() < (3u << 20)) input += "Z\xC3\xBCrich,\xE2\x82\xAC,\xF0\x9F\x98\x80;";
  WriteFileBytes(dir.path() / "in.csv", input);
  RunResult result = RunTool({"-input", "in.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(result.out), InfoLine("output file written at: output.csv"));
  const size_t bad = input.size() - 1000;
  input[bad] = '\xF6';
  WriteFileBytes(dir.path() / "in.csv", input);
  for (const char* delimiter : {",", "||"}) {
    result = RunTool({"-input", "in.csv", "-delimiter", delimiter}, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(MaskTimeStamps(result.out), WarnLine(NotUtf8At(static_cast<int>(bad))) +
                                              InfoLine("output file written at: output.csv"));
  }
}

TEST(CliReadPartsTest, Utf16OfManyPartsIsConvertedWhole) {
  TempDir dir;
  std::u16string text;
  std::string expected = kMark;
  while (text.size() < (2u << 20)) {
    text += u"\u00E9,;\U0001F600x\u2C00\r\n";
    expected += "\xC3\xA9;_\xF0\x9F\x98\x80x\xE2\xB0\x80\r\n";
  }
  WriteFileBytes(dir.path() / "in.txt", Utf16(text));
  const RunResult result = RunTool({"-input", "in.txt"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(result.out), InfoLine("output file written at: output.csv"));
  EXPECT_TRUE(ReadFileBytes(dir.path() / "output.csv") == expected);
}

// Text whose UTF-8 is longer than its UTF-16 (three bytes for two), which outgrows the buffer
// that the file's size gave, and an unpaired surrogate far into it, found at its byte.
TEST(CliReadPartsTest, Utf16LongerAsUtf8AndABrokenPairFarIn) {
  TempDir dir;
  std::u16string text;
  std::string expected = kMark;
  while (text.size() < (2u << 20)) {
    text += u"\u4E2D\u6587\u6587\u4E2D\u6587,\u4E2D\u6587\u6587\u6587\u6587\u6587\u4E2D\r\n";
    expected +=
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87;\xE4\xB8\xAD"
        "\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\xE4\xB8\xAD\r\n";
  }
  WriteFileBytes(dir.path() / "in.txt", Utf16(text));
  for (const char* delimiter : {",", "\u6587,"}) {
    const RunResult result = RunTool({"-input", "in.txt", "-delimiter", delimiter}, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    if (std::string(delimiter) == ",") {
      EXPECT_TRUE(ReadFileBytes(dir.path() / "output.csv") == expected);
    }
  }
  const size_t unit = text.size() - 1000;
  text[unit] = u'\xD800';
  WriteFileBytes(dir.path() / "in.txt", Utf16(text));
  const RunResult result = RunTool({"-input", "in.txt"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            FatalLine("error while reading input file: read in.txt: not valid UTF-16: an unpaired "
                      "surrogate at byte " +
                      std::to_string(2 + 2 * unit)));
}

}  // namespace
}  // namespace semicsv::testing
