/*
 * Fetches the system's message as UTF-16, trims trailing line ends and spaces, and returns it as
 * UTF-8.
 */
#include <windows.h>

#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace semicsv {

std::string SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // No arguments are passed, so inserts such as %1 must be left as they stand.
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // The system allocates the text and stores its address through this cast pointer, so LocalFree
  // must release it after the copy.
  DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0) {
    n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  if (n == 0 || text == nullptr) return "winapi error #" + std::to_string(code);
  std::u16string wide(reinterpret_cast<const char16_t*>(text), n);
  LocalFree(text);
  while (!wide.empty() && (wide.back() == u'\n' || wide.back() == u'\r' || wide.back() == u' ')) {
    wide.pop_back();
  }
  return Utf16ToUtf8(wide);
}

}  // namespace semicsv
