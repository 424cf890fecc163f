#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/console.h"

namespace semicsv {
namespace {


void WriteAll(int fd, std::string_view bytes) {
  // One call for the whole text where the system takes it, so that a log line stays whole when
  // several processes write to one pipe.
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string OwnExecutablePath() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  path.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return path;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));
  // Linux hands a process started with no arguments an empty argument 0 in their place.
  if (args.empty()) args.emplace_back();
  if (args[0].empty()) args[0] = OwnExecutablePath();
  return args;
}

void ReportBrokenPipesAsErrors() { signal(SIGPIPE, SIG_IGN); }

bool StdinIsConsole() { return isatty(STDIN_FILENO) != 0; }

void WaitForKey(std::string_view prompt) {
  // Keys typed before the prompt do not count, and one key is enough: no Enter is waited for.
  tcflush(STDIN_FILENO, TCIFLUSH);
  WriteAll(STDERR_FILENO, prompt);
  termios saved{};
  const bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios one_key = saved;
    one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    one_key.c_cc[VMIN] = 1;
    one_key.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
  }
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool StdoutTakesColour() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = getenv("TERM");
  if (term == nullptr || strcmp(term, "dumb") == 0) return false;
  const char* no_colour = getenv("NO_COLOR");  // the cross-tool opt-out
  return no_colour == nullptr || no_colour[0] == '\0';
}

bool StdoutIsConsole() { return isatty(STDOUT_FILENO) != 0; }

void WriteToStdout(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
void WriteToStderr(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

std::string LocalTimeStamp() {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return "0000/00/00 00:00";
  char text[64];
  snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min);
  return text;
}

}  // namespace semicsv
