#include "platform/open_regular_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "buffer/byte_buffer.h"
#include "platform/file.h"

namespace semicsv {
namespace {

class OpenRegularTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/semicsv-open-regular.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const char* name : {"a.csv", "b.csv", "c.csv", "link.csv"}) unlink(Path(name).c_str());
    rmdir(dir_.c_str());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  void Write(const char* name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  struct stat Stat(const char* name) {
    struct stat st {};
    EXPECT_EQ(stat(Path(name).c_str(), &st), 0);
    return st;
  }
  FileIdentity Identity(const char* name) {
    const struct stat st = Stat(name);
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }

  std::string dir_;
};

TEST_F(OpenRegularTest, OpensOnlyTheFileLookedAt) {
  Write("a.csv", "a,b\n");
  Write("b.csv", "c,d\n");
  const struct stat a = Stat("a.csv");
  const int fd = OpenSameRegularFile(Path("a.csv").c_str(), a, false);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(read(fd, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  close(fd);

  // The name now names another file, a link, or a pipe.
  ASSERT_EQ(rename(Path("b.csv").c_str(), Path("a.csv").c_str()), 0);
  EXPECT_EQ(OpenSameRegularFile(Path("a.csv").c_str(), a, false), -1);
  EXPECT_EQ(errno, ESTALE);
  Write("b.csv", "c,d\n");
  const struct stat b = Stat("b.csv");
  ASSERT_EQ(symlink(Path("b.csv").c_str(), Path("link.csv").c_str()), 0);
  EXPECT_EQ(OpenSameRegularFile(Path("link.csv").c_str(), b, false), -1);
  EXPECT_EQ(errno, ESTALE);
  const int followed = OpenSameRegularFile(Path("link.csv").c_str(), b, true);
  EXPECT_GE(followed, 0);
  if (followed >= 0) close(followed);
  ASSERT_EQ(unlink(Path("b.csv").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("b.csv").c_str(), 0600), 0);
  EXPECT_EQ(OpenSameRegularFile(Path("b.csv").c_str(), b, false), -1);
  EXPECT_EQ(errno, ESTALE);
}

// A file swapped for a pipe, or for another file, between the drop's first look and its read is
// not read: no wait for a writer that never comes, and no other file's bytes.
TEST_F(OpenRegularTest, TheWholeReadReadsOnlyTheFileLookedAt) {
  Write("a.csv", "a,b\n");
  const FileIdentity a = Identity("a.csv");
  ByteBuffer buffer;
  EXPECT_FALSE(ReadWholeFile(Path("a.csv"), &buffer, {}, a));
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "a,b\n");

  // Moved aside rather than removed, so that no new file can have its number.
  ASSERT_EQ(rename(Path("a.csv").c_str(), Path("c.csv").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("a.csv").c_str(), 0600), 0);
  auto error = ReadWholeFile(Path("a.csv"), &buffer, {}, a);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->replaced);
  EXPECT_EQ(error->Message(),
            "open " + Path("a.csv") + ": the file was replaced while it was being read");
  ASSERT_EQ(unlink(Path("a.csv").c_str()), 0);

  Write("b.csv", "other\n");
  ASSERT_EQ(rename(Path("b.csv").c_str(), Path("a.csv").c_str()), 0);
  error = ReadWholeFile(Path("a.csv"), &buffer, {}, a);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->replaced);
}

// What stands under a result's name is compared only where it is a regular file of its own:
// a pipe there would hold the drop up for ever, and a link would lead elsewhere.
TEST_F(OpenRegularTest, AnEarlierResultIsOnlyAFileOfItsOwn) {
  Write("b.csv", "x");
  EXPECT_EQ(FileHolds(Path("b.csv"), "x", 1), Holds::kSame);
  EXPECT_EQ(FileHolds(Path("a.csv"), "x", 1), Holds::kNoFile);
  ASSERT_EQ(symlink(Path("b.csv").c_str(), Path("link.csv").c_str()), 0);
  EXPECT_EQ(FileHolds(Path("link.csv"), "x", 1), Holds::kOther);
  ASSERT_EQ(mkfifo(Path("a.csv").c_str(), 0600), 0);
  EXPECT_EQ(FileHolds(Path("a.csv"), "x", 1), Holds::kOther);
}

}  // namespace
}  // namespace semicsv
