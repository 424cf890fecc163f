// End to end, what only the Windows drop program meets: files another program holds open, the
// usage that points to Explorer, text in the system's code page, and paths past 260 characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "test_util.h"

namespace semicsv::testing {
namespace {

TEST(DropWin32Test, AFileThatFailsIsReportedAndTheRunGoesOn) {
  TempDir dir;
  for (const char* name : {"one.csv", "two.csv", "three.csv", "held.csv"}) {
    WriteFileBytes(dir.path() / name, "a,b;c");
  }
  RunResult result;
  {
    // Open in a spreadsheet, which lets nobody else read it: the failure says what to do.
    HeldFile held(dir.path() / "held.csv", "none");
    ASSERT_TRUE(held.holding()) << held.failure();
    result = RunDrop({"one.csv", "missing.csv", "two.csv", "held.csv", "three.csv"}, dir.path());
  }
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropLine("output file written at: one-semicolon.csv") +
                DropLine("error while reading input file: open missing.csv: " +
                                    SystemErrorText(ERROR_FILE_NOT_FOUND)) +
                DropLine("output file written at: two-semicolon.csv") +
                DropLine("error while reading input file: open held.csv: " +
                                    SystemErrorText(ERROR_SHARING_VIOLATION) +
                                    " (close it in the program that has it open, then drop it "
                                    "again)") +
                DropLine("output file written at: three-semicolon.csv") + DropSummary(3, 0, 2));
  EXPECT_EQ(result.err, "");
  for (const char* name : {"one-semicolon.csv", "two-semicolon.csv", "three-semicolon.csv"}) {
    EXPECT_EQ(ReadFileBytes(dir.path() / name), kMark + "a;\"b;c\"") << name;
  }
  // The name a failed conversion had taken is given back.
  EXPECT_FALSE(fs::exists(dir.path() / "missing-semicolon.csv"));
  EXPECT_FALSE(fs::exists(dir.path() / "held-semicolon.csv"));
}

// What the bytes of Excel's plain CSV export stand for in the code pages the tests run under
// (Wine takes the code page from the locale: de_DE gives 1252, pl_PL 1250, ja_JP 932).
struct CodePageText {
  unsigned code_page;
  std::string bytes;
  std::string utf8;  // of `bytes`
};
const std::string kAnsiBytes = "miasto,uwagi\r\nMalm\xF6;\xB9\x9C,\x8A\r\n";
const CodePageText kCodePageTexts[] = {
    {1252, kAnsiBytes, kMark + "miasto;uwagi\r\n\"Malm\xC3\xB6;\xC2\xB9\xC5\x93\";\xC5\xA0\r\n"},
    {1250, kAnsiBytes, kMark + "miasto;uwagi\r\n\"Malm\xC3\xB6;\xC4\x85\xC5\x9B\";\xC5\xA0\r\n"},
    // Text whose pairs are well-formed UTF-8 by chance: ß“ is DF 93, and é, a no-break space
    // and » are E9 A0 BB.
    {1252, "Gru\xDF,Notiz\r\nM\xFCller,\x84Viel Spa\xDF\x93\r\n",
     kMark + "Gru\xC3\x9F;Notiz\r\nM\xC3\xBCller;\xE2\x80\x9EViel Spa\xC3\x9F\xE2\x80\x9C\r\n"},
    {1252, "Avis,Note\r\n\xAB Tr\xE8s bon caf\xE9\xA0\xBB,bien\r\n",
     kMark + "Avis;Note\r\n\xC2\xAB Tr\xC3\xA8s bon caf\xC3\xA9\xC2\xA0\xC2\xBB;bien\r\n"},
    // Shift-JIS headers (電話番号 holds D4 8D), lines ended by CR alone.
    {932, "\x93\x64\x98\x62\x94\xD4\x8D\x86,\x8F\x5A\x8F\x8A\r\x93\x8C\x8B\x9E,\x91\xE5\x8D\xE3\r",
     kMark + "\xE9\x9B\xBB\xE8\xA9\xB1\xE7\x95\xAA\xE5\x8F\xB7;\xE4\xBD\x8F\xE6\x89\x80\r"
             "\xE6\x9D\xB1\xE4\xBA\xAC;\xE5\xA4\xA7\xE9\x98\xAA\r"},
};

// The system's code page, which the environment may say it must be, so that a test run under a
// given locale cannot pass by skipping.
unsigned CheckedCodePage() {
  const unsigned code_page = GetACP();
  if (const char* expected = std::getenv("SEMICSV_EXPECTED_CODE_PAGE")) {
    EXPECT_EQ(std::to_string(code_page), expected);
  }
  return code_page;
}

TEST(DropWin32Test, AFileInTheSystemsCodePageIsReadInIt) {
  const unsigned code_page = CheckedCodePage();
  TempDir dir;
  int tried = 0;
  for (const CodePageText& text : kCodePageTexts) {
    if (text.code_page != code_page) continue;
    const std::string name = "ansi" + std::to_string(++tried);
    SCOPED_TRACE(name);
    WriteFileBytes(dir.path() / (name + ".csv"), text.bytes);
    const RunResult result = RunDrop({name + ".csv"}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // Read as Excel reads it, which is no news to the user: the line says only where it went.
    EXPECT_EQ(result.out, DropWritten(name + "-semicolon.csv"));
    EXPECT_EQ(ReadFileBytes(dir.path() / (name + "-semicolon.csv")), text.utf8);
  }
  if (tried == 0) GTEST_SKIP() << "no expected text for code page " << code_page;
}

// The code page's text is turned into UTF-8 a piece of 32 MiB at a time: a piece of a file in a
// double-byte code page whose lines end in CR alone must still end between characters.
TEST(DropWin32Test, ALargeFileInADoubleByteCodePageKeepsEveryCharacter) {
  if (CheckedCodePage() != 932) GTEST_SKIP() << "not in Shift-JIS";
  const std::string line = "\x93\x64\x98\x62\x94\xD4\x8D\x86,\x8F\x5A\x8F\x8A\r";
  const std::string utf8_line = "\xE9\x9B\xBB\xE8\xA9\xB1\xE7\x95\xAA\xE5\x8F\xB7;\xE4\xBD\x8F\xE6\x89\x80\r";
  constexpr size_t kPiece = size_t{32} << 20;
  // The header is made as long as puts the piece's end on the second byte of a character.
  std::string header = "a,b\r";
  while ((kPiece - header.size()) % line.size() != 1) header.insert(0, "x");
  std::string bytes = header, utf8 = kMark + header;
  utf8[utf8.size() - 3] = ';';
  while (bytes.size() < kPiece + kPiece / 32) {
    bytes += line;
    utf8 += utf8_line;
  }
  TempDir dir;
  WriteFileBytes(dir.path() / "large.csv", bytes);
  const RunResult result = RunDrop({"large.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string written = ReadFileBytes(dir.path() / "large-semicolon.csv");
  EXPECT_EQ(written.size(), utf8.size());
  EXPECT_TRUE(written == utf8) << "first difference at "
                               << std::mismatch(written.begin(), written.end(), utf8.begin(),
                                                utf8.end()).first - written.begin();
}

// A file whose full path is longer than the 260 characters of old Windows programs.
TEST(DropWin32Test, PathLongerThan260CharactersConverts) {
  TempDir dir;
  const fs::path deep = MakeFolderPast260Characters(dir.path());
  WriteFileBytes(deep / "in.csv", "a,b;c");
  const RunResult result = RunDrop({(deep / "in.csv").u8string()}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(ReadFileBytes(deep / "in-semicolon.csv"), kMark + "a;\"b;c\"");
}

}  // namespace
}  // namespace semicsv::testing
