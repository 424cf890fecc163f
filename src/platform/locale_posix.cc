#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>
#include <locale.h>

#include "platform/locale.h"

namespace semicsv {
namespace {

char MarkOf(const char* text) { return text != nullptr && std::strcmp(text, ".") == 0 ? '.' : ','; }

}  // namespace

char DecimalMarkByLocaleName(std::string_view name) {
  const std::string_view language = name.substr(0, name.find_first_of("_.@"));
  std::string_view territory;
  if (const size_t underscore = name.find('_'); underscore < name.find_first_of(".@")) {
    territory = name.substr(underscore + 1, name.find_first_of(".@") - underscore - 1);
  }
  // French Canada writes a decimal comma in a country that writes a point.
  if (language == "fr" && territory == "CA") return ',';
  // Where a point is the mark: the territories, and the languages spoken mostly there, that
  // glibc's locales give a point.
  for (const std::string_view point :
       {"US", "GB", "IE", "AU", "NZ", "CA", "CH", "LI", "JP", "CN", "TW", "HK", "KR", "IN",
        "IL", "MX", "TH", "PH", "SG", "MY", "PK", "NG", "KE"}) {
    if (territory == point) return '.';
  }
  if (territory.empty()) {
    for (const std::string_view point : {"en", "ja", "zh", "ko", "he", "th"}) {
      if (language == point) return '.';
    }
  }
  return ',';
}

char UserDecimalMark() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      name = value;
      break;
    }
  }
  if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return ',';
  if (const locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), nullptr)) {
    const char mark = MarkOf(nl_langinfo_l(RADIXCHAR, locale));
    freelocale(locale);
    return mark;
  }
  return DecimalMarkByLocaleName(name);
}

}  // namespace semicsv
