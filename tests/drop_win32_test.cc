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
            InfoLine("output file written at: one-semicolon.csv") +
                ErrorLine("error while reading input file: open missing.csv: " +
                                    SystemErrorText(ERROR_FILE_NOT_FOUND)) +
                InfoLine("output file written at: two-semicolon.csv") +
                ErrorLine("error while reading input file: open held.csv: " +
                                    SystemErrorText(ERROR_SHARING_VIOLATION) +
                                    " (close it in the program that has it open, then drop it "
                                    "again)") +
                InfoLine("output file written at: three-semicolon.csv"));
  EXPECT_EQ(result.err, "");
  for (const char* name : {"one-semicolon.csv", "two-semicolon.csv", "three-semicolon.csv"}) {
    EXPECT_EQ(ReadFileBytes(dir.path() / name), kMark + "a;\"b;c\"") << name;
  }
  // The name a failed conversion had taken is given back.
  EXPECT_FALSE(fs::exists(dir.path() / "missing-semicolon.csv"));
  EXPECT_FALSE(fs::exists(dir.path() / "held-semicolon.csv"));
}

// What the bytes of Excel's plain CSV export stand for in the two code pages the tests run
// under (Wine takes the code page from the locale: de_DE gives 1252, pl_PL 1250).
struct CodePageText {
  unsigned code_page;
  std::string utf8;  // of kAnsiBytes
};
const std::string kAnsiBytes = "miasto,uwagi\r\nMalm\xF6;\xB9\x9C,\x8A\r\n";
const CodePageText kCodePageTexts[] = {
    {1252, kMark + "miasto;uwagi\r\n\"Malm\xC3\xB6;\xC2\xB9\xC5\x93\";\xC5\xA0\r\n"},
    {1250, kMark + "miasto;uwagi\r\n\"Malm\xC3\xB6;\xC4\x85\xC5\x9B\";\xC5\xA0\r\n"},
};

TEST(DropWin32Test, AFileInTheSystemsCodePageIsReadInIt) {
  const unsigned code_page = GetACP();
  // Set where the test is run under a given locale, so that it cannot pass by skipping.
  if (const char* expected = std::getenv("SEMICSV_EXPECTED_CODE_PAGE")) {
    ASSERT_EQ(std::to_string(code_page), expected);
  }
  const CodePageText* text = nullptr;
  for (const CodePageText& t : kCodePageTexts) {
    if (t.code_page == code_page) text = &t;
  }
  if (text == nullptr) GTEST_SKIP() << "no expected text for code page " << code_page;
  TempDir dir;
  WriteFileBytes(dir.path() / "ansi.csv", kAnsiBytes);
  const RunResult result = RunDrop({"ansi.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out),
            WarnLine("read as Windows code page " + std::to_string(code_page) +
                                ", not UTF-8: ansi.csv") +
                InfoLine("output file written at: ansi-semicolon.csv"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "ansi-semicolon.csv"), text->utf8);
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
