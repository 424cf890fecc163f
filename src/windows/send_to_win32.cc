#include "windows/send_to_win32.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>
// clang-format on

#include <string>

#include "drop/rules.h"
#include "platform/console.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace semicsv {
namespace {

std::string Narrow(const std::wstring& text) {
  return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

template <typename T>
class ComPtr {
 public:
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The shortcut's path in the user's own Send To folder, made or remade to point at this
// program; or the system's reason why not, as an HRESULT.
HRESULT MakeShortcut(std::wstring* shortcut) {
  PWSTR folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_SendTo, KF_FLAG_CREATE, nullptr, &folder);
  if (FAILED(result)) return result;
  const std::u16string name = Utf8ToUtf16(kSendToName);
  *shortcut = std::wstring(folder) + L"\\" + std::wstring(name.begin(), name.end()) + L".lnk";
  CoTaskMemFree(folder);

  const std::u16string own = Utf8ToUtf16(OwnExecutablePath());
  const std::wstring target(own.begin(), own.end());
  if (target.empty()) return HRESULT_FROM_WIN32(GetLastError());
  ComPtr<IShellLinkW> link;
  result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                            reinterpret_cast<void**>(link.out()));
  if (FAILED(result)) return result;
  if (FAILED(result = link->SetPath(target.c_str()))) return result;
  if (FAILED(result = link->SetDescription(
                 L"Converts CSV files into semicolon-separated files for spreadsheets"))) {
    return result;
  }
  ComPtr<IPersistFile> file;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()));
  if (FAILED(result)) return result;
  // Saved under the same name each time: a second request replaces the first shortcut, which
  // may point where the program used to be.
  return file->Save(shortcut->c_str(), TRUE);
}

// A path in its long form, which is how the program's own path comes; GetTempPath may give the
// short one ("C:\\Users\\MAXMUS~1\\AppData\\Local\\Temp\\").
std::wstring LongPath(const std::wstring& path) {
  const DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return path;
  std::wstring long_path(size, L'\0');
  const DWORD length = GetLongPathNameW(path.c_str(), long_path.data(), size);
  if (length == 0 || length >= size) return path;
  long_path.resize(length);
  return long_path;
}

// Whether the program runs from under the user's temporary folder, where Windows puts a program
// opened inside a zip file without extracting it, and deletes it again when that is cleared: a
// shortcut to it there would break.
bool RunsFromTempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return false;
  std::wstring temp = LongPath(std::wstring(buffer, length));
  if (!temp.empty() && temp.back() != L'\\') temp += L'\\';
  const std::u16string own_utf16 = Utf8ToUtf16(OwnExecutablePath());
  const std::wstring own = LongPath(std::wstring(own_utf16.begin(), own_utf16.end()));
  return own.size() > temp.size() &&
         CompareStringOrdinal(own.c_str(), static_cast<int>(temp.size()), temp.c_str(),
                              static_cast<int>(temp.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

int OfferSendTo(const DropWords& words, bool colour) {
  // A shortcut made there would stop working once the folder is cleared, and would replace a
  // good one made from where the program was extracted to.
  if (RunsFromTempFolder()) {
    WriteToStderr(words.send_to_from_temp);
    WaitForKey(words.press_any_key);
    return 2;
  }
  const std::optional<KeyPress> key = ReadKey(words.send_to_offer, INFINITE);
  if (!key || !IsLetterKey(key->character, key->code, 'S')) return 2;

  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring shortcut;
  const HRESULT made = FAILED(started) ? started : MakeShortcut(&shortcut);
  if (SUCCEEDED(started)) CoUninitialize();
  int status = 0;
  if (SUCCEEDED(made)) {
    WriteToStdout(ReportLine(Fill(words.send_to_added, {Narrow(shortcut)}), false, colour));
    WriteToStderr(Fill(words.send_to_how, {kSendToName}));
  } else {
    // A system error wrapped as an HRESULT has its text under its own code everywhere; the
    // wrapped form has it only on some systems.
    const unsigned long code = HRESULT_FACILITY(made) == FACILITY_WIN32
                                   ? static_cast<unsigned long>(HRESULT_CODE(made))
                                   : static_cast<unsigned long>(made);
    WriteToStdout(
        ReportLine(Fill(words.send_to_failed, {SystemErrorText(code)}), true, colour));
    status = 1;
  }
  WaitForKey(words.press_any_key);
  return status;
}

}  // namespace semicsv
