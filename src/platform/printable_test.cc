#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace semicsv {
namespace {

TEST(PrintableTest, ControlsAreWrittenOutAndTextStays) {
  struct Case {
    std::string in, shown;
  };
  const Case kCases[] = {
      {"plain.csv", "plain.csv"},
      {"C:\\Users\\Anna\\B\xC3\xBCro\\f.csv", "C:\\Users\\Anna\\B\xC3\xBCro\\f.csv"},
      // A retitle, a clear and a bell: shown, not obeyed.
      {"\x1B]0;owned\x07\x1B[2Jx.csv", "\\e]0;owned\\a\\e[2Jx.csv"},
      {"two\nlines\r.csv", "two\\nlines\\r.csv"},
      {"\t\b\v\f", "\\t\\b\\v\\f"},
      {std::string("nul\0.csv", 8), "nul\\x00.csv"},
      {"\x01\x1F\x7F", "\\x01\\x1f\\x7f"},
      // C1 controls in UTF-8 (CSI, NEL), and the 8-bit CSI byte alone, which is no UTF-8.
      {"\xC2\x9B" "2J\xC2\x85", "\\u009b2J\\u0085"},
      {"\x9B" "2J", "\\x9b2J"},
      {"caf\xE9.csv", "caf\\xe9.csv"},  // Latin-1, not UTF-8
      {"\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xE2\x82", "\\xe2\\x82"},  // cut short
      // A name that turns its direction, or breaks its line, for some readers.
      {"invoice\xE2\x80\xAE" "fdp.exe", "invoice\\u202efdp.exe"},
      {"a\xE2\x80\x8E" "b\xE2\x80\x8F" "c\xD8\x9C" "d\xD8\x9D", "a\\u200eb\\u200fc\\u061cd\xD8\x9D"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x81\xA6" "d\xE2\x81\xA9", "a\\u2028b\\u2029c\\u2066d\\u2069"},
      {"\xE2\x80\x94\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5", "\xE2\x80\x94\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(Printable(c.in), c.shown) << c.in;
}

}  // namespace
}  // namespace semicsv
