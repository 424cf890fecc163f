/*
 * Asks for one key on the console: older input is discarded before the prompt is written, then
 * events are taken one by one until a key press counts, time runs out or a console call fails.
 */
#include "windows/key_prompt_win32.h"

#include <windows.h>

#include "platform/console.h"

namespace semicsv {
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

std::optional<char16_t> ReadKey(std::string_view prompt, unsigned long timeout_ms) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(in);
  WriteToStderr(prompt);
  // Fixed once, so that events passed over don't restart the wait; the 0 for INFINITE is never
  // compared.
  const ULONGLONG deadline = timeout_ms == INFINITE ? 0 : GetTickCount64() + timeout_ms;
  for (;;) {
    DWORD wait = INFINITE;
    if (timeout_ms != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      // Must precede the unsigned subtraction, which would wrap past the deadline.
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
    // ReadConsoleInputW blocks on an empty buffer, whatever the deadline.
    if (pending == 0) continue;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(in, &record, 1, &read)) return std::nullopt;
    // Releases arrive as events too, such as that of a key held since before the flush.
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifierOnly(record.Event.KeyEvent.wVirtualKeyCode)) {
      return static_cast<char16_t>(record.Event.KeyEvent.uChar.UnicodeChar);
    }
  }
}

}  // namespace semicsv
