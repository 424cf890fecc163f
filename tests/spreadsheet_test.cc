// A real spreadsheet reads the tool's output: LibreOffice Calc, headless, opens the converted
// example as semicolon-separated UTF-8 and saves it again as CSV with every text cell quoted,
// and the cells are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace semicsv::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;

// Reads CSV with "," between fields and '"' around them; "" inside quotes is one quote.
Table ParseCsv(const std::string& text) {
  Table rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty() || !row.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// The README's table of what Calc shows: the first Markdown table after the sentence that
// names this test.
Table ReadmeTable() {
  const std::string readme = ReadFileBytes(SEMICSV_SOURCE_DIR "/README.md");
  const size_t sentence = readme.find("the test labelled `spreadsheet`");
  if (sentence == std::string::npos) return {};
  std::istringstream lines(readme.substr(sentence));
  static const std::regex kRule(R"(\|( *-+ *\|)+)");
  Table rows;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '|') {
      if (rows.empty()) continue;
      break;  // the table's end
    }
    if (std::regex_match(line, kRule)) continue;
    std::vector<std::string> row;
    std::istringstream cells(line.substr(1));
    for (std::string cell; std::getline(cells, cell, '|');) {
      const size_t begin = cell.find_first_not_of(' ');
      row.push_back(begin == std::string::npos
                        ? ""
                        : cell.substr(begin, cell.find_last_not_of(' ') - begin + 1));
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(SpreadsheetTest, CalcReadsTheConvertedExample) {
  TempDir dir;
  fs::copy_file(SEMICSV_SOURCE_DIR "/examples/sample.csv", dir.path() / "sample.csv");
  const RunResult converted = RunTool({"-input", "sample.csv", "-output", "excel.csv"}, dir.path());
  ASSERT_EQ(converted.exit_status, 0) << converted.out << converted.err;

  // Import: ";" between fields, '"' around them, UTF-8, from line 1, all five columns as text.
  // Export: "," between fields, '"' around them, UTF-8, every text cell quoted.
  const fs::path out = dir.path() / "calc";
  const std::string command =
      std::string(SEMICSV_SOFFICE) + " --headless --norestore --nolockcheck" +
      " -env:UserInstallation=file://" + (dir.path() / "profile").string() +
      " --infilter=CSV:59,34,76,1,1/2/2/2/3/2/4/2/5/2" +
      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false'" + " --outdir " +
      out.string() + " " + (dir.path() / "excel.csv").string() + " >" +
      (dir.path() / "soffice.log").string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(dir.path() / "soffice.log");
  const Table cells = ParseCsv(ReadFileBytes(out / "excel.csv"));

  // The tool's byte rule: every "," became ";" (also inside quotes, where the spreadsheet keeps
  // it in the cell), every ";" of the data became "_", and the mark made it read UTF-8.
  const Table expected = {
      {"id", "name", "city", "amount", "note"},
      {"1", "M\xC3\xBCller; J\xC3\xBCrgen", "Z\xC3\xBCrich", "1;250.00", "paid"},
      {"2", "Ana P\xC3\xA9rez", "Sevilla", "980.50", "call back_ ask for invoice"},
      {"3", "O'Brien; Siobh\xC3\xA1n", "Cork", "42.00", ""},
      {"4", "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w", "Krak\xC3\xB3w", "3;100.75",
       "said \"hello; world\""},
  };
  EXPECT_EQ(cells, expected);
  // And the README says so, in words that cannot drift from what Calc shows.
  EXPECT_EQ(ReadmeTable(), cells);
}

// Calc opens each file as a double-click on a desktop does: ";" between fields, the character
// set left to Calc (the empty field of the import filter), and the desktop's locale, which is
// UTF-8 on every current system. Without one (a bare root's POSIX locale) Calc takes such text
// for Latin-1, the mark included. Returns the cells of each, in order.
std::vector<Table> OpenAsADoubleClickDoes(const fs::path& dir,
                                          const std::vector<std::string>& names) {
  const fs::path out = dir / "calc";
  std::string command = "LC_ALL=C.UTF-8 " + std::string(SEMICSV_SOFFICE) +
                        " --headless --norestore --nolockcheck" + " -env:UserInstallation=file://" +
                        (dir / "profile").string() + " --infilter=CSV:59,34,,1" +
                        " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false'" +
                        " --outdir " + out.string();
  for (const std::string& name : names) command += " " + (dir / name).string();
  command += " >" + (dir / "soffice.log").string() + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(dir / "soffice.log");
  std::vector<Table> tables;
  for (const std::string& name : names) tables.push_back(ParseCsv(ReadFileBytes(out / name)));
  return tables;
}

std::string Utf16Le(const std::u16string& units) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST(SpreadsheetTest, CalcShowsTheTextOfExcelsOtherEncodings) {
  TempDir dir;
  // Excel's "Unicode Text": UTF-16LE, tabs, CR LF, with characters whose code units hold the
  // bytes 2C and 3B and one outside the Basic Multilingual Plane.
  WriteFileBytes(
      dir.path() / "unicode.txt",
      Utf16Le(u"id\tname\r\n1\tZo\u00EB \u00C6r\u00F8\r\n2\t\u012C\u2C00\u3B2C \U0001F600\r\n"));
  const RunResult converted =
      RunTool({"-input", "unicode.txt", "-output", "unicode.csv", "-delimiter", "\t"}, dir.path());
  ASSERT_EQ(converted.exit_status, 0) << converted.out << converted.err;
  // What the drop program writes for Excel's plain CSV export in code page 1252, "Malm\xF6,
  // Z\xFCrich": the Windows tests hold it to these bytes under Wine, and Calc, which has no
  // Windows here, reads them.
  WriteFileBytes(dir.path() / "dropped.csv",
                 kMark + "city;note\r\nMalm\xC3\xB6;Z\xC3\xBCrich \xE2\x82\xAC\r\n");
  const std::vector<Table> tables =
      OpenAsADoubleClickDoes(dir.path(), {"unicode.csv", "dropped.csv"});
  const Table unicode = {{"id", "name"},
                         {"1", "Zo\xC3\xAB \xC3\x86r\xC3\xB8"},
                         {"2", "\xC4\xAC\xE2\xB0\x80\xE3\xAC\xAC \xF0\x9F\x98\x80"}};
  const Table dropped = {{"city", "note"}, {"Malm\xC3\xB6", "Z\xC3\xBCrich \xE2\x82\xAC"}};
  EXPECT_EQ(tables, (std::vector<Table>{unicode, dropped}));
}

}  // namespace
}  // namespace semicsv::testing
