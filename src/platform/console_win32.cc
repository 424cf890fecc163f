#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/wide_text.h"

namespace semicsv {
namespace {


void WriteBytes(HANDLE handle, std::string_view bytes) {
  // WriteFile on the handle itself: bytes go out as they are, with no LF to CR LF translation.
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// A console decodes the bytes it is given with its own code page, which on most systems is an
// old one such as 437 or 850, not UTF-8: "café.csv" would show as "caf├⌐.csv". So text for a
// console goes to it as characters. In pieces, since older consoles refuse one long write.
void WriteToConsole(HANDLE console, std::string_view text) {
  constexpr size_t kPieceUnits = 4096;
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, Utf8BytesWithinUtf16Units(text, kPieceUnits));
    const std::u16string wide = Utf8ToUtf16(piece);
    for (size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                         &written, nullptr) ||
          written == 0) {
        // What the console did not take goes as bytes: garbled beyond ASCII, but whole and once.
        WriteBytes(console, text.substr(Utf8BytesWithinUtf16Units(piece, done)));
        return;
      }
      done += written;
    }
    text.remove_prefix(piece.size());
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

void WriteAll(DWORD which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  if (IsConsole(handle)) {
    WriteToConsole(handle, bytes);
  } else {
    WriteBytes(handle, bytes);  // a file or a pipe gets the UTF-8 bytes unchanged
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

// NO_COLOR set to anything but the empty text: the cross-tool opt-out of colour.
bool NoColourAsked() {
  wchar_t first[2];
  const DWORD n = GetEnvironmentVariableW(L"NO_COLOR", first, 2);
  return n > 0;
}

}  // namespace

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

bool ConsoleColourDecision(bool no_colour, bool version_known, unsigned long major,
                           unsigned long build, const std::function<bool()>& switch_on) {
  if (no_colour || !version_known || major < 10) return false;
  // A console that refuses (the Windows 10 "legacy console") would show the sequences raw.
  const bool accepted = switch_on();
  return accepted && build >= 10586;
}

bool StdoutTakesColour() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(out)) return false;
  DWORD major = 0, build = 0;
  const bool version_known = WindowsVersion(&major, &build);
  return ConsoleColourDecision(NoColourAsked(), version_known, major, build, [out] {
    // Processed output, wrap at the end of a line, and virtual-terminal processing, which
    // makes the console show colour sequences. Set through standard output, which carries the
    // coloured lines, as well as standard error: with standard error redirected to a file, the
    // call on it fails and the console would show the sequences raw.
    const bool accepted = SetConsoleMode(out, 7) != 0;
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), 7);
    return accepted;
  });
}

bool StdoutIsConsole() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool StdinIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool ConsoleIsOwn() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return false;
  // The console's own host is not in the list: a program alone on it is the only one listed.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

namespace {

bool IsModifierOnly(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<KeyPress> ReadKey(std::string_view prompt, unsigned long timeout_ms) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(in);
  WriteToStderr(prompt);
  const ULONGLONG deadline = timeout_ms == INFINITE ? 0 : GetTickCount64() + timeout_ms;
  for (;;) {
    DWORD wait = INFINITE;
    if (timeout_ms != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return std::nullopt;
      wait = static_cast<DWORD>(deadline - now);
    }
    const DWORD waited = WaitForSingleObject(in, wait);
    if (waited == WAIT_TIMEOUT) return std::nullopt;
    if (waited != WAIT_OBJECT_0) return std::nullopt;
    // The handle is signalled while any event waits, a mouse move or a resize too; those are
    // read and passed over, never waited for.
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(in, &pending)) return std::nullopt;
    if (pending == 0) continue;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(in, &record, 1, &read)) return std::nullopt;
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifierOnly(record.Event.KeyEvent.wVirtualKeyCode)) {
      return KeyPress{static_cast<char16_t>(record.Event.KeyEvent.uChar.UnicodeChar),
                      record.Event.KeyEvent.wVirtualKeyCode};
    }
  }
}

void WaitForKey(std::string_view prompt) { ReadKey(prompt, INFINITE); }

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
