// A folder that other users write to, dropped whole: planted links, pipes and devices, and the
// permission bits of results, with the drop run as an ordinary user (as root; skipped without).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_util.h"

namespace semicsv::testing {
namespace {

constexpr uid_t kNobody = 65534;

// A folder that many users write to (sticky, as /tmp is), dropped whole by one of them: another
// user may have planted a link there to the dropper's private file, or a pipe or a link to a
// device. Nothing but regular files is opened, a link is followed only where the dropper made
// it or it belongs to its file's owner, and no result is more readable than its input.
class SharedFolderDropTest : public ::testing::Test {
 protected:
  static constexpr uid_t kDropper = kNobody;
  static constexpr uid_t kOther = 1234;

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as other users";
    fs::permissions(dir_.path(), fs::perms::all);
    fs::copy_file(SEMICSV_DROP_BINARY, tool_.path() / "semicsv-drop");
    fs::permissions(tool_.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    shared_ = dir_.path() / "shared";
    home_ = dir_.path() / "home";
    fs::create_directory(shared_);
    fs::permissions(shared_, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory(home_);
    ASSERT_EQ(chown(home_.c_str(), kDropper, kDropper), 0);
  }

  // A file of `owner`'s with `mode`.
  void Make(const fs::path& path, const std::string& bytes, uid_t owner, mode_t mode) {
    WriteFileBytes(path, bytes);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  void Link(const fs::path& target, const fs::path& link, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
  }

  RunResult Drop(const std::vector<std::string>& paths, mode_t umask_bits) {
    RunOptions options;
    options.wrapper = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kDropper),
                       "--regid=" + std::to_string(kDropper), "--clear-groups", "--"};
    options.binary = (tool_.path() / "semicsv-drop").string();
    options.program_name = "semicsv-drop";
    const mode_t saved = umask(umask_bits);
    RunResult result = RunTool(paths, dir_.path(), options);
    umask(saved);
    return result;
  }

  TempDir dir_;
  TempDir tool_;
  fs::path shared_, home_;
};

TEST_F(SharedFolderDropTest, NoLinkOfAnotherLeadsOutAndNothingButFilesIsOpened) {
  Make(home_ / "pay.csv", "name,pay\nme,9000\n", kDropper, 0600);
  Make(shared_ / "mine-target.txt", "a,b\n", kDropper, 0644);
  Make(dir_.path() / "theirs.txt", "c,d\n", kOther, 0644);
  // The node of a device (what /dev/null is), to see whether anything opens it.
  ASSERT_EQ(mknod((dir_.path() / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  Link(home_ / "pay.csv", shared_ / "report.csv", kOther);           // planted
  Link("/dev/ptmx", shared_ / "pty.csv", kOther);                      // planted
  Link(shared_ / "mine-target.txt", shared_ / "mine.csv", kDropper);  // the dropper's own
  Link(dir_.path() / "theirs.txt", shared_ / "theirs.csv", kOther);   // the other's own file
  Link(dir_.path() / "device", shared_ / "device.csv", kDropper);
  ASSERT_EQ(mkfifo((shared_ / "pipe.csv").c_str(), 0666), 0);
  ASSERT_EQ(chown((shared_ / "pipe.csv").c_str(), kOther, kOther), 0);

  // Opening a file shows in its events; naming it by a path alone does not.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const fs::path& path : {home_ / "pay.csv", dir_.path() / "device", shared_ / "pipe.csv"}) {
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0) << path;
  }
  const RunResult result = Drop({"shared"}, 022);
  char events[4096];
  const ssize_t got = read(watch, events, sizeof events);
  close(watch);
  EXPECT_LT(got, 0) << "a file that must not be opened was opened";

  const std::string planted =
      "skipped, as it is a link that another user made to a file that is not theirs (in a "
      "folder, only your own links and those of the file's owner are followed): shared/";
  const std::string device = "skipped, as it is not a file on a disk (a device or a pipe): shared/";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(MaskTimeStamps(result.out),
            DropLine(device + "device.csv") + DropWritten("shared/mine-target-semicolon.csv") +
                DropWritten("shared/mine-semicolon.csv") + DropLine(device + "pipe.csv") +
                DropLine(planted + "pty.csv") + DropLine(planted + "report.csv") +
                DropWritten("shared/theirs-semicolon.csv") + DropSummary(3, 4));
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(fs::exists(shared_ / "report-semicolon.csv"));
  EXPECT_EQ(ReadFileBytes(shared_ / "mine-semicolon.csv"), kMark + "a;b\n");
  EXPECT_EQ(ReadFileBytes(shared_ / "theirs-semicolon.csv"), kMark + "c;d\n");
}

// A result gets at most its input's permission bits, less the umask: a private file's result
// is private too, however open the umask.
TEST_F(SharedFolderDropTest, NoResultIsMoreReadableThanItsInput) {
  struct ModeCase {
    const char* name;
    mode_t input, umask_bits, result;
  };
  const ModeCase kCases[] = {
      {"private", 0600, 022, 0600}, {"group", 0640, 022, 0640}, {"open", 0644, 022, 0644},
      {"tight", 0644, 077, 0600},   {"writable", 0666, 002, 0664}, {"program", 0755, 022, 0644},
      {"read-only", 0400, 022, 0400},
  };
  for (const ModeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = std::string(c.name) + ".csv";
    Make(home_ / input, "a,b\n", kDropper, c.input);
    const RunResult result = Drop({"home/" + input}, c.umask_bits);
    EXPECT_EQ(MaskTimeStamps(result.out),
              DropWritten("home/" + std::string(c.name) + "-semicolon.csv"));
    struct stat st;
    ASSERT_EQ(stat((home_ / (std::string(c.name) + "-semicolon.csv")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.result);
    EXPECT_EQ(st.st_uid, kDropper);
  }
}

// The group's bits say nothing of who may read a result that gets another group (a folder's,
// set to pass its group on, or the user's own), nor of an input whose access control list makes
// them its mask: such a result gets no group bits, and a list it would inherit from its folder
// grants nothing.
TEST_F(SharedFolderDropTest, NoResultIsReadableThroughAnotherGroupOrAList) {
  const auto can_read = [&](uid_t user, gid_t group, const fs::path& path) {
    RunOptions options;
    options.wrapper = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
                       "--regid=" + std::to_string(group), "--clear-groups", "--"};
    options.binary = "/bin/cat";
    options.machines_own = true;
    options.program_name = "cat";
    return RunTool({path.string()}, dir_.path(), options).exit_status == 0;
  };
  struct stat st;
  // A folder that gives new files its group, 5000, and an input of group 6000.
  fs::create_directory(dir_.path() / "team");
  ASSERT_EQ(chown((dir_.path() / "team").c_str(), kDropper, 5000), 0);
  ASSERT_EQ(chmod((dir_.path() / "team").c_str(), 02775), 0);
  Make(dir_.path() / "team" / "hr.csv", "a,b\n", kDropper, 0640);
  ASSERT_EQ(chown((dir_.path() / "team" / "hr.csv").c_str(), kDropper, 6000), 0);
  RunResult result = Drop({"team/hr.csv"}, 022);
  EXPECT_EQ(MaskTimeStamps(result.out), DropWritten("team/hr-semicolon.csv"));
  ASSERT_EQ(stat((dir_.path() / "team" / "hr-semicolon.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 5000u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(can_read(4324, 5000, dir_.path() / "team" / "hr-semicolon.csv"));

  // An input that one more user may read by a list: its group bits are the list's mask.
  Make(home_ / "pay.csv", "a,b\n", kDropper, 0600);
  ASSERT_EQ(std::system(("setfacl -m u:4322:r " + (home_ / "pay.csv").string()).c_str()), 0);
  result = Drop({"home/pay.csv"}, 022);
  EXPECT_EQ(MaskTimeStamps(result.out), DropWritten("home/pay-semicolon.csv"));
  ASSERT_EQ(stat((home_ / "pay-semicolon.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(can_read(kNobody + 1, kDropper, home_ / "pay-semicolon.csv"));

  // A folder whose list gives every new file to one more user.
  fs::create_directory(dir_.path() / "listed");
  ASSERT_EQ(chown((dir_.path() / "listed").c_str(), kDropper, kDropper), 0);
  const std::string folder = (dir_.path() / "listed").string();
  ASSERT_EQ(
      std::system(
          ("setfacl -d -m u:4322:r " + folder + " && setfacl -m u:4322:rx " + folder).c_str()),
      0);
  Make(dir_.path() / "listed" / "in.csv", "a,b\n", kDropper, 0640);
  ASSERT_EQ(std::system(("setfacl -b " + (dir_.path() / "listed" / "in.csv").string()).c_str()), 0);
  result = Drop({"listed/in.csv"}, 022);
  EXPECT_EQ(MaskTimeStamps(result.out), DropWritten("listed/in-semicolon.csv"));
  EXPECT_FALSE(can_read(4322, 4322, dir_.path() / "listed" / "in.csv"));
  EXPECT_FALSE(can_read(4322, 4322, dir_.path() / "listed" / "in-semicolon.csv"));

  // Others may read, but a list or the group's bits shut one user or a group out: the result,
  // which has neither that list nor that group, must not let them in through its mode.
  struct Shut {
    const char* name;
    mode_t mode;
    gid_t group;       // the input's
    const char* list;  // setfacl's entry, or ""
    uid_t user;        // the one shut out, and their group
    gid_t user_group;
  };
  const Shut kShut[] = {
      {"denied", 0644, kDropper, "u:4325:---", 4325, 4325},
      {"denied-group", 0644, kDropper, "g:4326:---", 4327, 4326},
      {"group-shut-out", 0604, 6000, "", 4328, 6000},
  };
  for (const Shut& c : kShut) {
    SCOPED_TRACE(c.name);
    const fs::path input = home_ / (std::string(c.name) + ".csv");
    Make(input, "a,b\n", kDropper, c.mode);
    ASSERT_EQ(chown(input.c_str(), kDropper, c.group), 0);
    ASSERT_EQ(chmod(input.c_str(), c.mode), 0);
    if (*c.list != '\0') {
      ASSERT_EQ(std::system(("setfacl -m " + std::string(c.list) + " " + input.string()).c_str()),
                0);
    }
    ASSERT_FALSE(can_read(c.user, c.user_group, input));
    ASSERT_TRUE(can_read(4329, 4329, input));
    result = Drop({"home/" + std::string(c.name) + ".csv"}, 022);
    const fs::path output = home_ / (std::string(c.name) + "-semicolon.csv");
    EXPECT_EQ(MaskTimeStamps(result.out),
              DropWritten("home/" + std::string(c.name) + "-semicolon.csv"));
    EXPECT_FALSE(can_read(c.user, c.user_group, output));
    EXPECT_EQ(ReadFileBytes(output), kMark + "a;b\n");
  }
}

}  // namespace
}  // namespace semicsv::testing
