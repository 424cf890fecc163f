#include "windows/explorer_start_win32.h"

#include <cstdlib>

#include "platform/console.h"

namespace semicsv {
namespace {

// A scheduled task also gets a console of its own, with nobody at it: the prompt must end by
// itself, or the task would never finish.
constexpr unsigned long kPromptTimeoutMs = 60 * 1000;

bool pointer_armed = false;

// Runs at exit, so after the fatal report too, which ends the process where it stands.
void ShowPointer() {
  if (!pointer_armed) return;
  pointer_armed = false;
  WriteToStderr(
      "To convert files without a console, drop them on semicsv-drop.exe, which comes with "
      "semicsv.exe.\n");
  ReadKey("Press any key to close this window (it closes by itself after a minute).\n",
          kPromptTimeoutMs);
}

}  // namespace

void PointToDropProgramOnFailure() {
  if (!ConsoleIsOwn()) return;
  pointer_armed = true;
  std::atexit(ShowPointer);
}

void RunSucceeded() { pointer_armed = false; }

}  // namespace semicsv
