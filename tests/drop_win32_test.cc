// End to end, the drop program: command lines as Explorer builds them for dropped files, each
// file converted beside itself exactly as semicsv converts it, one line per file, and the run
// going on after a file that fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "test_util.h"

namespace semicsv::testing {
namespace {

RunResult RunDrop(const std::vector<std::string>& paths, const fs::path& cwd) {
  // Explorer starts the program without a shell and quotes a path only where it holds a blank,
  // so "&", "^", "%", "!" and "(" arrive bare.
  RunOptions options;
  options.binary = SEMICSV_DROP_BINARY;
  options.program_name = fs::path(ProgramPath(SEMICSV_DROP_BINARY)).u8string();
  for (const std::string& path : paths) {
    if (!options.raw_arguments.empty()) options.raw_arguments += " ";
    options.raw_arguments += path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
  }
  return RunTool({}, cwd, options);
}

// What semicsv itself makes of `input` with `delimiter`.
std::string SemicsvOutput(const fs::path& input, const std::string& delimiter) {
  TempDir dir;
  const RunResult result = RunTool({"-input", input.u8string(), "-output", "ref.csv", "-delimiter",
                                    delimiter, "-log", "disable"},
                                   dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return ReadFileBytes(dir.path() / "ref.csv");
}

std::string Level(const char* title, const std::string& message) {
  return std::string(title) + " <TIME> " + message + "\n";
}

TEST(DropWin32Test, FilesNamedAsUsersNameThemConvertBesideThemselves) {
  TempDir dir;
  const std::string content = "id,name;note\r\n1,\"M\xC3\xBCller, J\",a;b\r\n";
  // Two with blanks, then "&", accents, the other characters a shell would take for its own,
  // and a character outside the Basic Multilingual Plane.
  const char* names[] = {
      "sales 2026.csv",
      "Q1 report (final).csv",
      "a&b.csv",
      "\xC3\x9C"
      "bersicht-\xC3\xA9t\xC3\xA9.csv",
      "x^y.csv",
      "100%.csv",
      "hi!.csv",
      "(copy).csv",
      "smile\xF0\x9F\x98\x80.csv",
  };
  std::vector<std::string> paths;
  std::string expected_out;
  for (const char* name : names) {
    const fs::path input = dir.path() / fs::u8path(name);
    WriteFileBytes(input, content);
    paths.push_back(input.u8string());
    const std::string stem = input.u8string().substr(0, input.u8string().size() - 4);
    expected_out += Level("[INFO]", "output file written at: " + stem + "-semicolon.csv");
  }
  const RunResult result = RunDrop(paths, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out), expected_out);
  EXPECT_EQ(result.err, "");
  const std::string expected = SemicsvOutput(dir.path() / "a&b.csv", ",");
  EXPECT_EQ(expected, kMark + "id;name_note\r\n1;\"M\xC3\xBCller; J\";a_b\r\n");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string output = path.substr(0, path.size() - 4) + "-semicolon.csv";
    EXPECT_EQ(ReadFileBytes(fs::u8path(output)), expected);
    EXPECT_EQ(ReadFileBytes(fs::u8path(path)), content);
  }
}

TEST(DropWin32Test, OutputNamesAndDelimiters) {
  struct Case {
    const char* input;
    const char* output;
    const char* delimiter;  // the one semicsv must be given for the same output
  };
  const Case cases[] = {
      {"sales.csv", "sales-semicolon.csv", ","},
      {"data.tsv", "data-semicolon.csv", "\t"},
      {"DATA2.TSV", "DATA2-semicolon.csv", "\t"},
      {"Mixed.Tsv", "Mixed-semicolon.csv", "\t"},
      {"list", "list-semicolon.csv", ","},
      {"notes.txt", "notes-semicolon.csv", "\t"},
      {"NOTES2.TXT", "NOTES2-semicolon.csv", "\t"},
      {"archive.tar.csv", "archive.tar-semicolon.csv", ","},
      {".hidden", ".hidden-semicolon.csv", ","},
      {"folder.d\\plain", "folder.d\\plain-semicolon.csv", ","},
  };
  TempDir dir;
  fs::create_directory(dir.path() / "folder.d");
  std::vector<std::string> paths;
  std::string expected_out;
  for (const Case& c : cases) {
    WriteFileBytes(dir.path() / fs::u8path(c.input), "a,b\tc;d\n");
    paths.push_back(c.input);  // as Send To passes them from a command line: relative
    expected_out += Level("[INFO]", std::string("output file written at: ") + c.output);
  }
  const RunResult result = RunDrop(paths, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out), expected_out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ReadFileBytes(dir.path() / fs::u8path(c.output)),
              SemicsvOutput(dir.path() / fs::u8path(c.input), c.delimiter));
  }
}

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
            Level("[INFO]", "output file written at: one-semicolon.csv") +
                Level("[ERRO]", "error while reading input file: open missing.csv: " +
                                    SystemErrorText(ERROR_FILE_NOT_FOUND)) +
                Level("[INFO]", "output file written at: two-semicolon.csv") +
                Level("[ERRO]", "error while reading input file: open held.csv: " +
                                    SystemErrorText(ERROR_SHARING_VIOLATION) +
                                    " (close it in the program that has it open, then drop it "
                                    "again)") +
                Level("[INFO]", "output file written at: three-semicolon.csv"));
  EXPECT_EQ(result.err, "");
  for (const char* name : {"one-semicolon.csv", "two-semicolon.csv", "three-semicolon.csv"}) {
    EXPECT_EQ(ReadFileBytes(dir.path() / name), kMark + "a;b_c") << name;
  }
  // The name a failed conversion had taken is given back.
  EXPECT_FALSE(fs::exists(dir.path() / "missing-semicolon.csv"));
  EXPECT_FALSE(fs::exists(dir.path() / "held-semicolon.csv"));
}

// An earlier result may hold the user's own edits; a name taken in any way gives the next one.
TEST(DropWin32Test, NoExistingFileIsReplaced) {
  TempDir dir;
  WriteFileBytes(dir.path() / "sales.csv", "a,b;c\n");
  WriteFileBytes(dir.path() / "sales.tsv", "t\tu;v\n");
  WriteFileBytes(dir.path() / "sales-semicolon.csv", kMark + "a;b_c;my own column\n");
  // Read-only, as a file kept from changes: not a reason to fail, only a name taken.
  WriteFileBytes(dir.path() / "kept.csv", "k,l\n");
  WriteFileBytes(dir.path() / "kept-semicolon.csv", "kept");
  const std::wstring kept = (dir.path() / "kept-semicolon.csv").wstring();
  ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
  // A folder of the result's name.
  WriteFileBytes(dir.path() / "f.csv", "f,g\n");
  fs::create_directory(dir.path() / "f-semicolon.csv");
  const RunResult result =
      RunDrop({"sales.csv", "sales.tsv", "sales.csv", "kept.csv", "f.csv"}, dir.path());
  SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(MaskTimeStamps(result.out),
            Level("[INFO]", "output file written at: sales-semicolon (2).csv") +
                Level("[INFO]", "output file written at: sales-semicolon (3).csv") +
                Level("[INFO]", "output file written at: sales-semicolon (4).csv") +
                Level("[INFO]", "output file written at: kept-semicolon (2).csv") +
                Level("[INFO]", "output file written at: f-semicolon (2).csv"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon.csv"), kMark + "a;b_c;my own column\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon (2).csv"), kMark + "a;b_c\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon (3).csv"),
            SemicsvOutput(dir.path() / "sales.tsv", "\t"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon (4).csv"), kMark + "a;b_c\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "kept-semicolon.csv"), "kept");
  EXPECT_EQ(ReadFileBytes(dir.path() / "kept-semicolon (2).csv"), kMark + "k;l\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "f-semicolon (2).csv"), kMark + "f;g\n");

  // A numbered result is an earlier result too: dropped again, it is left alone.
  const RunResult again = RunDrop({"sales-semicolon (2).csv"}, dir.path());
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(
      MaskTimeStamps(again.out),
      Level("[WARN]", "skipped, as the result of an earlier conversion: sales-semicolon (2).csv"));
}

// Files a user drops by mistake: each is left as it is, with a line that says why and what to
// do instead, and none counts as a failure.
TEST(DropWin32Test, FilesNotToConvertAreSkippedWithAWarning) {
  TempDir dir;
  const std::string german = "Name;Stadt;Betrag\r\nM\xFCller;K\xF6ln;12,50\r\n";
  WriteFileBytes(dir.path() / "Excel.csv", german);
  WriteFileBytes(dir.path() / "Excel UTF-8.csv", kMark + "Name;Stadt;Betrag\r\nA;B;12,50\r\n");
  WriteFileBytes(dir.path() / "Tabelle.xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8));
  WriteFileBytes(dir.path() / "old.XLS", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  WriteFileBytes(dir.path() / "renamed.csv", std::string("PK\x03\x04\x14\0\x06\0", 8));
  // A ";" in the header beside a tab: a tab-separated file, converted.
  WriteFileBytes(dir.path() / "tabs.tsv", "a\tb;c\n1\t2\n");
  const std::vector<std::string> names = {"Excel.csv", "Excel UTF-8.csv", "Tabelle.xlsx",
                                          "old.XLS",   "renamed.csv",     "tabs.tsv"};
  const RunResult result = RunDrop(names, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  const std::string workbook =
      "skipped, as a workbook, not a CSV file (open it directly; to convert a sheet, save it "
      "from the spreadsheet as CSV and drop that file): ";
  const std::string separated = "skipped, as it is already separated by \";\" (open it directly): ";
  EXPECT_EQ(MaskTimeStamps(result.out),
            Level("[WARN]", separated + "Excel.csv") +
                Level("[WARN]", separated + "Excel UTF-8.csv") +
                Level("[WARN]", workbook + "Tabelle.xlsx") + Level("[WARN]", workbook + "old.XLS") +
                Level("[WARN]", workbook + "renamed.csv") +
                Level("[INFO]", "output file written at: tabs-semicolon.csv"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "Excel.csv"), german);
  EXPECT_EQ(ReadFileBytes(dir.path() / "tabs-semicolon.csv"), kMark + "a;b_c\n1;2\n");
  for (const char* skipped : {"Excel", "Excel UTF-8", "Tabelle", "old", "renamed"}) {
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(skipped) + "-semicolon.csv"))) << skipped;
  }
}

// A folder dropped or sent: the text files directly in it, in Explorer's order, as if each had
// been dropped, and nothing else in it touched.
TEST(DropWin32Test, AFolderConvertsItsTextFiles) {
  TempDir dir;
  const fs::path folder = dir.path() / "Ordner mit Daten";
  fs::create_directories(folder / "sub");
  WriteFileBytes(folder / "sub" / "deep.csv", "d,e\n");
  WriteFileBytes(folder / "file10.csv", "a,10\n");
  WriteFileBytes(folder / "file2.csv", "a,2\n");
  WriteFileBytes(folder / "B.TSV", "x\ty;z\n");
  WriteFileBytes(folder / "a notes.txt", "one column\r\n");
  WriteFileBytes(folder / "c-semicolon.csv", kMark + "earlier");
  WriteFileBytes(folder / "Tabelle.xlsx", "PK\x03\x04");
  WriteFileBytes(folder / "readme.md", "a,b\n");
  WriteFileBytes(folder / "de.csv", "Name;Stadt\n");
  WriteFileBytes(dir.path() / "loose.csv", "l,m\n");
  const std::string f = folder.u8string() + "\\";
  const RunResult result = RunDrop({folder.u8string(), "loose.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(MaskTimeStamps(result.out),
            Level("[INFO]", "output file written at: " + f + "a notes-semicolon.csv") +
                Level("[INFO]", "output file written at: " + f + "B-semicolon.csv") +
                Level("[WARN]",
                      "skipped, as the result of an earlier conversion: " + f + "c-semicolon.csv") +
                Level("[WARN]",
                      "skipped, as it is already separated by \";\" (open it "
                      "directly): " +
                          f + "de.csv") +
                Level("[INFO]", "output file written at: " + f + "file2-semicolon.csv") +
                Level("[INFO]", "output file written at: " + f + "file10-semicolon.csv") +
                Level("[INFO]", "output file written at: loose-semicolon.csv"));
  EXPECT_EQ(ReadFileBytes(folder / "a notes-semicolon.csv"), kMark + "one column\r\n");
  EXPECT_EQ(ReadFileBytes(folder / "B-semicolon.csv"), kMark + "x;y_z\n");
  EXPECT_EQ(ReadFileBytes(folder / "file2-semicolon.csv"), kMark + "a;2\n");
  EXPECT_EQ(ReadFileBytes(folder / "file10-semicolon.csv"), kMark + "a;10\n");
  EXPECT_EQ(ReadFileBytes(folder / "c-semicolon.csv"), kMark + "earlier");
  EXPECT_EQ(ReadFileBytes(dir.path() / "loose-semicolon.csv"), kMark + "l;m\n");
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(folder))
    after.push_back(entry.path().filename().u8string());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, (std::vector<std::string>{
                       "B-semicolon.csv", "B.TSV", "Tabelle.xlsx", "a notes-semicolon.csv",
                       "a notes.txt", "c-semicolon.csv", "de.csv", "file10-semicolon.csv",
                       "file10.csv", "file2-semicolon.csv", "file2.csv", "readme.md", "sub"}));
  EXPECT_FALSE(fs::exists(folder / "sub" / "deep-semicolon.csv"));
}

TEST(DropWin32Test, AFolderWithoutTextFilesGetsOneWarning) {
  TempDir dir;
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "other" / "sub");
  WriteFileBytes(dir.path() / "other" / "sub" / "deep.csv", "d,e\n");
  WriteFileBytes(dir.path() / "other" / "Tabelle.xlsx", "PK\x03\x04");
  // A drive's root or a path typed with its separator: no second one is added.
  const RunResult result = RunDrop({"empty", "other\\"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  const std::string warning =
      "skipped, as the folder holds no .csv, .tsv or .txt file (its subfolders are not looked "
      "into): ";
  EXPECT_EQ(MaskTimeStamps(result.out),
            Level("[WARN]", warning + "empty") + Level("[WARN]", warning + "other\\"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "empty"));
  EXPECT_FALSE(fs::exists(dir.path() / "other" / "sub" / "deep-semicolon.csv"));
}

TEST(DropWin32Test, AnEarlierResultIsSkippedNotConvertedAgain) {
  TempDir dir;
  WriteFileBytes(dir.path() / "sales.csv", "a,b;c");
  WriteFileBytes(dir.path() / "sales-semicolon.csv", kMark + "old;result");
  WriteFileBytes(dir.path() / "other-SEMICOLON.CSV", kMark + "x;y");
  const RunResult result =
      RunDrop({"sales-semicolon.csv", "sales.csv", "other-SEMICOLON.CSV"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(
      MaskTimeStamps(result.out),
      Level("[WARN]", "skipped, as the result of an earlier conversion: sales-semicolon.csv") +
          Level("[INFO]", "output file written at: sales-semicolon (2).csv") +
          Level("[WARN]", "skipped, as the result of an earlier conversion: other-SEMICOLON.CSV"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon.csv"), kMark + "old;result");
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon (2).csv"), kMark + "a;b_c");
  EXPECT_EQ(ReadFileBytes(dir.path() / "other-SEMICOLON.CSV"), kMark + "x;y");
  EXPECT_FALSE(fs::exists(dir.path() / "sales-semicolon-semicolon.csv"));
}

TEST(DropWin32Test, NoFileShowsHowToUseIt) {
  TempDir dir;
  const RunResult result = RunDrop({}, dir.path());
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Usage: semicsv-drop FILE...\n"
            "Drop CSV files on semicsv-drop.exe, or send them to it from Explorer's Send To "
            "menu: each\n"
            "FILE.csv is written as FILE-semicolon.csv beside it (a .tsv or .txt file is read as\n"
            "tab-separated).\n");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Excel's "Unicode Text" (UTF-16LE, tabs, saved as .txt) and its UTF-16BE twin: read as their
// text, as semicsv reads them with a tab delimiter.
TEST(DropWin32Test, UnicodeTextIsReadAsItsText) {
  TempDir dir;
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (const char16_t u :
       std::u16string(u"id\tname\r\nZo\u00EB \u00C6r\u00F8\t\u012C\u2C00\u3B2C;\U0001F600,x\r\n")) {
    le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  }
  WriteFileBytes(dir.path() / "le.txt", le);
  WriteFileBytes(dir.path() / "be.txt", be);
  const RunResult result = RunDrop({"le.txt", "be.txt"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out),
            Level("[INFO]", "output file written at: le-semicolon.csv") +
                Level("[INFO]", "output file written at: be-semicolon.csv"));
  const std::string expected =
      kMark +
      "id;name\r\nZo\xC3\xAB "
      "\xC3\x86r\xC3\xB8;\xC4\xAC\xE2\xB0\x80\xE3\xAC\xAC_\xF0\x9F\x98\x80,x\r\n";
  EXPECT_EQ(ReadFileBytes(dir.path() / "le-semicolon.csv"), expected);
  EXPECT_EQ(ReadFileBytes(dir.path() / "be-semicolon.csv"), expected);
}

// What the bytes of Excel's plain CSV export stand for in the two code pages the tests run
// under (Wine takes the code page from the locale: de_DE gives 1252, pl_PL 1250).
struct CodePageText {
  unsigned code_page;
  std::string utf8;  // of kAnsiBytes
};
const std::string kAnsiBytes = "miasto,uwagi\r\nMalm\xF6;\xB9\x9C,\x8A\r\n";
const CodePageText kCodePageTexts[] = {
    {1252, kMark + "miasto;uwagi\r\nMalm\xC3\xB6_\xC2\xB9\xC5\x93;\xC5\xA0\r\n"},
    {1250, kMark + "miasto;uwagi\r\nMalm\xC3\xB6_\xC4\x85\xC5\x9B;\xC5\xA0\r\n"},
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
            Level("[WARN]", "read as Windows code page " + std::to_string(code_page) +
                                ", not UTF-8: ansi.csv") +
                Level("[INFO]", "output file written at: ansi-semicolon.csv"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "ansi-semicolon.csv"), text->utf8);
}

// Text that holds UTF-8 characters and bytes that are not UTF-8 is UTF-8 gone wrong, not a
// code page's: its bytes stay, as semicsv keeps them, with semicsv's warning. So do the bytes
// of a file cut inside a character, and ASCII and UTF-8 files say nothing more than before.
TEST(DropWin32Test, MixedTextKeepsItsBytesWithAWarning) {
  TempDir dir;
  WriteFileBytes(dir.path() / "mixed.csv", "Z\xC3\xBCrich,Malm\xF6");
  WriteFileBytes(dir.path() / "ascii.csv", "a,b;c\r\n");
  WriteFileBytes(dir.path() / "utf8.csv", kMark + "Z\xC3\xBCrich,\xF0\x9F\x98\x80");
  const RunResult result = RunDrop({"mixed.csv", "ascii.csv", "utf8.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out),
            Level("[WARN]",
                  "input file is not UTF-8, so a spreadsheet will show its non-ASCII letters "
                  "wrongly: invalid byte at offset 12 of mixed.csv") +
                Level("[INFO]", "output file written at: mixed-semicolon.csv") +
                Level("[INFO]", "output file written at: ascii-semicolon.csv") +
                Level("[INFO]", "output file written at: utf8-semicolon.csv"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "mixed-semicolon.csv"), kMark + "Z\xC3\xBCrich;Malm\xF6");
  EXPECT_EQ(ReadFileBytes(dir.path() / "ascii-semicolon.csv"), kMark + "a;b_c\r\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "utf8-semicolon.csv"),
            kMark + "Z\xC3\xBCrich;\xF0\x9F\x98\x80");
}

// A file whose full path is longer than the 260 characters of old Windows programs.
TEST(DropWin32Test, PathLongerThan260CharactersConverts) {
  TempDir dir;
  const fs::path deep = MakeFolderPast260Characters(dir.path());
  WriteFileBytes(deep / "in.csv", "a,b;c");
  const RunResult result = RunDrop({(deep / "in.csv").u8string()}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(ReadFileBytes(deep / "in-semicolon.csv"), kMark + "a;b_c");
}

}  // namespace
}  // namespace semicsv::testing
