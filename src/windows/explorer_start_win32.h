// semicsv.exe started with a console of its own: double-clicked in Explorer, files dropped on it,
// or a scheduled task. Its window would vanish with the failure still unread.
#ifndef SEMICSV_WINDOWS_EXPLORER_START_WIN32_H_
#define SEMICSV_WINDOWS_EXPLORER_START_WIN32_H_

namespace semicsv {

/// Called first thing: on a console of the program's own, a run that ends without calling
/// `RunSucceeded` (a fatal report, a command-line error, memory running out) ends, after its
/// usual output, with one line that points to semicsv-drop.exe and a prompt that waits a minute
/// at most for a key. From a console or a script it does nothing.
void PointToDropProgramOnFailure();

/// The run ended well: no pointer, no wait.
void RunSucceeded();

}  // namespace semicsv

#endif  // SEMICSV_WINDOWS_EXPLORER_START_WIN32_H_
