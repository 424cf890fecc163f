// What the tool needs of the process and its console: the argument vector, the standard
// streams, the local clock and whether titles may be coloured.
#ifndef SEMICSV_PLATFORM_CONSOLE_H_
#define SEMICSV_PLATFORM_CONSOLE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace semicsv {

/// The process's arguments as UTF-8 texts, argument 0 first and never missing: when the
/// process received none, argument 0 is the program's full path. `argc` and `argv` are main's;
/// a platform whose own command line is richer may take it from there instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// The program's own file as a full path in UTF-8, however long; empty where the system cannot
/// tell.
std::string OwnExecutablePath();

/// Makes a write to a pipe whose reader has gone fail with an error that the tool reports, as
/// any failed write is, instead of ending the process silently through a signal (POSIX's
/// SIGPIPE). Called once at start-up.
void ReportBrokenPipesAsErrors();

/// Whether standard output is a console that shows colour sequences. Asked once at start-up.
bool StdoutTakesColour();

/// Whether standard output is a console (a terminal), which obeys control characters rather
/// than showing them.
bool StdoutIsConsole();

/// Write all of `bytes` to standard output or standard error, unbuffered and untranslated.
/// Failures are ignored: there is nowhere left to report them.
void WriteToStdout(std::string_view bytes);
void WriteToStderr(std::string_view bytes);

/// The local time as "YYYY/MM/DD HH:MM".
std::string LocalTimeStamp();

/// Whether standard input is a console (a terminal), from which a key can be read.
bool StdinIsConsole();

/// Writes `prompt` to standard error, then waits for a key pressed on the console.
void WaitForKey(std::string_view prompt);

#if defined(_WIN32)
/// Whether this process has its console to itself and may read a key from it: Explorer made
/// the console for it (a drop, a double-click, Send To). A console that cmd.exe, PowerShell or a
/// script shares, or standard input that is not a console, is never the program's own.
bool ConsoleIsOwn();

/// A key pressed: the character it wrote (0 for a key without one), and the key itself as
/// Windows codes it (a virtual-key code: 'S' for the S key on a Latin layout and on the key at
/// its place on a Cyrillic or Greek one; 0 where the input named none).
struct KeyPress {
  char16_t character = 0;
  unsigned short code = 0;
};

/// Writes `prompt` to standard error, then waits for a key pressed on the console. Keys pressed
/// before the prompt do not count, nor does Shift, Ctrl, Alt or a lock key alone, so that Shift+S
/// is read as "S" and a window is not closed by a key on its way to another one (Alt+Tab).
/// Returns the key, or nothing once `timeout_ms` milliseconds have passed or when the console
/// cannot be read.
std::optional<KeyPress> ReadKey(std::string_view prompt, unsigned long timeout_ms);


/// The colour decision on a Windows console, from what the system says of it: no colour where
/// NO_COLOR is set (not empty) or the version is unknown; on Windows 10 or later, the console is
/// asked to show colour sequences (`switch_on`, which says whether it accepted), and titles are
/// coloured from build 10586 on where it did.
bool ConsoleColourDecision(bool no_colour, bool version_known, unsigned long major,
                           unsigned long build, const std::function<bool()>& switch_on);
#endif

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_CONSOLE_H_
