// End to end, the drop program on every system it runs on: each dropped file converted beside
// itself for the user's spreadsheet (its fields as an English reading splits them, numbers and
// dates written as the user's locale reads the same values), folders opened into their files,
// nothing existing replaced, files that must not be converted left alone with a line that says
// why, and the run going on after each.
#include <gtest/gtest.h>

#include <algorithm>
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

// A .tsv that a web shop wrote with commas is read by them; one of a single column is still
// converted, as a tab table of one column.
TEST(DropTest, ATsvIsReadByWhatSplitsItsLines) {
  TempDir dir;
  WriteFileBytes(dir.path() / "orders.tsv", "id,item\tnote,price\n1,pen,150\n2,ink,325\n");
  WriteFileBytes(dir.path() / "amounts.tsv", "amount\n150\n325\n");
  const RunResult result = RunDrop({"orders.tsv", "amounts.tsv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out), DropWritten("orders-semicolon.csv") +
                                            DropWritten("amounts-semicolon.csv") + DropSummary(2));
  EXPECT_EQ(ReadFileBytes(dir.path() / "orders-semicolon.csv"),
            kMark + "id;item\tnote;price\n1;pen;150\n2;ink;325\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / "amounts-semicolon.csv"), kMark + "amount\n150\n325\n");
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

#if defined(_WIN32)
const std::string kUsage =
    "Usage: semicsv-drop FILE...\n"
    "Drop CSV files on semicsv-drop.exe, or send them to it from Explorer's Send To menu: each\n"
    "FILE.csv is written as FILE-semicolon.csv beside it (its separator, a comma or a tab, is\n"
    "found from its first lines).\n";
#else
const std::string kUsage =
    "Usage: semicsv-drop FILE|FOLDER...\n"
    "Each FILE.csv, and each .csv, .tsv and .txt file directly in a FOLDER, is written as\n"
    "FILE-semicolon.csv beside it, for a spreadsheet in your locale (its separator, a comma or\n"
    "a tab, is found from its first lines).\n";
#endif

TEST(DropTest, NoFileShowsHowToUseIt) {
  TempDir dir;
  const RunResult result = RunDrop({}, dir.path());
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kUsage);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Asked from a console, as any program is asked: the answer on standard output, status 0, and
// nothing converted, not even a file that the words would name.
TEST(DropTest, HelpAndVersionAreAnswered) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } kCases[] = {
      {{"--help"}, kUsage},
      {{"-h"}, kUsage},
      {{"--help", "in.csv"}, kUsage},
      {{"--version"}, std::string("semicsv-drop ") + SEMICSV_VERSION + "\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    WriteFileBytes(dir.path() / "in.csv", "a,1.5\n");
    const RunResult result = RunDrop(c.args, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(dir.path() / "in-semicolon.csv"));
  }
}

}  // namespace
}  // namespace semicsv::testing
