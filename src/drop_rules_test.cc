#include "drop_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace semicsv {
namespace {

// What German Excel and others write, and what it must still convert.
TEST(DropRulesTest, AlreadySeparatedBySemicolons) {
  const std::string kUtf8Mark = "\xEF\xBB\xBF";
  const struct {
    std::string head;
    bool tab_separated;
    bool already;
  } kCases[] = {
      // "CSV (Trennzeichen-getrennt)" in Windows-1252, and "CSV UTF-8" with its mark.
      {"Name;Stadt;Betrag\r\nM\xFCller;K\xF6ln;12,50\r\n", false, true},
      {kUtf8Mark + "Name;Stadt;Betrag\r\nA;B;12,50\r\n", false, true},
      // Excel's line that names the separator.
      {"sep=;\r\na;b\r\n", false, true},
      // Only the first line counts: a decimal comma below it changes nothing.
      {"a;b\n1,5;2,5\n", false, true},
      // A header without a line end, as in a file of one line or a head cut short.
      {"a;b", false, true},
      // A comma in the first line: a comma file whose data holds ";", converted.
      {"id,note\n1,a;b\n", false, false},
      {"Betrag, EUR;Name\n", false, false},
      {"a;b,c", false, false},
      // No ";" in the first line: converted, whatever follows.
      {"a\tb\n1;2\n", false, false},
      {"single\n", false, false},
      {"", false, false},
      {"\n;;;\n", false, false},
      {kUtf8Mark, false, false},
      // A tab file whose header holds ";" is tab-separated, not ";"-separated.
      {"a\tb;c\n", true, false},
      {"a;b\n", true, true},
      // A tab in a file read with the comma is data, not a separator.
      {"a\tb;c\n", false, true},
      // CR alone ends the first line too.
      {"a\rb;c\n", false, false},
      // UTF-16 with its mark, either byte order: the first line is read as characters.
      {std::string("\xFF\xFE"
                   "a\0;\0b\0\r\0\n\0",
                   12),
       false, true},
      {std::string("\xFE\xFF\0a\0;\0b\0\n", 10), false, true},
      {std::string("\xFF\xFE"
                   "a\0,\0b\0;\0",
                   10),
       false, false},
      // U+013B in UTF-16LE holds the byte 3B: not a ";".
      {std::string("\xFF\xFE"
                   "a\0\x3B\x01"
                   "b\0",
                   8),
       false, false},
      {std::string("\xFF\xFE"
                   "a\0\n\0;\0",
                   8),
       false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.head));
    EXPECT_EQ(AlreadySeparatedBySemicolons(c.head, c.tab_separated), c.already);
  }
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
  EXPECT_TRUE(IsTabSeparatedName("x.TXT"));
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
