// Reads back, through the shell, the shortcuts in the user's Send To folder: one line each,
// "NAME -> TARGET", in name order. With the argument "folder", prints that folder's path.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts in two passes: the first call only measures, the second fills a buffer of exactly that
// size. The length is passed explicitly, so no terminating null is counted or written; "é" alone
// gives n = 2.
void Print(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  PWSTR folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_SendTo, 0, nullptr, &folder))) return 1;
  const std::wstring sendto = folder;
  // The shell allocated this buffer and the caller must free it, which is possible only once
  // sendto holds its own copy.
  CoTaskMemFree(folder);
  if (argc > 1 && std::wstring(argv[1]) == L"folder") {
    Print(sendto + L"\n");
    return 0;
  }
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW((sendto + L"\\*.lnk").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    // FindFirstFileW has already filled entry with the first match, so it is stored before
    // FindNextFileW overwrites it.
    do names.push_back(entry.cFileName);
    while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  // The search promises no order. This one compares code units, so "Z.lnk" comes before "a.lnk".
  std::sort(names.begin(), names.end());
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  for (const std::wstring& name : names) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t target[32768] = L"";
    // The chain stops at the first failure, so link and file are used only once set. SLGP_RAWPATH
    // leaves variables such as %windir% unexpanded.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))) ||
        FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
        FAILED(file->Load((sendto + L"\\" + name).c_str(), STGM_READ)) ||
        FAILED(link->GetPath(target, 32768, nullptr, SLGP_RAWPATH))) {
      Print(name + L" -> (unreadable)\n");
    } else {
      Print(name + L" -> " + target + L"\n");
    }
    // Either pointer is still null if its step failed or was never reached.
    if (file != nullptr) file->Release();
    if (link != nullptr) link->Release();
  }
  CoUninitialize();
  return 0;
}
