#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace semicsv {
namespace {

TEST(WideTextTest, Utf16ToUtf8) {
  EXPECT_EQ(Utf16ToUtf8(u""), "");
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9t\u00e9.csv"), "\xC3\xA9t\xC3\xA9.csv");
  EXPECT_EQ(Utf16ToUtf8(u"\u20ac"), "\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // Unpaired surrogates, alone, at the end and in reverse order.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WideTextTest, Utf8ToUtf16) {
  EXPECT_EQ(Utf8ToUtf16("\xC3\xA9t\xC3\xA9.csv"), u"\u00e9t\u00e9.csv");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
  for (const char* text : {"", "plain", "\xE2\x82\xAC 5", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  }
}

TEST(WideTextTest, Utf8BytesWithinUtf16Units) {
  struct Case {
    const char* text;
    size_t units;
    size_t bytes;
  };
  const Case cases[] = {
      {"", 5, 0},
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 9, 3},
      // Two-byte and three-byte characters take one unit each, and are never cut.
      {"\xC3\xA9t\xC3\xA9", 1, 2},
      {"\xC3\xA9t\xC3\xA9", 2, 3},
      {"\xE2\x82\xAC!", 1, 3},
      // A character above U+FFFF takes two units: one unit is not enough for it.
      {"\xF0\x9F\x98\x80x", 1, 0},
      {"\xF0\x9F\x98\x80x", 2, 4},
      {"\xF0\x9F\x98\x80x", 3, 5},
      // A byte that begins no character becomes one unit (U+FFFD), as Utf8ToUtf16 makes it.
      {"\xFF\xE2\x82", 1, 1},
      {"\xFF\xE2\x82", 2, 2},
      {"\xFF\xE2\x82", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SCOPED_TRACE(c.units);
    const size_t bytes = Utf8BytesWithinUtf16Units(c.text, c.units);
    EXPECT_EQ(bytes, c.bytes);
    // The cut agrees with the conversion: the bytes before it give exactly the first units.
    const std::u16string whole = Utf8ToUtf16(c.text);
    const std::u16string head = Utf8ToUtf16(std::string_view(c.text).substr(0, bytes));
    EXPECT_LE(head.size(), c.units);
    EXPECT_EQ(whole.compare(0, head.size(), head), 0);
  }
}

TEST(WideTextTest, SplitCommandLine) {
  const struct {
    std::u16string line;
    std::vector<std::u16string> args;
  } kCases[] = {
      {u"", {u""}},
      {u"semicsv.exe", {u"semicsv.exe"}},
      {u"\"C:\\Program Files\\semicsv.exe\" -input a.csv",
       {u"C:\\Program Files\\semicsv.exe", u"-input", u"a.csv"}},
      {u"C:\\x\\semicsv.exe  -input\t\"my file.csv\"  ",
       {u"C:\\x\\semicsv.exe", u"-input", u"my file.csv"}},
      {u"p \"\"", {u"p", u""}},
      {u"p a\\\\b", {u"p", u"a\\\\b"}},
      {u"p a\\\"b", {u"p", u"a\"b"}},
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
      {u"p \"a b\"c d", {u"p", u"a bc", u"d"}},
      {u"p -delimiter=\"\\t\"", {u"p", u"-delimiter=\\t"}},
      {u"p \"C:\\dir\\\\\"", {u"p", u"C:\\dir\\"}},
      {u"\"a\\\"b c", {u"a\\", u"b", u"c"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.line));
    EXPECT_EQ(SplitCommandLine(c.line), c.args);
  }
}

}  // namespace
}  // namespace semicsv
