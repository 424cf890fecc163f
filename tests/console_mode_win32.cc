// Runs the tool on this program's console with its standard error redirected away (to NUL), and
// says whether the console shows colour sequences before and after: on a classic Windows 10
// console they are shown only once a program has switched virtual-terminal processing on.
// Usage: semicsv_console_mode SEMICSV_EXE ARGS...   Prints "before: on|off" and "after: on|off".
#include <windows.h>

#include <string>

namespace {

void Say(const char* when, HANDLE console) {
  DWORD mode = 0;
  const bool on = GetConsoleMode(console, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  const std::string line = std::string(when) + (on ? ": on\n" : ": off\n");
  DWORD written = 0;
  WriteFile(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  Say("before", console);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
  std::wstring line = L"semicsv";
  for (int i = 2; i < argc; ++i) line += std::wstring(L" ") + argv[i];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = console;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Say("after", console);
  return 0;
}
