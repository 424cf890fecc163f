#include <windows.h>

#include "platform/locale.h"

namespace semicsv {

char UserDecimalMark() {
  wchar_t mark[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, mark, 8) == 0) return ',';
  return mark[0] == L'.' && mark[1] == L'\0' ? '.' : ',';
}

}  // namespace semicsv
