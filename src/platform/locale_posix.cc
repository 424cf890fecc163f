#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <langinfo.h>
#include <locale.h>

#include "platform/locale.h"

namespace semicsv {
namespace {

char MarkOf(const char* text) { return text != nullptr && std::strcmp(text, ".") == 0 ? '.' : ','; }

// The locale's name that a category takes: LC_ALL, the category's own variable or LANG, the
// first of them that is set and not empty; empty where none is.
std::string LocaleNameFor(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

// Whether a locale's name is the C locale's, or none.
bool IsCLocale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

}  // namespace

char DecimalMarkByLocaleName(std::string_view name) {
  const size_t end = std::min(name.find('.'), name.find('@'));
  const std::string_view base = name.substr(0, end);
  const size_t underscore = base.find('_');
  const std::string_view language = base.substr(0, underscore);
  const std::string_view territory =
      underscore == std::string_view::npos ? std::string_view() : base.substr(underscore + 1);
  // The territories whose every locale in glibc writes a point, and the three that mix: Canada
  // (French writes a comma), Algeria (Kabyle does) and Morocco (Tamazight does, since glibc
  // 2.41, as Uzbekistan does). Anywhere else, a comma.
  static constexpr std::string_view kPoint[] = {
      "AE", "AG", "AM", "AU", "BD", "BH", "BT", "BW", "CH", "CN", "DJ", "DO", "EG", "ER",
      "ET", "FJ", "GB", "GH", "GT", "HK", "HN", "IE", "IL", "IN", "IQ", "IR", "JO", "JP",
      "KE", "KH", "KR", "KW", "LA", "LB", "LI", "LK", "LY", "MA", "MM", "MT", "MU", "MV",
      "MX", "MY", "NG", "NI", "NP", "NU", "NZ", "OM", "PA", "PG", "PH", "PK", "PR", "QA",
      "SA", "SC", "SD", "SG", "SO", "SS", "SV", "SY", "TH", "TM", "TN", "TO", "TW", "TZ",
      "UG", "US", "VU", "WS", "YE", "ZA", "ZM", "ZW"};
  if (territory == "CA") return language == "fr" ? ',' : '.';
  if (territory == "DZ") return language == "kab" ? ',' : '.';
  if (territory == "MA") return language == "zgh" ? ',' : '.';
  for (const std::string_view point : kPoint) {
    if (territory == point) return '.';
  }
  // A language alone: where it is mostly written.
  if (territory.empty()) {
    for (const std::string_view point : {"en", "ja", "zh", "ko", "he", "th", "ar"}) {
      if (language == point) return '.';
    }
  }
  return ',';
}

std::string LanguageOfLocaleName(std::string_view name) {
  return std::string(name.substr(0, std::min({name.find('_'), name.find('.'), name.find('@'),
                                              name.find(':')})));
}

std::vector<std::string> UserLanguages() {
  const std::string name = LocaleNameFor("LC_MESSAGES");
  if (IsCLocale(name)) return {"en"};
  std::vector<std::string> languages;
  // LANGUAGE lists the languages to try, the one the user reads best first.
  if (const char* list = std::getenv("LANGUAGE")) {
    for (std::string_view rest = list; !rest.empty();) {
      const size_t colon = rest.find(':');
      const std::string language = LanguageOfLocaleName(rest.substr(0, colon));
      if (!language.empty()) languages.push_back(language);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  if (const std::string language = LanguageOfLocaleName(name); !language.empty()) {
    languages.push_back(language);
  }
  return languages;
}

char UserDecimalMark() {
  const std::string name = LocaleNameFor("LC_NUMERIC");
  if (IsCLocale(name)) return ',';
  if (const locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), nullptr)) {
    const char mark = MarkOf(nl_langinfo_l(RADIXCHAR, locale));
    freelocale(locale);
    return mark;
  }
  return DecimalMarkByLocaleName(name);
}

}  // namespace semicsv
