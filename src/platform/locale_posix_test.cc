#include <gtest/gtest.h>

#include "platform/locale.h"

namespace semicsv {
namespace {

// For a locale the system cannot load, the mark is judged by the name's language and territory.
TEST(LocalePosixTest, DecimalMarkByLocaleName) {
  const struct {
    const char* name;
    char mark;
  } cases[] = {
      {"de_DE.UTF-8", ','},  {"de_AT", ','},         {"fr_FR.ISO-8859-1@euro", ','},
      {"nl_NL.UTF-8", ','},  {"pl_PL", ','},         {"ru_RU.UTF-8", ','},
      {"de_CH.UTF-8", '.'},  {"fr_CH.UTF-8", '.'},   {"it_CH", '.'},
      {"en_US.UTF-8", '.'},  {"en_GB", '.'},         {"en_IE.UTF-8@euro", '.'},
      {"ja_JP.eucJP", '.'},  {"zh_CN.GB18030", '.'}, {"en_CA.UTF-8", '.'},
      {"fr_CA.UTF-8", ','},  {"en", '.'},            {"de", ','},
      {"", ','},             {"en_DK.UTF-8", ','},   {"es_MX.UTF-8", '.'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalMarkByLocaleName(c.name), c.mark) << c.name;
  }
}

}  // namespace
}  // namespace semicsv
