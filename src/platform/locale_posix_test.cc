#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/locale.h"

namespace semicsv {
namespace {

// For a locale the system cannot load, the mark is judged by the name's language and territory.
TEST(LocalePosixTest, LanguageOfLocaleName) {
  EXPECT_EQ(LanguageOfLocaleName("de_AT.UTF-8@euro"), "de");
  EXPECT_EQ(LanguageOfLocaleName("de"), "de");
  EXPECT_EQ(LanguageOfLocaleName("de:en"), "de");
  EXPECT_EQ(LanguageOfLocaleName("sr@latin"), "sr");
  EXPECT_EQ(LanguageOfLocaleName("en.UTF-8"), "en");
}

TEST(LocalePosixTest, DecimalMarkByLocaleName) {
  const struct {
    const char* name;
    char mark;
  } cases[] = {
      {"de_DE.UTF-8", ','},  {"de_AT", ','},         {"fr_FR.ISO-8859-1@euro", ','},
      {"nl_NL.UTF-8", ','},  {"pl_PL", ','},         {"ru_RU.UTF-8", ','},
      {"de_CH.UTF-8", '.'},  {"fr_CH.UTF-8", '.'},   {"it_CH", '.'},
      {"en_ZA.UTF-8", '.'},  {"ar_EG", '.'},         {"kab_DZ", ','},
      {"ar_DZ.UTF-8", '.'},  {"es_PR", '.'},         {"ps_AF", ','},
      {"uz_UZ.UTF-8", ','},  {"zgh_MA", ','},        {"ar_MA", '.'},
      {"en_US.UTF-8", '.'},  {"en_GB", '.'},         {"en_IE.UTF-8@euro", '.'},
      {"ja_JP.eucJP", '.'},  {"zh_CN.GB18030", '.'}, {"en_CA.UTF-8", '.'},
      {"fr_CA.UTF-8", ','},  {"en", '.'},            {"de", ','},
      {"", ','},             {"en_DK.UTF-8", ','},   {"es_MX.UTF-8", '.'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalMarkByLocaleName(c.name), c.mark) << c.name;
  }
}

// The decimal point of a locale as glibc's source of it says, following "copy" to the locale it
// takes its numbers from; empty where the file says none.
std::string SourceDecimalPoint(const std::filesystem::path& folder, const std::string& name,
                               int depth = 0) {
  std::ifstream file(folder / name);
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  const size_t begin = all.find("\nLC_NUMERIC");
  const size_t end = all.find("\nEND LC_NUMERIC", begin);
  if (begin == std::string::npos || end == std::string::npos) return "";
  const std::string numeric = all.substr(begin, end - begin);
  std::smatch match;
  if (std::regex_search(numeric, match, std::regex(R"re(\n\s*copy\s+"([^"]+)")re")) && depth < 8) {
    return SourceDecimalPoint(folder, match[1], depth + 1);
  }
  if (!std::regex_search(numeric, match, std::regex(R"re(\n\s*decimal_point\s+"([^"]*)")re"))) {
    return "";
  }
  const std::string mark = match[1];
  return mark == "<U002E>" || mark == "." ? "." : mark == "<U002C>" || mark == "," ? "," : mark;
}

// The table agrees with every locale of the C library's sources, where the system has them.
TEST(LocalePosixTest, DecimalMarkByLocaleNameAgreesWithTheLocaleSources) {
  const std::filesystem::path folder = "/usr/share/i18n/locales";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no " << folder;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, std::regex("[a-z]{2,3}_[A-Z]{2}(@[a-z]+)?"))) continue;
    // The table follows the newest C library's locales: these wrote a point before
    // glibc 2.41 (Debian 12) and a comma since (Debian 13).
    if (name == "uz_UZ" || name == "uz_UZ@cyrillic" || name == "zgh_MA") continue;
    const std::string mark = SourceDecimalPoint(folder, name);
    if (mark != "." && mark != ",") continue;  // none, or another mark (ps_AF's), read as ","
    EXPECT_EQ(DecimalMarkByLocaleName(name + ".UTF-8"), mark[0]) << name;
    ++compared;
  }
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace semicsv
