// End to end, the drop program on every system it runs on: each dropped file converted beside
// itself for the user's spreadsheet (its fields as an English reading splits them, numbers and
// dates written as the user's locale reads the same values), folders opened into their files,
// nothing existing replaced, files that must not be converted left alone with a line that says
// why, and the run going on after each.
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

RunResult RunDrop(const std::vector<std::string>& paths, const fs::path& cwd,
                  const std::vector<std::string>& env) {
  RunOptions options;
  options.binary = SEMICSV_DROP_BINARY;
#if defined(_WIN32)
  static_cast<void>(env);  // Windows takes the locale from the system
  options.program_name = fs::path(ProgramPath(SEMICSV_DROP_BINARY)).u8string();
  for (const std::string& path : paths) {
    if (!options.raw_arguments.empty()) options.raw_arguments += " ";
    options.raw_arguments += path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
  }
  return RunTool({}, cwd, options);
#else
  options.program_name = "semicsv-drop";
  options.environment = env;
  return RunTool(paths, cwd, options);
#endif
}

namespace {

#if defined(_WIN32)
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

TEST(DropTest, FilesNamedAsUsersNameThemConvertBesideThemselves) {
  TempDir dir;
  const std::string content = "id,name;note,x\r\n1,\"M\xC3\xBCller, J\",a;b\r\n";
  // Two with blanks, then "&", accents, the other characters a shell would take for its own,
  // and a character outside the Basic Multilingual Plane.
  const char* names[] = {
      "sales 2026.csv",
      "Q1 report (final).csv",
      "a&b.csv",
      "\303\234bersicht-\xC3\xA9t\xC3\xA9.csv",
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
    expected_out += DropWritten(stem + "-semicolon.csv");
  }
  const RunResult result = RunDrop(paths, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out), expected_out + DropSummary(9));
  EXPECT_EQ(result.err, "");
  // The quoted name keeps its comma, and ";" in the text stays: the field is quoted.
  const std::string expected = kMark + "id;\"name;note\";x\r\n1;\"M\xC3\xBCller, J\";\"a;b\"\r\n";
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string output = path.substr(0, path.size() - 4) + "-semicolon.csv";
    EXPECT_EQ(ReadFileBytes(fs::u8path(output)), expected);
    EXPECT_EQ(ReadFileBytes(fs::u8path(path)), content);
  }
}

// The decimal mark the user's spreadsheet reads, and the language of the report: on POSIX from
// the locale the environment names; on Windows the system's, which a test run under a given
// locale states beforehand.
struct Locale {
  std::string language;
  std::vector<std::string> env;
  char mark;
};

std::vector<Locale> LocalesToTry() {
#if defined(_WIN32)
  wchar_t mark[8] = {};
  EXPECT_NE(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, mark, 8), 0);
  const char system = mark[0] == L'.' && mark[1] == L'\0' ? '.' : ',';
  if (const char* expected = std::getenv("SEMICSV_EXPECTED_DECIMAL_MARK")) {
    EXPECT_EQ(std::string(1, system), expected);
  }
  return {{ExpectedLanguage(), {}, system}};
#else
  // The mark: the first of LC_ALL, LC_NUMERIC and LANG that is set and not empty; the C locale,
  // or none, means the decimal comma of the spreadsheets that take ";". Swiss German writes a
  // point. The language: the first of LC_ALL, LC_MESSAGES and LANG, or LANGUAGE before it where
  // that is not the C locale; English where there are no words for it (French, for now).
  return {
      {"en", {"LC_ALL=C"}, ','},
      {"en", {"LC_ALL=", "LANG="}, ','},
      {"en", {"LC_ALL=POSIX", "LANG=en_US.UTF-8"}, ','},
      {"en", {"LC_ALL=C.UTF-8"}, ','},
      {"de", {"LC_ALL=", "LANG=de_DE.UTF-8"}, ','},
      {"en", {"LC_ALL=", "LANG=fr_FR.UTF-8"}, ','},
      {"de", {"LC_ALL=", "LANG=de_CH.UTF-8"}, '.'},
      {"en", {"LC_ALL=en_US.UTF-8", "LANG=de_DE.UTF-8"}, '.'},
      {"de", {"LC_ALL=", "LC_NUMERIC=de_CH.UTF-8", "LANG=de_DE.UTF-8"}, '.'},
      {"en", {"LC_ALL=", "LC_NUMERIC=de_DE.UTF-8", "LANG=en_GB.UTF-8"}, ','},
      {"de", {"LC_ALL=", "LC_MESSAGES=de_AT.UTF-8", "LANG=en_US.UTF-8"}, '.'},
      {"en", {"LC_ALL=", "LC_MESSAGES=C", "LANG=de_DE.UTF-8"}, ','},
      {"de", {"LC_ALL=", "LANG=en_US.UTF-8", "LANGUAGE=de:en"}, '.'},
      {"en", {"LC_ALL=C", "LANGUAGE=de"}, ','},
      // LANGUAGE's languages in their order, past those without words, and then the locale's.
      {"de", {"LC_ALL=", "LANG=en_US.UTF-8", "LANGUAGE=fr:de"}, '.'},
      {"de", {"LC_ALL=", "LANG=de_DE.UTF-8", "LANGUAGE=:fr"}, ','},
      {"en", {"LC_ALL=", "LANG=de_DE.UTF-8", "LANGUAGE=en:de"}, ','},
  };
#endif
}

// Every cell shows in the user's spreadsheet what an English one shows for the original. A dollar
// amount is written as its number, the one currency sign that no other locale reads; ISO dates
// are kept, and "1.2.3" is text in English and stays so.
TEST(DropTest, NumbersAndDatesAreWrittenForTheUsersDecimalMark) {
  const std::string input =
      "price,rate,amount,small,share,total,day,name,note\r\n"
      "0.094,1.234,12.50,-1.5e-3,12.5%,\"1,234.50\",1/15/2024,\"M\xC3\xBCller, Hans\",\"a;b\"\r\n"
      "7,.5,(3.25),$4.10,\"1/15/2024 10:30 AM\",10:30 PM,Mar 1 2000,2024-01-15,1.2.3\r\n";
  const std::string comma =
      kMark +
      "price;rate;amount;small;share;total;day;name;note\r\n"
      "0,094;1,234;12,50;-1,5e-3;12,5%;1234,50;2024-01-15;\"M\xC3\xBCller, Hans\";\"a;b\"\r\n"
      "7;,5;(3,25);4,10;2024-01-15 10:30:00;22:30:00;2000-03-01;2024-01-15;1.2.3\r\n";
  const std::string point =
      kMark +
      "price;rate;amount;small;share;total;day;name;note\r\n"
      "0.094;1.234;12.50;-1.5e-3;12.5%;1234.50;2024-01-15;\"M\xC3\xBCller, Hans\";\"a;b\"\r\n"
      "7;.5;(3.25);4.10;2024-01-15 10:30:00;22:30:00;2000-03-01;2024-01-15;1.2.3\r\n";
  for (const Locale& locale : LocalesToTry()) {
    std::string env;
    for (const std::string& entry : locale.env) env += entry + " ";
    SCOPED_TRACE(env);
    TempDir dir;
    WriteFileBytes(dir.path() / "prices.csv", input);
    const RunResult result = RunDrop({"prices.csv"}, dir.path(), locale.env);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const bool by_comma = locale.mark == ',';
    EXPECT_EQ(MaskTimeStamps(result.out),
              locale.language == "de"
                  ? DropWritten(by_comma ? "prices-semicolon.csv (9 Zahlen und 4 Datumsangaben "
                                           "f\xC3\xBCr das Dezimalkomma geschrieben)"
                                         : "prices-semicolon.csv (2 Zahlen und 4 Datumsangaben "
                                           "f\xC3\xBCr den Dezimalpunkt geschrieben)",
                                "de")
                  : DropWritten(by_comma ? "prices-semicolon.csv (9 numbers and 4 dates written "
                                           "for a decimal comma)"
                                         : "prices-semicolon.csv (2 numbers and 4 dates written "
                                           "for a decimal point)",
                                "en"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "prices-semicolon.csv"),
              locale.mark == ',' ? comma : point);
    EXPECT_EQ(ReadFileBytes(dir.path() / "prices.csv"), input);
  }
}

TEST(DropTest, OutputNamesAndDelimiters) {
  struct Case {
    std::string input;
    std::string output;
    std::string result;  // of "a,b\tc;d\n"
  };
  const std::string by_comma = kMark + "a;\"b\tc;d\"\n";
  const std::string by_tab = kMark + "a,b;\"c;d\"\n";
  const Case cases[] = {
      {"sales.csv", "sales-semicolon.csv", by_comma},
      {"data.tsv", "data-semicolon.csv", by_tab},
      {"DATA2.TSV", "DATA2-semicolon.csv", by_tab},
      {"Mixed.Tsv", "Mixed-semicolon.csv", by_tab},
      {"list", "list-semicolon.csv", by_comma},
      // A .txt file may hold any separator: this one's line splits alike by all three.
      {"notes.txt", "notes-semicolon.csv", by_comma},
      {"NOTES2.TXT", "NOTES2-semicolon.csv", by_comma},
      {"archive.tar.csv", "archive.tar-semicolon.csv", by_comma},
      {".hidden", ".hidden-semicolon.csv", by_comma},
      {"folder.d" + kSep + "plain", "folder.d" + kSep + "plain-semicolon.csv", by_comma},
  };
  TempDir dir;
  fs::create_directory(dir.path() / "folder.d");
  std::vector<std::string> paths;
  std::string expected_out;
  for (const Case& c : cases) {
    WriteFileBytes(dir.path() / fs::u8path(c.input), "a,b\tc;d\n");
    paths.push_back(c.input);  // as Send To or a script passes them: relative
    expected_out += DropWritten(c.output);
  }
  const RunResult result = RunDrop(paths, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out), expected_out + DropSummary(10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ReadFileBytes(dir.path() / fs::u8path(c.output)), c.result);
  }
}

// An earlier result may hold the user's own edits; a name taken in any way gives the next one.
TEST(DropTest, NoExistingFileIsReplaced) {
  TempDir dir;
  WriteFileBytes(dir.path() / "sales.csv", "a,b;c\n");
  WriteFileBytes(dir.path() / "sales.tsv", "t\tu;v\n");
  WriteFileBytes(dir.path() / "sales-semicolon.csv", kMark + "a;b_c;my own column\n");
  // Read-only, as a file kept from changes: not a reason to fail, only a name taken.
  WriteFileBytes(dir.path() / "kept.csv", "k,l\n");
  WriteFileBytes(dir.path() / "kept-semicolon.csv", "kept");
  fs::permissions(dir.path() / "kept-semicolon.csv",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // A folder of the result's name.
  WriteFileBytes(dir.path() / "f.csv", "f,g\n");
  fs::create_directory(dir.path() / "f-semicolon.csv");
  // What a run stopped part way left: the result is written under a partial name of its own.
  WriteFileBytes(dir.path() / "f-semicolon.csv.semicsv-partial", "cut");
  const RunResult result =
      RunDrop({"sales.csv", "sales.tsv", "kept.csv", "f.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropWritten("sales-semicolon (2).csv") + DropWritten("sales-semicolon (3).csv") +
                DropWritten("kept-semicolon (2).csv") + DropWritten("f-semicolon (2).csv") +
                DropSummary(4));
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon.csv"), kMark + "a;b_c;my own column\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon (2).csv"), kMark + "a;\"b;c\"\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "sales-semicolon (3).csv"), kMark + "t;\"u;v\"\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "kept-semicolon.csv"), "kept");
  EXPECT_EQ(ReadFileBytes(dir.path() / "kept-semicolon (2).csv"), kMark + "k;l\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "f-semicolon (2).csv"), kMark + "f;g\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "f-semicolon.csv.semicsv-partial"), "cut");
  size_t partial = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().u8string().find(".semicsv-partial") != std::string::npos) ++partial;
  }
  EXPECT_EQ(partial, 1u);  // none of this run's own
  fs::permissions(dir.path() / "kept-semicolon.csv", fs::perms::owner_write,
                  fs::perm_options::add);

  // A numbered result is an earlier result too: dropped again, it is left alone.
  const RunResult again = RunDrop({"sales-semicolon (2).csv"}, dir.path());
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(
      MaskTimeStamps(again.out),
      DropLine("skipped, as the result of an earlier conversion: sales-semicolon (2).csv"));
}

// What stopped runs left in a folder is removed by the next drop that writes there, once it has
// gone a minute unwritten and no run holds it; nothing else is, and it is never converted.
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

// The report is in the user's language, counts grouped as it groups them, with a summary.
TEST(DropTest, TheReportIsInTheUsersLanguage) {
#if defined(_WIN32)
  if (ExpectedLanguage() != "de") GTEST_SKIP() << "the system is not German";
#endif
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 1048577; ++i) rows += "1.5,\n";
  WriteFileBytes(dir.path() / "gut.csv", rows);
  WriteFileBytes(dir.path() / "de.csv", "Name;Betrag\r\nA;12,50\r\n");
  WriteFileBytes(dir.path() / "leer.csv", "");
  WriteFileBytes(dir.path() / "alt-semicolon.csv", "a;b\n");
  const RunResult result = RunDrop({"gut.csv", "de.csv", "fehlt.csv", "leer.csv",
                                    "alt-semicolon.csv"},
                                   dir.path(), {"LC_ALL=", "LANG=de_DE.UTF-8"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string failed = "Fehler beim Lesen der Eingabedatei: open fehlt.csv: ";
  const size_t at = result.out.find(failed);
  ASSERT_NE(at, std::string::npos) << result.out;
  const size_t end = result.out.find('\n', at);
  // The system's reason, in its own language, stands between.
  const std::string report = result.out.substr(0, at + failed.size()) + "..." +
                             result.out.substr(end);
  EXPECT_EQ(report,
            "umgewandelt, geschrieben als: gut-semicolon.csv (1.048.577 Zahlen f\xC3\xBCr das "
            "Dezimalkomma geschrieben)\n"
            "eine Tabellenkalkulation zeigt nur die ersten 1.048.576 ihrer 1.048.577 Zeilen: "
            "gut-semicolon.csv\n"
            "\xC3\xBC" "bersprungen, da bereits durch \xE2\x80\x9E;\xE2\x80\x9C getrennt (direkt "
            "\xC3\xB6" "ffnen): de.csv\n"
            "Fehler beim Lesen der Eingabedatei: open fehlt.csv: ...\n"
            "\xC3\xBC" "bersprungen, da leer: leer.csv\n"
            "\xC3\xBC" "bersprungen, da Ergebnis einer fr\xC3\xBCheren Umwandlung: "
            "alt-semicolon.csv\n"
            "1 Datei umgewandelt, 3 \xC3\xBC" "bersprungen, 1 fehlgeschlagen\n");
}

// A sheet holds 1,048,576 rows of 16,384 columns: a result larger than that is still written
// whole, with a line that says what a spreadsheet will leave out; one that fits gets none.
TEST(DropTest, TablesLargerThanASheetAreWrittenWithALine) {
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 1048576; ++i) rows += "1,\n";
  const std::string wide = std::string(16384 - 1, ',') + "\n";  // 16,384 fields
  WriteFileBytes(dir.path() / "rows.csv", rows);
  WriteFileBytes(dir.path() / "more-rows.csv", rows + "2");
  WriteFileBytes(dir.path() / "wide.csv", wide + wide);
  WriteFileBytes(dir.path() / "wider.csv", wide + "," + wide + wide);
  const RunResult result =
      RunDrop({"rows.csv", "more-rows.csv", "wide.csv", "wider.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropWritten("rows-semicolon.csv") + DropWritten("more-rows-semicolon.csv") +
                DropLine("a spreadsheet shows only the first 1,048,576 of its 1,048,577 rows: "
                         "more-rows-semicolon.csv") +
                DropWritten("wide-semicolon.csv") + DropWritten("wider-semicolon.csv") +
                DropLine("a spreadsheet shows only the first 16,384 columns (A to XFD) of its "
                         "widest row, of 16,385: wider-semicolon.csv") +
                DropSummary(4));
  EXPECT_EQ(ReadFileBytes(dir.path() / "more-rows-semicolon.csv").size(), 3 + rows.size() + 1);
  EXPECT_EQ(ReadFileBytes(dir.path() / "wider-semicolon.csv"),
            kMark + std::string(16383, ';') + "\n" + std::string(16384, ';') + "\n" +
                std::string(16383, ';') + "\n");
}

// A long file is converted in two parts at once, split where a record surely begins: the result
// is the same as if it were converted in one, with its rows and columns counted over both.
// Records with quoted line ends, doubled quotes and amounts that lose bytes fall around the
// middle, a row wider than a sheet lies in the second half, and the rows past a sheet's last
// are counted across the split.
TEST(DropTest, LongFilesConvertAsShortOnesDo) {
  const Locale locale = LocalesToTry().front();
  const std::string mark(1, locale.mark);
  TempDir dir;
  const std::string record =
      "1,\"M\xC3\xBCller, Hans\",\"1,234.50\",1/15/2024,\"two\nlines\",\"say \"\"hi\"\"\",0.094\r\n";
  const std::string converted = "1;\"M\xC3\xBCller, Hans\";1234" + mark +
                                "50;2024-01-15;\"two\nlines\";\"say \"\"hi\"\"\";0" + mark + "094\r\n";
  const int count = (5 << 20) / static_cast<int>(record.size());
  std::string records, expected;
  for (int i = 0; i < count; ++i) {
    records += record;
    expected += converted;
  }
  const std::string wide = std::string(16384, ',') + "\n";  // 16,385 fields
  WriteFileBytes(dir.path() / "long.csv", records + wide);
  std::string rows;
  for (int i = 0; i < 1048577; ++i) rows += "1,a\n";  // a little over 4 MiB
  WriteFileBytes(dir.path() / "rows.csv", rows);
  const RunResult result = RunDrop({"long.csv", "rows.csv"}, dir.path(), locale.env);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Thousands, as the report writes them: the counts lie between 1,000 and 999,999.
  const auto grouped = [](int n) {
    return std::to_string(n / 1000) + "," + std::to_string(n % 1000 + 1000).substr(1);
  };
  const bool by_comma = locale.mark == ',';
  const std::string counts = grouped(by_comma ? 2 * count : count) + " numbers and " +
                             grouped(count) + " dates written for a decimal " +
                             (by_comma ? "comma" : "point");
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropWritten("long-semicolon.csv (" + counts + ")") +
                DropLine("a spreadsheet shows only the first 16,384 columns (A to XFD) of its "
                         "widest row, of 16,385: long-semicolon.csv") +
                DropWritten("rows-semicolon.csv") +
                DropLine("a spreadsheet shows only the first 1,048,576 of its 1,048,577 rows: "
                         "rows-semicolon.csv") +
                DropSummary(2));
  EXPECT_TRUE(ReadFileBytes(dir.path() / "long-semicolon.csv") ==
              kMark + expected + std::string(16384, ';') + "\n");
  std::string rows_expected = kMark;
  for (int i = 0; i < 1048577; ++i) rows_expected += "1;a\n";
  EXPECT_TRUE(ReadFileBytes(dir.path() / "rows-semicolon.csv") == rows_expected);
}

TEST(DropTest, NoFileShowsHowToUseIt) {
  TempDir dir;
  const RunResult result = RunDrop({}, dir.path());
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
#if defined(_WIN32)
  EXPECT_EQ(result.err,
            "Usage: semicsv-drop FILE...\n"
            "Drop CSV files on semicsv-drop.exe, or send them to it from Explorer's Send To "
            "menu: each\n"
            "FILE.csv is written as FILE-semicolon.csv beside it (its separator, a comma or a tab, is\n"
            "found from its first lines).\n");
#else
  EXPECT_EQ(result.err,
            "Usage: semicsv-drop FILE|FOLDER...\n"
            "Each FILE.csv, and each .csv, .tsv and .txt file directly in a FOLDER, is written as\n"
            "FILE-semicolon.csv beside it, for a spreadsheet in your locale (its separator, a comma or\n"
            "a tab, is found from its first lines).\n");
#endif
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace semicsv::testing
