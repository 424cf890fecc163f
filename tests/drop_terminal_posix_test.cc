// The drop program on a terminal made for it, as a desktop entry opens one: the report shows
// there, and with --pause the terminal stays until a key is pressed; without it, or where no
// key can be read, the program never waits.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace semicsv::testing {
namespace {

// Runs the drop program as a terminal emulator starts it: the leader of a session of its own
// on a new terminal. Returns what the terminal showed until `prompt` (or the program's end),
// whether the program was still running then, and its exit status once a key was pressed.
struct TerminalRun {
  std::string shown;
  bool waited = false;
  int exit_status = -1;
};
TerminalRun RunOnItsOwnTerminal(const fs::path& cwd, const std::vector<const char*>& args,
                                const std::string& prompt) {
  TerminalRun run;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv = {const_cast<char*>("semicsv-drop")};
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/bin:/bin";
    char* env[] = {path, nullptr};
    execve(SEMICSV_DROP_BINARY, argv.data(), env);
    _exit(127);
  }
  // (The terminal writes each line feed as CR LF.)
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  bool closed = false;
  while (run.shown.find(prompt) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready = {terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      continue;
    }
    char chunk[4096];
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n <= 0) {
      closed = true;
      break;
    }
    run.shown.append(chunk, static_cast<size_t>(n));
  }
  // The terminal reads as closed once the program has let go of it, which is a moment before
  // the program can be waited for: give it that moment, as no key has been pressed yet.
  for (int i = 0; closed && !ended && i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (!ended) {
    run.waited = waitpid(pid, &status, WNOHANG) == 0;
    (void)!write(terminal, "x", 1);
    for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (kill(pid, 0) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
    }
  }
  close(terminal);
  if (status >= 0 && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

// Opened from its desktop entry (--pause), the drop program runs in a terminal made for it,
// which closes when it ends: there it waits for a key after its report, as in a window Explorer
// made. Without --pause it never waits, also as the leader of a terminal of its own (as under
// script or ssh -t), and with --pause it waits only where a key can be read.
TEST(DropTest, ATerminalOpenedForItStaysUntilAKey) {
  if (RunsUnderWrapper()) GTEST_SKIP() << "the checker, not the program, would lead the session";
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a,1.5\n");
  const std::string prompt = "Press any key to close this window.";
  TerminalRun run = RunOnItsOwnTerminal(dir.path(), {"--pause", "in.csv"}, prompt);
  EXPECT_NE(run.shown.find("output file written at: in-semicolon.csv"), std::string::npos)
      << run.shown;
  EXPECT_NE(run.shown.find(prompt), std::string::npos) << run.shown;
  EXPECT_TRUE(run.waited) << "ended without waiting for a key";
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(ReadFileBytes(dir.path() / "in-semicolon.csv"), kMark + "a;1,5\n");

  fs::remove(dir.path() / "in-semicolon.csv");
  run = RunOnItsOwnTerminal(dir.path(), {"in.csv"}, prompt);
  EXPECT_EQ(run.shown.find(prompt), std::string::npos) << run.shown;
  EXPECT_FALSE(run.waited);
  EXPECT_EQ(run.exit_status, 0);

  const RunResult piped = RunDrop({"--pause", "in.csv"}, dir.path());
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(piped.out), DropLine("already converted: in-semicolon.csv"));
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace semicsv::testing
