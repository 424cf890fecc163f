// End to end, the drop program with folders and with what a drop must leave alone: leftovers of
// stopped runs, earlier results and repeated drops, files not to convert, text in other
// encodings, inputs that fail, pipes and devices, and names a terminal must not obey.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "test_util.h"

namespace semicsv::testing {
namespace {

TEST(DropTest, LeftoversOfStoppedRunsAreRemovedByTheNextDrop) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a,b\n");
  // What a run stopped part way leaves: the mark and part of the result, or nothing.
  const std::string cut = kMark + "a;b\n1,";
  const auto made = [&dir](const std::string& name, bool old, const std::string& content) {
    const fs::path path = dir.path() / fs::u8path(name);
    WriteFileBytes(path, content);
    if (old) fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(2));
    return path;
  };
  // The longest result's name, 248 bytes, cut short for its second partial file's suffix.
  const std::string cut_name = std::string(234, 'n') + "-se.semicsv-partial-2";
  const fs::path removed[] = {
      made("in-semicolon.csv.semicsv-partial", true, cut),
      made(cut_name, true, cut),
      made("other-semicolon (2).csv.semicsv-partial-7", true, ""),
      made("two-semicolon.csv.semicsv-partial", true, "\xEF\xBB"),
  };
  const std::pair<fs::path, std::string> kept[] = {
      {made("fresh-semicolon.csv.semicsv-partial", false, cut), cut},  // perhaps being written
      {made("held-semicolon.csv.semicsv-partial", true, cut), cut},    // held by a run
      {made("out.csv.semicsv-partial", true, cut), cut},               // not a result's
      {made("in-semicolon.csv.semicsv-partial.bak", true, cut), cut},
      {made("in-semicolon.csv.semicsv-partial-", true, cut), cut},
      // Not what a run writes, whatever its name says.
      {made("notes-semicolon.csv.semicsv-partial", true, "my notes"), "my notes"},
  };
  fs::create_directory(dir.path() / "dir-semicolon.csv.semicsv-partial");
#if !defined(_WIN32)
  // A link under a partial file's name, and a pipe: neither they nor what a link leads to go.
  const fs::path target = made("target.csv", true, cut);
  fs::create_symlink(target, dir.path() / "link-semicolon.csv.semicsv-partial");
  ASSERT_EQ(mkfifo((dir.path() / "pipe-semicolon.csv.semicsv-partial").c_str(), 0600), 0);
#endif
  // A run that is writing holds its partial file: locked on POSIX, open on Windows.
#if defined(_WIN32)
  const HANDLE held = CreateFileW(kept[1].first.wstring().c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
  const int held = open(kept[1].first.c_str(), O_WRONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
#endif
  const RunResult result = RunDrop({"in-semicolon.csv.semicsv-partial", "in.csv"}, dir.path());
#if defined(_WIN32)
  CloseHandle(held);
#else
  close(held);
#endif
  EXPECT_EQ(result.exit_status, 0);
  std::string removed_lines;
  for (const fs::path& path : removed) {
    removed_lines += DropLine("removed the unfinished file of a conversion that was stopped: " +
                              path.filename().u8string());
  }
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropLine("skipped, as the unfinished file of a conversion that was stopped (the next "
                     "drop into its folder removes it): in-semicolon.csv.semicsv-partial") +
                removed_lines + DropWritten("in-semicolon.csv") + DropSummary(1, 1));
  for (const fs::path& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& [path, content] : kept) EXPECT_EQ(ReadFileBytes(path), content) << path;
  EXPECT_TRUE(fs::is_directory(dir.path() / "dir-semicolon.csv.semicsv-partial"));
#if !defined(_WIN32)
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link-semicolon.csv.semicsv-partial"));
  EXPECT_EQ(ReadFileBytes(target), cut);
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe-semicolon.csv.semicsv-partial"));
#endif
  EXPECT_EQ(ReadFileBytes(dir.path() / "in-semicolon.csv"), kMark + "a;b\n");
}

// What stopped runs left is no reason to fail, up to a hundred of them; beyond, the report names
// the file in the way.
TEST(DropTest, PartialFilesLeftBehindStepAside) {
#if defined(_WIN32)
  const std::string kFileExists = SystemErrorText(80);  // ERROR_FILE_EXISTS
#else
  const std::string kFileExists = "file exists";
#endif
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a,b\n");
  WriteFileBytes(dir.path() / "in-semicolon.csv.semicsv-partial", "cut");
  for (int n = 2; n <= 99; ++n) {
    WriteFileBytes(dir.path() / ("in-semicolon.csv.semicsv-partial-" + std::to_string(n)), "cut");
  }
  const RunResult result = RunDrop({"in.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(result.out), DropWritten("in-semicolon.csv"));
  fs::remove(dir.path() / "in-semicolon.csv");
  WriteFileBytes(dir.path() / "in-semicolon.csv.semicsv-partial-100", "cut");
  const RunResult full = RunDrop({"in.csv"}, dir.path());
  EXPECT_EQ(full.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(full.out),
            DropLine("error while writing output file: open in-semicolon.csv.semicsv-partial-100: " +
                      kFileExists));
  EXPECT_FALSE(fs::exists(dir.path() / "in-semicolon.csv"));
}

// A drop repeated makes no copy of a result that is there as this drop would write it; a result
// that differs (the user's edits, or an input changed since) still gets the next free name.
TEST(DropTest, ADropRepeatedMakesNoCopy) {
  TempDir dir;
  WriteFileBytes(dir.path() / "a.csv", "x,1\n");
  WriteFileBytes(dir.path() / "b.csv", "y,2\n");
  ASSERT_EQ(RunDrop({"a.csv", "b.csv"}, dir.path()).exit_status, 0);
  // Once more, with the same file twice and a folder that holds both.
  fs::create_directory(dir.path() / "sub");
  WriteFileBytes(dir.path() / "sub" / "c.csv", "z,3\n");
  ASSERT_EQ(RunDrop({"sub"}, dir.path()).exit_status, 0);
  const RunResult again = RunDrop({"a.csv", "b.csv", "a.csv", "sub"}, dir.path());
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(again.out),
            DropLine("already converted: a-semicolon.csv") +
                DropLine("already converted: b-semicolon.csv") +
                DropLine("already converted: a-semicolon.csv") +
                DropLine("skipped, as the result of an earlier conversion: sub" + kSep +
                         "c-semicolon.csv") +
                DropLine("already converted: sub" + kSep + "c-semicolon.csv") +
                DropSummary(0, 5));
  EXPECT_FALSE(fs::exists(dir.path() / "a-semicolon (2).csv"));
  // Edited, or made from an older input, an earlier result is no reason to make no copy; the one
  // that holds this drop's result, whichever number it has, is.
  WriteFileBytes(dir.path() / "a-semicolon.csv", kMark + "x;1;my note\n");
  WriteFileBytes(dir.path() / "b.csv", "y,3\n");
  const RunResult changed = RunDrop({"a.csv", "b.csv", "a.csv"}, dir.path());
  EXPECT_EQ(changed.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(changed.out),
            DropWritten("a-semicolon (2).csv") +
                DropWritten("b-semicolon (2).csv") +
                DropLine("already converted: a-semicolon (2).csv") + DropSummary(2, 1));
  EXPECT_EQ(ReadFileBytes(dir.path() / "a-semicolon (2).csv"), kMark + "x;1\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "b-semicolon (2).csv"), kMark + "y;3\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "a-semicolon.csv"), kMark + "x;1;my note\n");
}

// Files a user drops by mistake: each is left as it is, with a line that says why and what to
// do instead, and none counts as a failure.
TEST(DropTest, FilesNotToConvertAreSkippedWithAWarning) {
  TempDir dir;
  const std::string german = "Name;Stadt;Betrag\r\nM\xFCller;K\xF6ln;12,50\r\n";
  WriteFileBytes(dir.path() / "Excel.csv", german);
  WriteFileBytes(dir.path() / "Excel UTF-8.csv", kMark + "Name;Stadt;Betrag\r\nA;B;12,50\r\n");
  WriteFileBytes(dir.path() / "Tabelle.xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8));
  WriteFileBytes(dir.path() / "old.XLS", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  WriteFileBytes(dir.path() / "renamed.csv", std::string("PK\x03\x04\x14\0\x06\0", 8));
  // A ";" in the header beside a tab: a tab-separated file, converted.
  WriteFileBytes(dir.path() / "tabs.tsv", "a\tb;c\n1\t2\n");
  // German Excel's own, with a comma in a header, and a column of decimal commas.
  WriteFileBytes(dir.path() / "Umsatz.csv",
                 "Kunde;Betrag (netto, EUR);Datum\r\nM\xFCller;12,50;01.02.2024\r\n");
  WriteFileBytes(dir.path() / "Betrag.csv", "Betrag\r\n12,50\r\n3,14\r\n");
  // A title above the header, and commas in the text.
  WriteFileBytes(dir.path() / "Konto.csv",
                 "Kontoauszug\r\nDatum;Text;Betrag\r\n01.02.;Miete, Feb;12,50\r\n"
                 "02.02.;Strom, Jan;3,00\r\n");
  // No table: a note, an empty file, a PDF, and an image renamed.
  WriteFileBytes(dir.path() / "liesmich.txt", "Bitte zuerst lesen.\r\nDanke, und bis bald.\r\n");
  WriteFileBytes(dir.path() / "empty.csv", "");
  WriteFileBytes(dir.path() / "bericht.csv", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  WriteFileBytes(dir.path() / "photo.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  // A comma-separated .txt, converted as such.
  WriteFileBytes(dir.path() / "comma.txt", "Name,City\nAnn,Bonn\n");
  const std::vector<std::string> names = {
      "Excel.csv",  "Excel UTF-8.csv", "Tabelle.xlsx", "old.XLS",     "renamed.csv",
      "tabs.tsv",   "Umsatz.csv",      "Betrag.csv",   "Konto.csv",    "liesmich.txt", "empty.csv",
      "bericht.csv", "photo.txt",      "comma.txt"};
  const RunResult result = RunDrop(names, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  const std::string workbook =
      "skipped, as a workbook, not a CSV file (open it directly; to convert a sheet, save it "
      "from the spreadsheet as CSV and drop that file): ";
  const std::string separated = "skipped, as it is already separated by \";\" (open it directly): ";
  const std::string no_columns =
      "skipped, as no columns were found: no comma, tab or \";\" splits its lines alike: ";
  const std::string not_text =
      "skipped, as it is not a text table (a PDF, a picture, an archive or a program's file): ";
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropLine(separated + "Excel.csv") +
                DropLine(separated + "Excel UTF-8.csv") +
                DropLine(workbook + "Tabelle.xlsx") + DropLine(workbook + "old.XLS") +
                DropLine(workbook + "renamed.csv") + DropWritten("tabs-semicolon.csv") +
                DropLine(separated + "Umsatz.csv") + DropLine(no_columns + "Betrag.csv") +
                DropLine(separated + "Konto.csv") +
                DropLine(no_columns + "liesmich.txt") +
                DropLine("skipped, as it is empty: empty.csv") + DropLine(not_text + "bericht.csv") +
                DropLine(not_text + "photo.txt") + DropWritten("comma-semicolon.csv") +
                DropSummary(2, 12));
  EXPECT_EQ(ReadFileBytes(dir.path() / "Excel.csv"), german);
  EXPECT_EQ(ReadFileBytes(dir.path() / "tabs-semicolon.csv"), kMark + "a;\"b;c\"\n1;2\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "comma-semicolon.csv"), kMark + "Name;City\nAnn;Bonn\n");
  for (const char* skipped : {"Excel", "Excel UTF-8", "Tabelle", "old", "renamed", "Umsatz",
                              "Betrag", "Konto", "liesmich", "empty", "bericht", "photo"}) {
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(skipped) + "-semicolon.csv"))) << skipped;
  }
}

// A folder dropped or sent: the text files directly in it, in the file manager's order, as if
// each had been dropped, and nothing else in it touched.
TEST(DropTest, AFolderConvertsItsTextFiles) {
  TempDir dir;
  const fs::path folder = dir.path() / "Ordner mit Daten";
  fs::create_directories(folder / "sub");
  fs::create_directories(folder / "dir.csv");  // a folder named as a file is not one
  WriteFileBytes(folder / "sub" / "deep.csv", "d,e\n");
  WriteFileBytes(folder / "file10.csv", "a,10\n");
  WriteFileBytes(folder / "file2.csv", "a,2\n");
  WriteFileBytes(folder / "B.TSV", "x\ty;z\n");
  WriteFileBytes(folder / "a notes.txt", "Read me first.\r\nThen drop the folder.\r\n");
  WriteFileBytes(folder / "c-semicolon.csv", kMark + "earlier");
  WriteFileBytes(folder / "Tabelle.xlsx", "PK\x03\x04");
  WriteFileBytes(folder / "readme.md", "a,b\n");
  WriteFileBytes(folder / "de.csv", "Name;Stadt\n");
  WriteFileBytes(dir.path() / "loose.csv", "l,m\n");
  const std::string f = folder.u8string() + kSep;
  const RunResult result = RunDrop({folder.u8string(), "loose.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropLine("skipped, as no columns were found: no comma, tab or \";\" splits its "
                     "lines alike: " +
                     f + "a notes.txt") +
                DropWritten(f + "B-semicolon.csv") +
                DropLine("skipped, as the result of an earlier conversion: " + f +
                         "c-semicolon.csv") +
                DropLine("skipped, as it is already separated by \";\" (open it "
                      "directly): " +
                          f + "de.csv") +
                DropWritten(f + "file2-semicolon.csv") + DropWritten(f + "file10-semicolon.csv") +
                DropWritten("loose-semicolon.csv") + DropSummary(4, 3));
  EXPECT_EQ(ReadFileBytes(folder / "B-semicolon.csv"), kMark + "x;\"y;z\"\n");
  EXPECT_EQ(ReadFileBytes(folder / "file2-semicolon.csv"), kMark + "a;2\n");
  EXPECT_EQ(ReadFileBytes(folder / "file10-semicolon.csv"), kMark + "a;10\n");
  EXPECT_EQ(ReadFileBytes(folder / "c-semicolon.csv"), kMark + "earlier");
  EXPECT_EQ(ReadFileBytes(dir.path() / "loose-semicolon.csv"), kMark + "l;m\n");
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(folder))
    after.push_back(entry.path().filename().u8string());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, (std::vector<std::string>{
                       "B-semicolon.csv", "B.TSV", "Tabelle.xlsx", "a notes.txt", "c-semicolon.csv", "de.csv", "dir.csv",
                       "file10-semicolon.csv", "file10.csv", "file2-semicolon.csv", "file2.csv",
                       "readme.md", "sub"}));
  EXPECT_FALSE(fs::exists(folder / "sub" / "deep-semicolon.csv"));
}

TEST(DropTest, AFolderWithoutTextFilesGetsOneWarning) {
  TempDir dir;
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "other" / "sub");
  WriteFileBytes(dir.path() / "other" / "sub" / "deep.csv", "d,e\n");
  WriteFileBytes(dir.path() / "other" / "Tabelle.xlsx", "PK\x03\x04");
  // A drive's root or a path typed with its separator: no second one is added.
  const RunResult result = RunDrop({"empty", "other" + kSep}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  const std::string warning =
      "skipped, as the folder holds no .csv, .tsv or .txt file (its subfolders are not looked "
      "into): ";
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropLine(warning + "empty") + DropLine(warning + "other" + kSep) +
                DropSummary(0, 2));
  EXPECT_TRUE(fs::is_empty(dir.path() / "empty"));
  EXPECT_FALSE(fs::exists(dir.path() / "other" / "sub" / "deep-semicolon.csv"));
}

TEST(DropTest, AnEarlierResultIsSkippedNotConvertedAgain) {
  TempDir dir;
  WriteFileBytes(dir.path() / "sales.csv", "a,b;c");
  WriteFileBytes(dir.path() / "sales-semicolon.csv", kMark + "old;result");
  WriteFileBytes(dir.path() / "other-SEMICOLON.CSV", kMark + "x;y");
  const RunResult result =
      RunDrop({"sales-semicolon.csv", "sales.csv", "other-SEMICOLON.CSV"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(
      MaskTimeStamps(result.out),
      DropLine("skipped, as the result of an earlier conversion: sales-semicolon.csv") +
          DropWritten("sales-semicolon (2).csv") +
          DropLine("skipped, as the result of an earlier conversion: other-SEMICOLON.CSV") +
          DropSummary(1, 2));
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon.csv"), kMark + "old;result");
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon (2).csv"), kMark + "a;\"b;c\"");
  EXPECT_EQ(ReadFileBytes(dir.path() / "other-SEMICOLON.CSV"), kMark + "x;y");
  EXPECT_FALSE(fs::exists(dir.path() / "sales-semicolon-semicolon.csv"));
}

// Excel's "Unicode Text" (UTF-16LE, tabs, saved as .txt) and its UTF-16BE twin: read as their
// text.
TEST(DropTest, UnicodeTextIsReadAsItsText) {
  TempDir dir;
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (const char16_t u : std::u16string(
           u"id\tname\r\nZo\u00EB \u00C6r\u00F8\t\u012C\u2C00\u3B2C;\U0001F600,x\r\n")) {
    le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  }
  WriteFileBytes(dir.path() / "le.txt", le);
  WriteFileBytes(dir.path() / "be.txt", be);
  const RunResult result = RunDrop({"le.txt", "be.txt"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropWritten("le-semicolon.csv") + DropWritten("be-semicolon.csv") + DropSummary(2));
  const std::string expected =
      kMark +
      "id;name\r\nZo\xC3\xAB "
      "\xC3\x86r\xC3\xB8;\"\xC4\xAC\xE2\xB0\x80\xE3\xAC\xAC;\xF0\x9F\x98\x80,x\"\r\n";
  EXPECT_EQ(ReadFileBytes(dir.path() / "le-semicolon.csv"), expected);
  EXPECT_EQ(ReadFileBytes(dir.path() / "be-semicolon.csv"), expected);
}

// Text whose UTF-8 characters clearly outnumber its bytes that are not UTF-8 is UTF-8 with a
// stray byte, not a code page's: its bytes stay, with semicsv's warning. ASCII and UTF-8 files
// say nothing more.
TEST(DropTest, MixedTextKeepsItsBytesWithAWarning) {
  TempDir dir;
  const std::string mixed = "Z\xC3\xBCrich,K\xC3\xB6ln,D\xC3\xBCsseldorf,G\xC3\xBCstrow,Malm\xF6";
  WriteFileBytes(dir.path() / "mixed.csv", mixed);
  WriteFileBytes(dir.path() / "ascii.csv", "a,b;c\r\n");
  WriteFileBytes(dir.path() / "utf8.csv", kMark + "Z\xC3\xBCrich,\xF0\x9F\x98\x80");
  const RunResult result = RunDrop({"mixed.csv", "ascii.csv", "utf8.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropWritten("mixed-semicolon.csv") +
                DropLine("input file is not UTF-8, so a spreadsheet will show its non-ASCII "
                         "letters wrongly: invalid byte at offset 39 of mixed.csv") +
                DropWritten("ascii-semicolon.csv") + DropWritten("utf8-semicolon.csv") +
                DropSummary(3));
  std::string separated = mixed;
  std::replace(separated.begin(), separated.end(), ',', ';');
  EXPECT_EQ(ReadFileBytes(dir.path() / "mixed-semicolon.csv"), kMark + separated);
  EXPECT_EQ(ReadFileBytes(dir.path() / "ascii-semicolon.csv"), kMark + "a;\"b;c\"\r\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "utf8-semicolon.csv"),
            kMark + "Z\xC3\xBCrich;\xF0\x9F\x98\x80");
}

#if !defined(_WIN32)
TEST(DropTest, AFileThatFailsIsReportedAndTheRunGoesOn) {
  TempDir dir;
  WriteFileBytes(dir.path() / "one.csv", "a,b;c");
  WriteFileBytes(dir.path() / "two.csv", "a,b;c");
  fs::create_directory(dir.path() / "locked");
  WriteFileBytes(dir.path() / "locked" / "in.csv", "a,b");
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool may_write_anywhere = geteuid() == 0;  // root writes into the locked folder too
  const RunResult result =
      RunDrop({"one.csv", "missing.csv", "locked/in.csv", "two.csv"}, dir.path());
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropWritten("one-semicolon.csv") +
                DropLine("error while reading input file: open missing.csv: no such file or "
                          "directory") +
                (may_write_anywhere
                     ? DropWritten("locked/in-semicolon.csv")
                     : DropLine("error while writing output file: open "
                                 "locked/in-semicolon.csv: permission denied (this folder may "
                                 "not be written to: copy the file into a folder of your own, "
                                 "such as Documents, and drop it there)")) +
                DropWritten("two-semicolon.csv") +
                (may_write_anywhere ? DropSummary(3, 0, 1) : DropSummary(2, 0, 2)));
  EXPECT_EQ(result.err, "");
  for (const char* name : {"one-semicolon.csv", "two-semicolon.csv"}) {
    EXPECT_EQ(ReadFileBytes(dir.path() / name), kMark + "a;\"b;c\"") << name;
  }
  // The name a failed conversion had taken is given back.
  EXPECT_FALSE(fs::exists(dir.path() / "missing-semicolon.csv"));
}

// What is not a file on a disk is never read: a pipe's start would be taken from the conversion,
// and one without a writer would wait for ever. An input that cannot be opened is a failed read,
// before any name is taken for its result.
TEST(DropTest, PipesDevicesAndMissingInputsAreNotConverted) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "pipe.csv").c_str(), 0644), 0);
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(mkfifo((dir.path() / "folder" / "waiting.csv").c_str(), 0644), 0);
  WriteFileBytes(dir.path() / "ok.csv", "1.5,a\n");
  const RunResult result =
      RunDrop({"pipe.csv", "/dev/null", "folder", "nowhere/x.csv", "ok.csv/", "ok.csv"},
              dir.path());
  const std::string device = "skipped, as it is not a file on a disk (a device or a pipe): ";
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropLine(device + "pipe.csv") + DropLine(device + "/dev/null") +
                DropLine(device + "folder/waiting.csv") +
                DropLine("error while reading input file: open nowhere/x.csv: no such file or "
                          "directory") +
                DropLine("error while reading input file: open ok.csv/: not a directory") +
                DropWritten("ok-semicolon.csv (1 number written for a decimal comma)") +
                DropSummary(1, 3, 2));
  EXPECT_EQ(ReadFileBytes(dir.path() / "ok-semicolon.csv"), kMark + "1,5;a\n");
  for (const char* left : {"pipe-semicolon.csv", "folder/waiting-semicolon.csv"}) {
    EXPECT_FALSE(fs::exists(dir.path() / left)) << left;
  }
}

// A name from a download or a shared folder may hold escape codes and line ends: the report
// shows them written out, every line one line, so that none retitles or clears the terminal.
TEST(DropTest, NamesAreShownNotObeyed) {
  TempDir dir;
  const std::string name = "\x1B]0;owned\x07\x1B[2Jbad\nname\xC2\x9B.csv";
  WriteFileBytes(dir.path() / name, "a,b\n");
  WriteFileBytes(dir.path() / "\x7F\x01.csv", "");
  const RunResult result = RunDrop({name, "\x7F\x01.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            "output file written at: \\e]0;owned\\a\\e[2Jbad\\nname\\u009b-semicolon.csv\n"
            "skipped, as it is empty: \\x7f\\x01.csv\n"
            "1 file converted, 1 skipped\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / ("\x1B]0;owned\x07\x1B[2Jbad\nname\xC2\x9B-semicolon.csv")),
            kMark + "a;b\n");
}

// A name near the 255 bytes a file name may have: its result's name is cut short, so that it
// and its numbered copies can still be made.
TEST(DropTest, NamesNear255BytesAreCutShort) {
  TempDir dir;
  // Two names that are cut to the same stem, and differ only past it.
  const std::string stem(245, 'n');
  WriteFileBytes(dir.path() / (stem + ".csv"), "a,b\n");
  WriteFileBytes(dir.path() / (stem + "x.csv"), "c,d\n");
  const RunResult result = RunDrop({stem + ".csv", stem + "x.csv"}, dir.path());
  const std::string cut(234, 'n');
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropWritten(cut + "-semicolon.csv") + DropWritten(cut + "-semicolon (2).csv") +
                DropSummary(2));
  EXPECT_EQ(ReadFileBytes(dir.path() / (cut + "-semicolon (2).csv")), kMark + "c;d\n");
}

#endif

}  // namespace
}  // namespace semicsv::testing
