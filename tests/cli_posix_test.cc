// End to end, the POSIX side: file identity and mode, colour on a terminal, a process started
// without arguments, and memory running out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "test_util.h"

namespace semicsv::testing {
namespace {

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(CliPosixTest, ExistingOutputIsRewrittenInPlace) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a,b");
  WriteFileBytes(dir.path() / "o.csv", std::string(4096, 'x'));
  ASSERT_EQ(chmod((dir.path() / "o.csv").c_str(), 0600), 0);
  fs::create_hard_link(dir.path() / "o.csv", dir.path() / "link.csv");
  const struct stat before = StatOf(dir.path() / "o.csv");

  const RunResult result = RunTool({"-input", "in.csv", "-output", "o.csv"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.out;
  const struct stat after = StatOf(dir.path() / "o.csv");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ReadFileBytes(dir.path() / "link.csv"), kMark + "a;b");
}

TEST(CliPosixTest, OutputsThatAreNoRegularFilesAreWrittenPlainly) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a,b");
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  // A reader on the pipe, started before the tool opens it for writing.
  const RunResult reader_done = [&] {
    std::string seen;
    std::atomic<bool> read{false};
    std::thread reader([&] {
      seen = ReadFileBytes(dir.path() / "pipe");
      read = true;
    });
    const RunResult result = RunTool({"-input", "in.csv", "-output", "pipe"}, dir.path());
    // A tool that ended without opening the pipe leaves the reader waiting for a writer: be
    // that writer, so that the reader sees the end and the test fails instead of hanging.
    while (!read) {
      const int writer = open((dir.path() / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    EXPECT_EQ(seen, kMark + "a;b");
    return result;
  }();
  EXPECT_EQ(reader_done.exit_status, 0);
  const RunResult null = RunTool({"-input", "in.csv", "-output", "/dev/null"}, dir.path());
  EXPECT_EQ(null.exit_status, 0);
  EXPECT_EQ(null.err, "");
}

// Reads the first bytes from `fd` and closes it, as `head -c 10` does.
void ReadTenBytesAndLeave(int fd) {
  char bytes[10];
  for (size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
}

TEST(CliPosixTest, AReaderThatLeavesMakesTheWriteFailWithStatus1) {
  TempDir dir;
  // Far more than a pipe holds, so that the tool is still writing when the reader leaves.
  WriteFileBytes(dir.path() / "big.csv", std::string(4 << 20, 'a'));

  // The output is a named pipe: the report on standard output can be read.
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  std::thread reader([&] {
    // Close-on-exec: a tool that inherited a read end would never see its reader leave.
    ReadTenBytesAndLeave(open((dir.path() / "pipe").c_str(), O_RDONLY | O_CLOEXEC));
  });
  RunResult result = RunTool({"-input", "big.csv", "-output", "pipe"}, dir.path());
  reader.join();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            FatalLine("error while writing output file: write pipe: broken pipe"));
  EXPECT_EQ(result.err, "");

  // `semicsv -output /dev/stdout | head -c 10`: the report goes to the same broken pipe and is
  // lost, but the exit status still tells.
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  std::thread head(ReadTenBytesAndLeave, ends[0]);
  RunOptions options;
  options.stdout_fd = ends[1];
  result = RunTool({"-input", "big.csv", "-output", "/dev/stdout"}, dir.path(), options);
  close(ends[1]);
  head.join();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "");
}

TEST(CliPosixTest, NewOutputHasMode0644BeforeTheUmask) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a");
  const mode_t saved = umask(0);  // the tool inherits it
  RunResult result = RunTool({"-input", "in.csv", "-output", "open.csv"}, dir.path());
  umask(027);
  result = RunTool({"-input", "in.csv", "-output", "masked.csv"}, dir.path());
  umask(saved);
  EXPECT_EQ(StatOf(dir.path() / "open.csv").st_mode & 07777, 0644u);
  EXPECT_EQ(StatOf(dir.path() / "masked.csv").st_mode & 07777, 0640u);
}

// Runs the tool with standard output on a pseudo-terminal and returns what the terminal got.
std::string RunOnTerminal(const std::vector<std::string>& args, const fs::path& cwd,
                          const std::vector<std::string>& environment, int expected_status) {
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);  // no LF to CR LF on the way, so the bytes are the tool's own
  tcsetattr(slave, TCSANOW, &raw);
  RunOptions options;
  options.environment = environment;
  options.stdout_fd = slave;
  const RunResult result = RunTool(args, cwd, options);
  close(slave);
  EXPECT_EQ(result.exit_status, expected_status);
  std::string seen;
  char chunk[4096];
  const int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) seen.append(chunk, n);
  close(master);
  return std::regex_replace(seen, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2})"), "<TIME>");
}

TEST(CliPosixTest, TitlesAreColouredOnATerminal) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a");
  EXPECT_EQ(RunOnTerminal({"-input", "in.csv"}, dir.path(), {"TERM=xterm"}, 0),
            "\x1B[36m[INFO]\x1B[0m <TIME> output file written at: output.csv\n");
  EXPECT_EQ(RunOnTerminal({"-input", "nope.csv"}, dir.path(), {"TERM=xterm", "NO_COLOR="}, 1),
            "\x1B[41m[FTAL]\x1B[0m <TIME> error while reading input file: open nope.csv: no such "
            "file or directory\n");
}

TEST(CliPosixTest, TitlesStayPlainWhereColourIsNotWanted) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a");
  const std::string plain = "[INFO] <TIME> output file written at: output.csv\n";
  EXPECT_EQ(RunOnTerminal({"-input", "in.csv"}, dir.path(), {"TERM=xterm", "NO_COLOR=1"}, 0),
            plain);
  EXPECT_EQ(RunOnTerminal({"-input", "in.csv"}, dir.path(), {"TERM=dumb"}, 0), plain);
  EXPECT_EQ(RunOnTerminal({"-input", "in.csv"}, dir.path(), {}, 0), plain);
}

// A path holding escape codes is shown on a terminal, not obeyed by it; redirected, the line
// keeps its bytes, which a script may rely on.
TEST(CliPosixTest, PathsAreShownEscapedOnATerminal) {
  TempDir dir;
  const std::string name = "\x1B]0;owned\x07\x1B[2Jnew\nline.csv";
  WriteFileBytes(dir.path() / "in.csv", "a");
  EXPECT_EQ(RunOnTerminal({"-input", "in.csv", "-output", name}, dir.path(), {}, 0),
            "[INFO] <TIME> output file written at: \\e]0;owned\\a\\e[2Jnew\\nline.csv\n");
  EXPECT_EQ(RunOnTerminal({"-input", "gone/" + name}, dir.path(), {}, 1),
            "[FTAL] <TIME> error while reading input file: open gone/\\e]0;owned\\a\\e[2Jnew\\nline.csv: "
            "no such file or directory\n");
  const RunResult redirected = RunTool({"-input", "in.csv", "-output", name}, dir.path());
  EXPECT_EQ(MaskTimeStamps(redirected.out), InfoLine("output file written at: " + name));
}

TEST(CliPosixTest, WithoutArgumentZeroTheUsageShowsTheProgramPath) {
  if (RunsUnderWrapper()) GTEST_SKIP() << "a wrapper always passes argument 0";
  TempDir dir;
  RunOptions options;
  options.without_argument0 = true;
  const RunResult result = RunTool({}, dir.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  const std::string header = "Usage of " + fs::canonical(SEMICSV_BINARY).string() + ":\n";
  EXPECT_EQ(result.err.substr(0, header.size()), header);
}

TEST(CliPosixTest, RunningOutOfMemoryIsReportedWithStatus2) {
#if defined(SEMICSV_SANITIZED)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
  if (RunsUnderWrapper()) GTEST_SKIP() << "a checker needs more address space than the limit";
  TempDir dir;
  { std::ofstream big(dir.path() / "big.csv", std::ios::binary); }
  fs::resize_file(dir.path() / "big.csv", 512u << 20);  // sparse: costs no disk
  RunOptions options;
  options.address_space_limit = 128u << 20;
  const RunResult result = RunTool({"-input", "big.csv"}, dir.path(), options);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "out of memory\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(fs::exists(dir.path() / "output.csv"));
}

}  // namespace
}  // namespace semicsv::testing
