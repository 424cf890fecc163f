#include "drop/rules.h"

#include <gtest/gtest.h>

#include <string>

namespace semicsv {
namespace {

// What a drop meets: German Excel's own files, English ones, and files that are no table.
TEST(DropRulesTest, JudgeTable) {
  const std::string kUtf8Mark = "\xEF\xBB\xBF";
  const std::string kFortyLines = [] {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "x" + std::to_string(i) + ",y,z\n";
    return lines;
  }();
  std::string kTwentyLines;
  for (int i = 0; i < kLinesJudged; ++i) kTwentyLines += "a;b;c;d;" + std::to_string(i) + "\n";
  // 44 lines of comments above a table, as data files and logs write them: more than are
  // judged, none of them split alike.
  std::string kComments;
  for (int i = 0; i < 44; ++i) kComments += "# note " + std::to_string(i) + (i % 3 ? ", and more\n" : "\n");
  constexpr TableKind kComma = TableKind::kComma, kTab = TableKind::kTab,
                      kSemicolon = TableKind::kSemicolon, kNoColumns = TableKind::kNoColumns,
                      kEmpty = TableKind::kEmpty, kNotText = TableKind::kNotText;
  const struct {
    std::string head;
    TableKind kind;
    bool whole = true;
    bool tab_by_name = false;
  } kCases[] = {
      // German Excel: "CSV (Trennzeichen-getrennt)" in Windows-1252, and "CSV UTF-8".
      {"Name;Stadt;Betrag\r\nM\xFCller;K\xF6ln;12,50\r\n", kSemicolon},
      {kUtf8Mark + "Name;Stadt;Betrag\r\nA;B;12,50\r\n", kSemicolon},
      // A header with a comma in it: two fields by ",", three by ";", on every line.
      {"Kunde;Betrag (netto, EUR);Datum\r\nM\xFCller;12,50;01.02.2024\r\nKoch;3,14;02.02.2024\r\n",
       kSemicolon},
      // A one-column German export: its commas are decimal commas.
      {"Betrag\r\n12,50\r\n3,14\r\n-7,00\r\n", kNoColumns},
      // ... but numbers under a header split alike are a comma table.
      {"x,y\n12,50\n3,14\n", kComma},
      // Without a header either: a column of amounts, not two columns.
      {"12,50\n3,14\n-2.500,00\n", kNoColumns},
      // Numbers that no German writes so are two columns: dates and values, x and y, a dump.
      {"2024-01-01,100\n2024-01-02,120\n2024-01-03,98\n", kComma},
      {"0,1.5\n1,1.6\n2,1.7\n3,1.8\n", kComma},
      {"1.000000000000000000e+00,2.0e+00\n3.0e+00,4.5e+00\n5.0e+00,6.0e+00\n", kComma},
      // A log's times split so too: no table, but nothing tells it from one.
      {"2024-05-01 12:00:00,123 INFO Starting\n2024-05-01 12:00:01,456 INFO Listening\n"
       "2024-05-01 12:00:05,789 WARNING Slow\n",
       kComma},
      // Lines below the table: a total, notes, whatever the separator.
      {"Date,Description,Amount\n01/02/2024,COFFEE,-4.50\n01/03/2024,SALARY,2000.00\n\n"
       "Total,1995.50\nGenerated 02/01/2024\n",
       kComma},
      {"Name,Units,Revenue\nNorth,10,100\nSouth,20,200\nEast,30,300\n\nSource: internal\n"
       "Note: preliminary\n",
       kComma},
      {"Name\tAmount\nA\t1\nB\t2\nC\t3\n\nSource: internal\nNote: preliminary\n", kTab},
      {"Datum;Text;Betrag\n01.01.2024;Miete;-850,00\n02.01.2024;Gehalt;2.500,00\n"
       "03.01.2024;Strom;-45,00\n\nErstellt mit Banking, Version 2\nAlle Angaben ohne Gew\xE4hr\n",
       kSemicolon},
      // A first line as wide as the table, above lines that are not.
      {"Account,Checking 1234,USD\nStatement period: January 2024\nOpening balance: 1000.00\n"
       "Closing balance: 1795.50\n\nDate,Description,Amount\n01/02/2024,COFFEE,-4.50\n"
       "01/03/2024,SALARY,2000.00\n01/04/2024,RENT,-1200.00\n01/05/2024,GAS,-40.00\n"
       "01/06/2024,BOOKS,-25.00\n",
       kComma},
      // Rows that leave off fields under a full header beat commas in their text.
      {"Name\tPhone\tEmail\tNote\nSmith, John\t555-0100\nDoe, Jane\t555-0101\tjane@example.com\n"
       "Roe, Rick\t555-0102\n",
       kTab},
      // More columns than two cannot be one decimal number each.
      {"Oscilloscope CH1\n0,1.5,2.3\n1,1.6,2.2\n2,1.7,2.1\n", kComma},
      {"GDP by year\n2020,2021,2022\n100,110,120\n105,115,125\n", kComma},
      // A comma in a German header or title does not make the file a comma file.
      {"Artikel;Preis (EUR, brutto)\nBrot;2,50\nMilch;1,20\nButter;3,10\n", kSemicolon},
      {"Preisliste, Stand 01.02.2024\nArtikel;Preis\nBrot;2,50\nMilch;1,20\nButter;3,10\n",
       kSemicolon},
      // Lines split alike beat rows as ragged as a comma in text makes them.
      {"01.02.2024;Miete, Februar;-850,00\n02.02.2024;Gehalt;2.500,00\n03.02.2024;Strom;-45,00\n"
       "04.02.2024;Einkauf, Rewe;-32,10\n",
       kSemicolon},
      {"Miller\t1 High St, Leeds, UK\nSmith\t2 Low Rd, York\nMeier\t3 Market Sq, Bonn, DE\n"
       "Roe\t4 Hill Ln, Bath\n",
       kTab},
      // Several lines above the header: comments, a title and a date, an account's details.
      {"# ------\n# All Web Site Data\n# Audience Overview\n# 20240101-20240131\n# ------\n\n"
       "Day Index,Users\n1/1/24,100\n1/2/24,120\n1/3/24,98\n1/4/24,130\n1/5/24,111\n",
       kComma},
      {"# comment\n# another\nid,name\n1,a\n2,b\n3,c\n", kComma},
      {"Sales report\nGenerated 2024-02-01\nRegion,Units,Revenue\nNorth,10,100\nSouth,20,200\n"
       "East,30,300\n",
       kComma},
      {"Account Name:,Everyday Checking\nAccount Number:,****1234\nDate Range:,01/01/2024 - "
       "01/31/2024\n\nDate,Description,Amount,Balance\n01/02/2024,COFFEE,-4.50,995.50\n"
       "01/03/2024,SALARY,2000.00,2995.50\n01/04/2024,RENT,-1200.00,1795.50\n",
       kComma},
      // Excel's line that names the separator.
      {"sep=;\r\na;b\r\n1;2\r\n", kSemicolon},
      // English files, and a comma file whose data holds ";".
      {"Name,City,Amount\r\nAnn,Bonn,12.50\r\nBo,Rome,3.14\r\n", kComma},
      {"id,note\n1,a;b\n2,c;d\n", kComma},
      // A comma-separated .txt, and a tab-separated one.
      {"Name,City,Amount\nAnn,Bonn,12.50\n", kComma},
      {"Name\tCity\tAmount\nAnn\tBonn\t12.50\n", kTab},
      // Quoted separators and line ends are data.
      {"a,b\n\"x;y;z\",1\n\"p\nq;r;s;t\",2\n", kComma},
      {"\"Kunde, Name\";Betrag\n\"M\xFCller, Hans\";12,50\n", kSemicolon},
      // A line of counts above the header, a ragged row, outvoted.
      {"3 rows\na,b,c\n1,2,3\n4,5,6\n", kComma},
      {"a,b,c\n1,2,3\n4,5\n6,7,8\n", kComma},
      // A title or a count above the header, whatever the separator.
      {"Kontoauszug\nDatum;Text;Betrag\n01.02.;Miete, Feb;12,50\n02.02.;Strom, Jan;3,00\n"
       "03.02.;Gas, Jan;4,00\n",
       kSemicolon},
      {"3 rows\na;b;c\n1;2;3\n4;5;6\n", kSemicolon},
      {"3 rows\na\tb\tc\n1\t2\t3\n4\t5\t6\n", kTab},
      {"\"a\"\t\"b\"\n\"1\"\t1.5\t2\n\"2\"\t3\t4\n\"3\"\t5\t6\n", kTab},
      // German text with commas: ";" splits every line alike, "," fewer.
      {"Name;Betrag\nM\xFCller, Hans;12,50\nSchmidt, Eva;3,14\n", kSemicolon},
      {"Name;Soll;Haben\nM\xFCller, Hans;12,50;0,00\nSchmidt, Eva;3,14;1,00\nMeier, Jo;1,00;2,00\n",
       kSemicolon},
      // Without a header, every line split alike both ways: the commas are decimal ones.
      {"Brot;2,50\nMilch;1,20\nButter;3,10\n", kSemicolon},
      // Rows that leave off their empty last fields, under a header that names them all.
      {"version,codename,series,created,release,eol\n1.1,Buzz,buzz,1993-08-16,1996-06-17,"
       "1997-06-05\n2.0,Hamm,hamm,1996-09-12\n12,Bookworm,bookworm,2021-08-14,2023-06-10\n"
       "14,Forky,forky,2025-08-09\n",
       kComma},
      // Prose with a comma in most lines: no header at its top.
      {"Format: https://example.org/copyright-format/1.0/\nUpstream-Name: tool\n\nFiles: *\n"
       "Copyright: 2002-2021, The Authors\nLicense: Apache-2.0\n\nFiles: lib/*\n"
       "Copyright: 2010, Someone Else\nLicense: MIT\nComment: see below, and above\n"
       "Copyright: 2011, A. N. Other\nCopyright: 2012, B. Other\nCopyright: 2013, C. Other\n"
       "Copyright: 2014, D. Other\nCopyright: 2015, E. Other\n",
       kNoColumns},
      // A quote inside a field shows the separator that is not: here the comma.
      {"Name;\"Betrag, netto\"\nA;\"1, 2\"\n", kSemicolon},
      {"a,\"b;c;d\";e\n1,\"2;3;4\";5\n", kComma},
      // Two separators that split every line alike: the one that gives more fields.
      {"a,b;c;d\n1,2;3;4\n", kSemicolon},
      {"a,b,c;d\n1,2,3;4\n", kComma},
      // A tie: the comma.
      {"a,b;c\n", kComma},
      // One line of a table.
      {"a;b", kSemicolon},
      {"a,b", kComma},
      // Only the first twenty lines count.
      {kFortyLines, kComma},
      {kTwentyLines + kFortyLines, kSemicolon},
      // Blank lines are not lines of the table.
      {kTwentyLines.substr(0, kTwentyLines.find('\n') + 1) + std::string(30, '\n') +
           kTwentyLines.substr(kTwentyLines.find('\n') + 1) + kFortyLines,
       kSemicolon},
      // No columns: one column, prose, a note.
      {"single\n", kNoColumns},
      {"Name\nAnn\nBo\n", kNoColumns},
      {"Read me first.\nThis tool, once started, converts files.\nIt asks nothing, and it is "
       "quick.\n\nSee also: the manual, the web site, and the FAQ.\n",
       kNoColumns},
      {"a\tb\n1;2\n", kNoColumns},
      // Empty, or nothing but a mark and line ends.
      {"", kEmpty},
      {kUtf8Mark, kEmpty},
      {"\r\n\r\n  \n", kEmpty},
      {"\xFF\xFE", kEmpty},
      // No text at all.
      {std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"), kNotText},
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), kNotText},
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), kNotText},
      {std::string("a,b\n1,\0\n", 7), kNotText},
      {std::string("PK\x03\x04", 4), kNotText},
      {std::string("\x1F\x8B\x08\0", 4), kNotText},
      // UTF-16 with its mark, either byte order, and UTF-32: read as characters.
      {std::string("\xFF\xFE"
                   "a\0\t\0b\0\r\0\n\0"
                   "1\0\t\0"
                   "2\0",
                   18),
       kTab},
      {std::string("\xFE\xFF\0a\0;\0b\0\n\0"
                   "1\0;\0"
                   "2",
                   16),
       kSemicolon},
      {std::string("\xFF\xFE\0\0a\0\0\0,\0\0\0b\0\0\0", 16), kComma},
      // U+013B in UTF-16LE holds the byte 3B, and U+2C00 the byte 2C: neither separates.
      {std::string("\xFF\xFE"
                   "a\0\x3B\x01"
                   "b\0\n\0c\0\x00\x2C"
                   "d\0",
                   16),
       kNoColumns},
      // A head cut off: its last line counts only where it is the only one.
      {"a,b,c\n1,2,3\n4,5,6\n7;8;9;10;11;12;13", kComma, false},
      {"a;b;c;d", kSemicolon, false},
      // Comment lines above a table and among its rows are left out of the judgement, where
      // the lines with them make no table; a table whose fields begin with "#" is one anyway.
      {kComments + "id,name,amount\n1,a,12.5\n2,b,3.1\n", kComma},
      {"! generated\n^ by a tool\n" + kComments + "a\tb\n1\t2\n3\t4\n", kTab},
      {"x,y\n# 2024, the second half\n1,2\n# and, at the end\n3,4\n5,6\n", kComma},
      {"#1,a\n#2,b\n#3,c\n", kComma},
      {"# a note\n# another, with a comma\n", kNoColumns},
      // A .tsv file is tab-separated, though it is checked for being text; one whose lines
      // do not split by tabs is read by what splits them, a single column as a tab table.
      {"a\tb,c\n1\t2,3\n", kTab, true, true},
      {"a,b,c\n1,2,3\n", kComma, true, true},
      {"a;b;c\n1;2;3\n", kSemicolon, true, true},
      {kComments + "a\tb\n1\t2\n3\t4\n", kTab, true, true},
      {"name\nAnna\nBen\n", kTab, true, true},
      {"Betrag\r\n12,50\r\n3,14\r\n", kTab, true, true},
      {"", kEmpty, true, true},
      {"PK\x03\x04", kNotText, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.head));
    EXPECT_EQ(JudgeTable(c.head, c.whole, c.tab_by_name), c.kind);
  }
}

TEST(DropRulesTest, PartialResults) {
  for (const char* name : {"x-semicolon.csv.semicsv-partial", "x-semicolon.csv.semicsv-partial-2",
                           "C:\\in\\A-SEMICOLON (3).CSV.semicsv-partial-100",
                           "dir/x-semicolon.csv.semicsv-partial"}) {
    EXPECT_TRUE(IsPartialResult(name)) << name;
  }
  const std::string cut = std::string(234, 'n') + "-se.semicsv-partial-2";
  EXPECT_TRUE(IsPartialResult(cut));
  for (const std::string& name :
       {std::string("out.csv.semicsv-partial"), std::string("x-semicolon.csv.semicsv-partial-"),
        std::string("x-semicolon.csv.semicsv-partial.bak"), std::string("x-semicolon.csv"),
        std::string("x-semicolon.csv.semicsv-new"), std::string(".semicsv-partial"),
        std::string("x-semicolon.csv.semicsv-partial/y"), cut.substr(4)}) {
    EXPECT_FALSE(IsPartialResult(name)) << name;
  }
}

TEST(DropRulesTest, HowPartialResultsBegin) {
  using std::string_view_literals::operator""sv;
  // Killed before its first byte (nothing, or room reserved and still zero), or part way.
  for (const std::string_view head :
       {""sv, "\0"sv, "\0\0\0"sv, "\xEF"sv, "\xEF\xBB"sv, "\xEF\xBB\xBF"sv,
        "\xEF\xBB\xBF" "a;b"sv}) {
    EXPECT_TRUE(BeginsAsPartialResult(head)) << ::testing::PrintToString(head);
  }
  for (const std::string_view head : {"cut"sv, "a;b"sv, "\xBB\xBF"sv, "\xEF\xBB\xBE"sv,
                                      "\0\0a"sv, "\xEF\0"sv, "%PDF"sv}) {
    EXPECT_FALSE(BeginsAsPartialResult(head)) << ::testing::PrintToString(head);
  }
}

TEST(DropRulesTest, FolderOf) {
  const std::pair<std::string, std::string> kCases[] = {
      {"in.csv", ""},          {"dir/in.csv", "dir"},     {"/in.csv", "/"},
      {"a/b/in.csv", "a/b"},   {"C:\\in.csv", "C:\\"}, {"C:in.csv", "C:"},
      {"C:\\d\\in.csv", "C:\\d"}, {"\\\\srv\\share\\in.csv", "\\\\srv\\share"},
  };
  for (const auto& [path, folder] : kCases) EXPECT_EQ(FolderOf(path), folder) << path;
}

TEST(DropRulesTest, EarlierResults) {
  const struct {
    const char* path;
    bool earlier;
  } kCases[] = {
      {"sales-semicolon.csv", true},
      {"C:\\data\\Sales-SEMICOLON.CSV", true},
      {"sales-semicolon (2).csv", true},
      {"dir/sales-semicolon (137).CSV", true},
      {"sales-semicolon ().csv", false},
      {"sales-semicolon (2a).csv", false},
      {"sales-semicolon(2).csv", false},
      {"sales (2).csv", false},
      {"sales.csv", false},
      {"semicolon.csv", false},
      {"-semicolon.csv\\x.csv", false},
      {"sales-semicolon.csv.txt", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsEarlierResult(c.path), c.earlier);
  }
}

TEST(DropRulesTest, NamesByKind) {
  EXPECT_TRUE(IsTextFileName("a.csv"));
  EXPECT_TRUE(IsTextFileName("A.TSV"));
  EXPECT_TRUE(IsTextFileName("notes.Txt"));
  EXPECT_FALSE(IsTextFileName("a.csv.bak"));
  EXPECT_FALSE(IsTextFileName("csv"));
  EXPECT_FALSE(IsTextFileName("Tabelle.xlsx"));
  EXPECT_TRUE(IsTabSeparatedName("x.tsv"));
  EXPECT_TRUE(IsTabSeparatedName("x.TSV"));
  EXPECT_FALSE(IsTabSeparatedName("x.txt"));
  EXPECT_FALSE(IsTabSeparatedName("x.csv"));
  for (const char* name : {"Tabelle.xlsx", "b.XLS", "m.xlsm", "bin.xlsb", "C:\\d\\x.Xlsx"}) {
    EXPECT_TRUE(IsWorkbookName(name)) << name;
  }
  for (const char* name : {"a.csv", "xlsx", "a.xlsx.csv", "a.xl"}) {
    EXPECT_FALSE(IsWorkbookName(name)) << name;
  }
}

TEST(DropRulesTest, WorkbookSignatures) {
  EXPECT_TRUE(BeginsLikeWorkbook(std::string("PK\x03\x04\x14\0", 6)));
  EXPECT_TRUE(BeginsLikeWorkbook("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"));
  EXPECT_FALSE(BeginsLikeWorkbook("PK,a\n"));
  EXPECT_FALSE(BeginsLikeWorkbook("PK\x03"));
  EXPECT_FALSE(BeginsLikeWorkbook("\xD0\xCF\x11\xE0"));
  EXPECT_FALSE(BeginsLikeWorkbook(""));
}

// The Send To offer asks for the S key: on a Cyrillic or Greek layout that key writes another
// letter. Typed through a terminal, the key may be named by its character alone.
TEST(DropRulesTest, LetterKeysAreKnownByTheKeyNotTheCharacter) {
  const struct {
    char16_t character;
    unsigned short code;
    bool is_s;
  } cases[] = {
      {u's', 'S', true},          // a Latin layout
      {u'S', 'S', true},          // with Shift
      {u'\u044B', 'S', true},     // Russian: the S key writes "ы"
      {u'\u03C3', 'S', true},     // Greek: "σ"
      {0, 'S', true},             // with Ctrl, no character
      {u'\u044B', 'D', false},     // Russian: the D key
      {u'd', 'D', false},
      {u's', 0, true},            // an input that named no key: by its character
      {u'S', 0, true},
      {u's', 0x73, true},         // one that named it by the character's own code
      {u'x', 0, false},
      {0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLetterKey(c.character, c.code, 'S'), c.is_s)
        << static_cast<int>(c.character) << " " << c.code;
  }
}

TEST(DropRulesTest, NumberedPaths) {
  const struct {
    const char* path;
    int number;
    const char* numbered;
  } kCases[] = {
      {"sales-semicolon.csv", 1, "sales-semicolon.csv"},
      {"sales-semicolon.csv", 2, "sales-semicolon (2).csv"},
      {"C:\\a.b\\x-semicolon.csv", 10, "C:\\a.b\\x-semicolon (10).csv"},
      {"dir.d/plain", 3, "dir.d/plain (3)"},
      {".hidden", 2, ".hidden (2)"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NumberedPath(c.path, c.number), c.numbered);
  }
}

TEST(DropRulesTest, ResultPathFor) {
  const std::string a234(234, 'a'), a240(240, 'a');
  // "\xC3\xBC" (u with diaeresis) across byte 234 of the stem: cut before it, not inside.
  const std::string accented = std::string(233, 'b') + "\xC3\xBC" + "tail";
  const struct {
    std::string input;
    std::string result;
  } kCases[] = {
      {"sales.csv", "sales-semicolon.csv"},
      {"list", "list-semicolon.csv"},
      {".hidden", ".hidden-semicolon.csv"},
      {"archive.tar.csv", "archive.tar-semicolon.csv"},
      {"dir.d/plain", "dir.d/plain-semicolon.csv"},
      {"C:\\Users\\ana\\q1.v2\\x", "C:\\Users\\ana\\q1.v2\\x-semicolon.csv"},
      // The longest stem whose result still takes every number up to " (9999)" is kept...
      {"/d/" + a234 + ".csv", "/d/" + a234 + "-semicolon.csv"},
      // ...a longer one is cut to it, the folder left whole.
      {"/" + std::string(300, 'f') + "/" + a240 + ".csv",
       "/" + std::string(300, 'f') + "/" + a234 + "-semicolon.csv"},
      {accented + ".csv", std::string(233, 'b') + "-semicolon.csv"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ResultPathFor(c.input), c.result) << c.input;
    const std::string numbered = NumberedPath(ResultPathFor(c.input), 9999);
    EXPECT_LE(numbered.size() - numbered.find_last_of("/\\") - 1, 255u) << c.input;
  }
}

}  // namespace
}  // namespace semicsv
