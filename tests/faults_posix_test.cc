// Real faults, end to end: a full disk, an ordinary user's permissions, a read that fails
// part-way, inputs past 2 GiB and 4 GiB, and command lines at the system's limits. Cases that
// need root (mounting a file system, changing user) skip themselves without it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "test_util.h"

namespace semicsv::testing {
namespace {

constexpr uid_t kNobody = 65534;

// A tmpfs of 1 MiB, mounted for the test's lifetime.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : path_(where) {
    fs::create_directories(path_);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m,mode=0777") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }

  // Fills what is left of the disk, so that not one more block fits.
  void Fill() {
    std::ofstream filler(path_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
    filler.close();
    std::ofstream tail(path_ / "filler-tail", std::ios::binary);
    while (tail.put('f')) {
    }
  }

 private:
  fs::path path_;
  bool mounted_ = false;
};

class FaultTest : public ::testing::Test {
 protected:
  void RequireRoot() {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system or change user";
  }
  TempDir dir_;
};

TEST_F(FaultTest, FileConvertedOntoItselfIsUnchangedWhenTheDiskIsFull) {
  RequireRoot();
  SmallDisk disk(dir_.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Block-sized, so that even the three bytes of the mark need a block more.
  const std::string data = std::string(600 * 1024 - 2, 'a') + ";,";
  WriteFileBytes(disk.path() / "data.csv", data);
  disk.Fill();
  for (const char* delimiter : {",", ""}) {
    SCOPED_TRACE(std::string("delimiter ") + delimiter);
    const RunResult result =
        RunTool({"-input", "disk/data.csv", "-output", "disk/data.csv", "-delimiter", delimiter},
                dir_.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(MaskTimeStamps(result.out),
              FatalLine("error while writing output file: write disk/data.csv: no space left on "
                        "device"));
    EXPECT_EQ(ReadFileBytes(disk.path() / "data.csv"), data);
  }
}

TEST_F(FaultTest, ExistingOutputIsUnchangedWhenTheNewContentDoesNotFit) {
  RequireRoot();
  SmallDisk disk(dir_.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string old_output = std::string(300 * 1024, 'o');
  WriteFileBytes(disk.path() / "o.csv", old_output);
  disk.Fill();
  const std::string input = std::string(400 * 1024, 'i') + ",";
  WriteFileBytes(dir_.path() / "in.csv", input);
  RunResult result = RunTool({"-input", "in.csv", "-output", "disk/o.csv"}, dir_.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(
      MaskTimeStamps(result.out),
      FatalLine("error while writing output file: write disk/o.csv: no space left on device"));
  EXPECT_EQ(ReadFileBytes(disk.path() / "o.csv"), old_output);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "in.csv"), input);

  // A new file that does not fit: the same report.
  result = RunTool({"-input", "in.csv", "-output", "disk/new.csv"}, dir_.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(
      MaskTimeStamps(result.out),
      FatalLine("error while writing output file: write disk/new.csv: no space left on device"));
}

TEST_F(FaultTest, AShorterOutputStillFitsOnAFullDisk) {
  RequireRoot();
  SmallDisk disk(dir_.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteFileBytes(disk.path() / "o.csv", std::string(200 * 1024, 'o'));
  disk.Fill();
  WriteFileBytes(dir_.path() / "in.csv", "a,b");
  const RunResult result = RunTool({"-input", "in.csv", "-output", "disk/o.csv"}, dir_.path());
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(ReadFileBytes(disk.path() / "o.csv"), kMark + "a;b");
}

class OrdinaryUserTest : public FaultTest {
 protected:
  void SetUp() override {
    RequireRoot();
    fs::permissions(dir_.path(), fs::perms::all);  // the user may work in the folder
    // The build may lie where the user may not go (under /root, say): the user runs a copy.
    fs::copy_file(SEMICSV_BINARY, tool_.path() / "semicsv");
    fs::permissions(tool_.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }
  RunResult RunAsUser(const std::vector<std::string>& args) {
    RunOptions options;
    options.wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                       "--"};
    options.binary = (tool_.path() / "semicsv").string();
    return RunTool(args, dir_.path(), options);
  }
  TempDir tool_;
};

TEST_F(OrdinaryUserTest, UnreadableInputIsRefused) {
  WriteFileBytes(dir_.path() / "secret.csv", "a,b");
  fs::permissions(dir_.path() / "secret.csv", fs::perms::owner_read | fs::perms::owner_write);
  const RunResult result = RunAsUser({"-input", "secret.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            FatalLine("error while reading input file: open secret.csv: permission denied"));
  EXPECT_FALSE(fs::exists(dir_.path() / "output.csv"));
}

TEST_F(OrdinaryUserTest, ReadOnlyOutputIsRefusedAndUnchanged) {
  WriteFileBytes(dir_.path() / "in.csv", "a,b");
  WriteFileBytes(dir_.path() / "o.csv", "old");
  ASSERT_EQ(chown((dir_.path() / "o.csv").c_str(), kNobody, kNobody), 0);
  fs::permissions(dir_.path() / "o.csv", fs::perms::owner_read | fs::perms::group_read);
  const RunResult result = RunAsUser({"-input", "in.csv", "-output", "o.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            FatalLine("error while writing output file: open o.csv: permission denied"));
  EXPECT_EQ(ReadFileBytes(dir_.path() / "o.csv"), "old");
}

TEST_F(OrdinaryUserTest, OutputInAFolderTheUserMayNotWriteIsRefused) {
  WriteFileBytes(dir_.path() / "in.csv", "a,b");
  fs::create_directory(dir_.path() / "locked");
  fs::permissions(dir_.path() / "locked",
                  fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
  const RunResult result = RunAsUser({"-input", "in.csv", "-output", "locked/o.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            FatalLine("error while writing output file: open locked/o.csv: permission denied"));
  EXPECT_FALSE(fs::exists(dir_.path() / "locked" / "o.csv"));
}

TEST_F(FaultTest, ReadThatFailsPartWayWritesNothing) {
#if defined(SEMICSV_SANITIZED)
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  if (RunsUnderWrapper()) GTEST_SKIP() << "the preloaded library would act on the checker";
  WriteFileBytes(dir_.path() / "in.csv", "a,b");
  WriteFileBytes(dir_.path() / "o.csv", "old");
  RunOptions options;
  options.environment = {std::string("LD_PRELOAD=") + SEMICSV_READ_FAULT_SHIM};
  for (const char* output : {"o.csv", "new.csv"}) {
    const RunResult result = RunTool({"-input", "in.csv", "-output", output}, dir_.path(), options);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(MaskTimeStamps(result.out),
              FatalLine("error while reading input file: read in.csv: input/output error"));
  }
  EXPECT_EQ(ReadFileBytes(dir_.path() / "o.csv"), "old");
  EXPECT_FALSE(fs::exists(dir_.path() / "new.csv"));
}

TEST_F(FaultTest, AWriteThatMakesNoProgressEndsTheRun) {
#if defined(SEMICSV_SANITIZED)
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  if (RunsUnderWrapper()) GTEST_SKIP() << "the preloaded library would act on the checker";
  WriteFileBytes(dir_.path() / "in.csv", "a,b");
  RunOptions options;
  options.environment = {std::string("LD_PRELOAD=") + SEMICSV_WRITE_STALL_SHIM};
  const RunResult result = RunTool({"-input", "in.csv", "-output", "o.csv"}, dir_.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out),
            FatalLine("error while writing output file: write o.csv: no space left on device"));
}

// A file-size limit (ulimit -f, as batch systems set it) that the result passes is a failed
// write like a full disk: reported, with the file as it was, and never a silent end through
// SIGXFSZ. One the result fits under converts, whatever the old file's length.
TEST_F(FaultTest, FileSizeLimits) {
  const std::string data = std::string(5000, 'x') + ";,";
  const std::string expected = kMark + std::string(5000, 'x') + "_;";  // 5005 bytes
  const struct {
    const char* name;
    const char* old_output;  // nullptr: no old output
    size_t old_size;
    unsigned long long limit;
    bool converts;
  } cases[] = {
      {"no old output, a limit below the result", nullptr, 0, 5004, false},
      {"no old output, a limit at the result", nullptr, 0, 5005, true},
      {"a shorter old output, a limit below the result", "s", 100, 5004, false},
      {"a shorter old output, a limit at the result", "s", 100, 5005, true},
      {"a shorter old output, a limit above the result", "s", 100, 5006, true},
      {"a longer old output, a limit below the result", "l", 20000, 5004, false},
      {"a longer old output, a limit at the result", "l", 20000, 5005, true},
      {"a longer old output, a limit above the result", "l", 20000, 5006, true},
  };
  WriteFileBytes(dir_.path() / "in.csv", data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = dir_.path() / "o.csv";
    fs::remove(output);
    const std::string old = c.old_output ? std::string(c.old_size, c.old_output[0]) : "";
    if (c.old_output) WriteFileBytes(output, old);
    RunOptions options;
    options.file_size_limit = c.limit;
    const RunResult result =
        RunTool({"-input", "in.csv", "-output", "o.csv"}, dir_.path(), options);
    if (c.converts) {
      EXPECT_EQ(result.exit_status, 0) << result.out;
      EXPECT_EQ(ReadFileBytes(output), expected);
    } else {
      EXPECT_EQ(result.exit_status, 1) << result.out;
      EXPECT_EQ(MaskTimeStamps(result.out),
                FatalLine("error while writing output file: write o.csv: file too large"));
      // Nothing is made where there was nothing, and an old output stays as it was.
      EXPECT_EQ(fs::exists(output) ? ReadFileBytes(output) : "(none)",
                c.old_output ? old : "(none)");
    }
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(FaultTest, ThousandsOfArgumentsAndVeryLongOnes) {
  WriteFileBytes(dir_.path() / "in.csv", "a,b");
  std::vector<std::string> args;
  for (int i = 0; i < 5000; ++i) {
    args.push_back("-input");
    args.push_back("nope" + std::to_string(i) + ".csv");
  }
  args.push_back("-input=in.csv");
  // Linux takes at most 128 KiB in one argument; eight of them make a command line of a megabyte.
  const std::string long_value(128 * 1024 - 1, 'x');
  for (int i = 0; i < 8; ++i) {
    args.push_back("-log");
    args.push_back(long_value);
  }
  args.push_back("-log=warn");
  RunResult result = RunTool(args, dir_.path());
  EXPECT_EQ(result.exit_status, 0) << result.err.substr(0, 200);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFileBytes(dir_.path() / "output.csv"), kMark + "a;b");

  // A value that long as a path: the system's refusal, reported whole.
  result = RunTool({"-input", long_value}, dir_.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskTimeStamps(result.out), FatalLine("error while reading input file: open " +
                                                  long_value + ": file name too long"));

  // An undefined option that long is named whole in the error line.
  const std::string long_name = long_value.substr(1);  // with the hyphen, as long as it can be
  result = RunTool({"-" + long_name}, dir_.path());
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
            "flag provided but not defined: -" + long_name + "\n");
}

TEST_F(FaultTest, InvalidUtf8InEveryOptionValue) {
  WriteFileBytes(dir_.path() / "in\xFF.csv",
                 "a\xFE"
                 "b;c\xFE");
  const RunResult result = RunTool({"-input", "in\xFF.csv", "-output", "out\xC3(.csv", "-delimiter",
                                    "\xFE", "-log", "DEBUG\xFF"},
                                   dir_.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "");  // an unknown level name switches logging off
  EXPECT_EQ(ReadFileBytes(dir_.path() / "out\xC3(.csv"), kMark + "a;b_c;");

  const RunResult missing = RunTool({"-input", "\xC0\xAF.csv", "-log", "\xC4\xB0NFO"}, dir_.path());
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(
      MaskTimeStamps(missing.out),
      FatalLine("error while reading input file: open \xC0\xAF.csv: no such file or directory"));
}

// Positions past 2 GiB and 4 GiB, where 32-bit sizes and offsets would wrap. Takes a few
// seconds and 4.5 GiB of memory and disk.
TEST_F(FaultTest, LargeInputsPast2And4GiB) {
#if defined(SEMICSV_SANITIZED)
  GTEST_SKIP() << "too large for the sanitizers' memory";
#endif
  if (RunsUnderWrapper()) GTEST_SKIP() << "too slow under a checker";
  const uint64_t size = (uint64_t{9} << 29) + 5;  // 4.5 GiB and a little
  // The output needs the disk, the input's buffer the memory; a machine short of either says
  // nothing about the tool.
  const uint64_t memory = static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) *
                          static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (fs::space(dir_.path()).available < size + (uint64_t{1} << 30) ||
      memory < size + (size >> 2)) {
    GTEST_SKIP() << "needs 5.5 GiB of free disk and 5.7 GiB of free memory";
  }
  const uint64_t marks[] = {(uint64_t{1} << 31) - 2, (uint64_t{1} << 32) - 2, size - 5};
  { std::ofstream out(dir_.path() / "big.csv", std::ios::binary); }
  fs::resize_file(dir_.path() / "big.csv", size);  // sparse: zeros cost no disk
  {
    std::fstream out(dir_.path() / "big.csv", std::ios::binary | std::ios::in | std::ios::out);
    for (const uint64_t mark : marks) {
      out.seekp(static_cast<std::streamoff>(mark));
      out.write("a,b;c", 5);
    }
  }
  const RunResult result = RunTool({"-input", "big.csv", "-output", "big-out.csv"}, dir_.path());
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(fs::file_size(dir_.path() / "big-out.csv"), size + 3);
  std::ifstream in(dir_.path() / "big-out.csv", std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  EXPECT_EQ(std::string(head, 4), kMark + std::string(1, '\0'));
  for (const uint64_t mark : marks) {
    char seen[7] = {};
    in.seekg(static_cast<std::streamoff>(mark + 3 - 1));
    in.read(seen, 7);
    const std::string expected =
        std::string(1, '\0') + "a;b_c" + (mark + 5 < size ? std::string(1, '\0') : "");
    EXPECT_EQ(std::string(seen, in.gcount()), expected) << "at " << mark;
    in.clear();
  }
  fs::remove(dir_.path() / "big-out.csv");
  fs::remove(dir_.path() / "big.csv");
}

// Runs the drop program on `paths` in `cwd`, calling `while_paused` with its process id while it
// stands before the first byte of its first result, and letting it go on after.
RunResult RunDropPaused(const std::vector<std::string>& paths, const fs::path& cwd,
                        const std::function<void(pid_t)>& while_paused, bool half = false) {
  const fs::path paused = cwd / "paused", resume = cwd / "resume";
  RunOptions options;
  options.binary = SEMICSV_DROP_BINARY;
  options.program_name = "semicsv-drop";
  options.environment = {std::string("LD_PRELOAD=") + SEMICSV_WRITE_PAUSE_SHIM,
                         "SEMICSV_PAUSED=" + paused.string(), "SEMICSV_RESUME=" + resume.string(),
                         "LANG=de_DE.UTF-8"};
  if (half) options.environment.push_back("SEMICSV_PAUSE_HALF=1");
  std::thread test([&] {
    for (int i = 0; i < 6000 && !fs::exists(paused); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string pid = ReadFileBytes(paused);
    EXPECT_FALSE(pid.empty()) << "the run never paused";
    if (!pid.empty()) while_paused(static_cast<pid_t>(std::stol(pid)));
    WriteFileBytes(resume, "");
  });
  RunResult result = RunTool(paths, cwd, options);
  test.join();
  fs::remove(paused);
  fs::remove(resume);
  return result;
}

// A link put at `name` in place of whatever is there, as another program would put one.
void PutLink(const fs::path& target, const fs::path& name) {
  std::error_code ignored;
  fs::remove(name, ignored);
  fs::create_symlink(target, name);
}

// Whatever takes the result's name while the run writes (a link to the input or to another
// file, a file an editor saved there, a link to nothing) is left as it is, and the result takes
// the next free name: the name is given only to a whole result, in a step that never replaces.
TEST_F(FaultTest, DropNeverWritesOverWhatTakesTheResultsNameMeanwhile) {
#if defined(SEMICSV_SANITIZED)
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  if (RunsUnderWrapper()) GTEST_SKIP() << "the preloaded library would act on the checker";
  const std::string input = "a,b\n1.5,x\n";
  const std::string expected = kMark + "a;b\n1,5;x\n";
  const struct {
    const char* name;
    std::function<void(const fs::path& name)> take;
  } cases[] = {
      {"a link to the input", [](const fs::path& name) { PutLink("in.csv", name); }},
      {"a link to another file", [](const fs::path& name) { PutLink("precious.txt", name); }},
      {"a link to nothing", [](const fs::path& name) { PutLink("gone.txt", name); }},
      {"a file saved over the name",
       [](const fs::path& name) {
         WriteFileBytes(name.string() + ".saving", "my edits");
         fs::rename(name.string() + ".saving", name);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.path() / "in.csv", input);
    WriteFileBytes(dir.path() / "precious.txt", "precious");
    const fs::path name = dir.path() / "in-semicolon.csv";
    const RunResult result =
        RunDropPaused({"in.csv"}, dir.path(), [&](pid_t) { c.take(name); });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(MaskTimeStamps(result.out),
              DropLine("output file written at: in-semicolon (2).csv (1 number written for a "
                       "decimal comma)"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "in-semicolon (2).csv"), expected);
    EXPECT_EQ(ReadFileBytes(dir.path() / "in.csv"), input);
    EXPECT_EQ(ReadFileBytes(dir.path() / "precious.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(name) || ReadFileBytes(name) == "my edits");
    // Nothing of the run's own is left.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      static_cast<void>(entry);
      ++files;
    }
    EXPECT_EQ(files, 4u);
  }
}

// A run killed while it writes (the window closed, the machine going down) leaves no file under
// the result's name, only one whose name says it is partial; the next drop converts afresh.
TEST_F(FaultTest, DropKilledPartWayLeavesNoFileUnderTheResultsName) {
#if defined(SEMICSV_SANITIZED)
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  if (RunsUnderWrapper()) GTEST_SKIP() << "the preloaded library would act on the checker";
  std::string input = "a,b\n", expected = kMark + "a;b\n";
  int numbers = 0;
  for (; input.size() < (8 << 20); ++numbers) {
    input += "1.5,a text of some length to keep the rows few\n";
    expected += "1,5;a text of some length to keep the rows few\n";
  }
  std::string counted = std::to_string(numbers);  // as the report groups it
  for (size_t at = counted.size(); at > 3; at -= 3) counted.insert(at - 3, ",");
  WriteFileBytes(dir_.path() / "in.csv", input);
  const fs::path partial = dir_.path() / "in-semicolon.csv.semicsv-partial";
  // Killed before its first byte, and with half of its output written.
  for (const bool half : {false, true}) {
    SCOPED_TRACE(half ? "half written" : "nothing written");
    const RunResult killed =
        RunDropPaused({"in.csv"}, dir_.path(), [](pid_t pid) { kill(pid, SIGKILL); }, half);
    EXPECT_EQ(killed.exit_status, -1);  // no exit of its own
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path() / "in-semicolon.csv")));
    // Its room may be reserved whole, but it does not hold the result.
    const std::string left = ReadFileBytes(partial);
    EXPECT_NE(left, expected);
    if (half) {
      EXPECT_EQ(left.substr(0, expected.size() / 2), expected.substr(0, expected.size() / 2));
    }
    EXPECT_EQ(ReadFileBytes(dir_.path() / "in.csv"), input);
    // Dropped again at once: converted, and the partial file, which might be another run's
    // still, left alone.
    const RunResult again = RunDrop({"in.csv"}, dir_.path(), {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_EQ(MaskTimeStamps(again.out),
              DropLine("output file written at: in-semicolon.csv (" + counted +
                       " numbers written for a decimal comma)"));
    EXPECT_TRUE(ReadFileBytes(dir_.path() / "in-semicolon.csv") == expected);
    EXPECT_TRUE(fs::exists(partial));
    // A minute later, the next drop into the folder removes it.
    fs::last_write_time(partial, fs::last_write_time(partial) - std::chrono::minutes(2));
    const RunResult later = RunDrop({"in.csv"}, dir_.path(), {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(later.exit_status, 0);
    EXPECT_EQ(MaskTimeStamps(later.out),
              DropLine("removed the unfinished file of a conversion that was stopped: "
                       "in-semicolon.csv.semicsv-partial") +
                  DropLine("already converted: in-semicolon.csv"));
    EXPECT_FALSE(fs::exists(partial));
    fs::remove(dir_.path() / "in-semicolon.csv");
  }
}

// A report that cannot be written (its pipe closed, as under "| head -1") does not end the run:
// every file is still converted.
TEST_F(FaultTest, DropConvertsEveryFileWhenItsReportCannotBeWritten) {
  WriteFileBytes(dir_.path() / "a.csv", "a,2\n");
  WriteFileBytes(dir_.path() / "b.csv", "b,4\n");
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  RunOptions options;
  options.binary = SEMICSV_DROP_BINARY;
  options.program_name = "semicsv-drop";
  options.stdout_fd = pipe_ends[1];
  const RunResult result = RunTool({"a.csv", "b.csv"}, dir_.path(), options);
  close(pipe_ends[1]);
  EXPECT_NE(result.exit_status, -1);  // not ended by a signal
  EXPECT_EQ(ReadFileBytes(dir_.path() / "a-semicolon.csv"), kMark + "a;2\n");
  EXPECT_EQ(ReadFileBytes(dir_.path() / "b-semicolon.csv"), kMark + "b;4\n");
}

}  // namespace
}  // namespace semicsv::testing
