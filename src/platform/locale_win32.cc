/*
 * Asks Windows for the user's decimal mark and interface language, falling back to ',' and "en"
 * where a call fails.
 */
#include <windows.h>

#include "platform/locale.h"

namespace semicsv {

char UserDecimalMark() {
  wchar_t mark[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, mark, 8) == 0) return ',';
  // Both characters are checked, so a longer mark that begins with a point counts as ','.
  return mark[0] == L'.' && mark[1] == L'\0' ? '.' : ',';
}

std::vector<std::string> UserLanguages() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                       LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return {"en"};
  }
  // "de-DE": the language is the letters before the first "-".
  std::string language;
  for (const wchar_t* c = name; *c >= L'a' && *c <= L'z'; ++c) language += static_cast<char>(*c);
  return {language.empty() ? "en" : language};
}

}  // namespace semicsv
