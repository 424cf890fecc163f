#include <windows.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/wide_text.h"

namespace semicsv {
namespace {

std::string OwnExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), path.size()));
}

void WriteAll(DWORD which, std::string_view bytes) {
  // WriteFile on the handle itself: bytes go out as they are, with no LF to CR LF translation.
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// The Windows version as the kernel reports it. Asked of ntdll, which every process has loaded,
// rather than of a command interpreter started by name, which a file planted in the working
// folder could answer.
bool WindowsVersion(DWORD* major, DWORD* build) {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  const auto get_version = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get_version == nullptr) return false;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version(&info) != 0) return false;
  *major = info.dwMajorVersion;
  *build = info.dwBuildNumber;
  return true;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  const wchar_t* line = GetCommandLineW();
  std::vector<std::string> args;
  for (const std::u16string& arg :
       SplitCommandLine(line == nullptr ? u"" : reinterpret_cast<const char16_t*>(line))) {
    args.push_back(Utf16ToUtf8(arg));
  }
  if (args[0].empty()) args[0] = OwnExecutablePath();
  return args;
}

// Windows has no such signal: the write itself fails.
void ReportBrokenPipesAsErrors() {}

bool StdoutTakesColour() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
  DWORD major = 0, build = 0;
  if (!WindowsVersion(&major, &build)) return false;
  if (major >= 10) {
    // Processed output, wrap at the end of a line, and virtual-terminal processing, which
    // makes the console show colour sequences; set on the console that both streams share.
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), 7);
  }
  return major >= 10 && build >= 10586;
}

void WriteToStdout(std::string_view bytes) { WriteAll(STD_OUTPUT_HANDLE, bytes); }
void WriteToStderr(std::string_view bytes) { WriteAll(STD_ERROR_HANDLE, bytes); }

std::string LocalTimeStamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute);
  return text;
}

}  // namespace semicsv
