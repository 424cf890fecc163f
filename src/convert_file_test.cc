#include "convert_file.h"

#include <gtest/gtest.h>

#include <string>

namespace semicsv {
namespace {

// Which text that is not all UTF-8 the drop program reads in the system's code page.
TEST(ConvertFileTest, MostlyUtf8JudgesByMostOfTheText) {
  const std::string kMuch(100, 'x');
  const struct {
    std::string text;
    bool mostly_utf8;
  } kCases[] = {
      // Windows-1252 whose pairs are well-formed UTF-8 by chance: "„Viel Spaß“" holds ß“ (DF 93),
      // "« Très bon café »" é, a no-break space and » (E9 A0 BB).
      {"\x84Viel Spa\xDF\x93", false},
      {"\xAB Tr\xE8s bon caf\xE9\xA0\xBB", false},
      {"Kunde,Betrag\r\nM\xFCller,\x84Viel Spa\xDF\x93\r\n", false},
      // Shift-JIS: 電話番号 holds D4 8D.
      {"\x93\x64\x98\x62\x94\xD4\x8D\x86,\x8F\x5A\x8F\x8A\r", false},
      // Plain Windows-1252, without any pair.
      {"M\xFCller,K\xF6ln", false},
      // UTF-8 with a stray byte, beside enough of its own characters.
      {"M\xC3\xBC" "ller,K\xC3\xB6ln,Gr\xC3\xBC\xC3\x9F" "e,\xE2\x82\xAC\xFF", true},
      {kMuch + "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\x80" + kMuch, true},
      // Three to one is not enough.
      {"\xC3\xBC\xC3\xBC\xC3\xBC\x80", false},
      // A sequence cut at the end is a byte in none; one cut at an eight-byte step is not.
      {"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xE2\x82", false},
      {"1234567\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xFF", true},
      {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(MostlyUtf8(c.text.data(), c.text.size()), c.mostly_utf8);
  }
}

}  // namespace
}  // namespace semicsv
