// End to end, the Windows side: wide command lines and file names, raw bytes on the streams,
// and the file attributes that refuse a rewrite.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "test_util.h"

namespace semicsv::testing {
namespace {

// Runs the converter on Windows and compares its exit status, its streams and the bytes it leaves
// on disk with expected values. Most tests write an input into a fresh TempDir, call RunTool with
// that folder, and read the result back, masking time stamps before messages are compared. One
// test runs nothing and reads the resources built into the two programs, and another works on a
// small disk named by an environment variable. Non-ASCII names go through Utf8Path, because
// Windows would read a plain narrow string in its own code page.
fs::path Utf8Path(const std::string& name) { return fs::u8path(name); }

// The delimiter is one letter of two bytes, C3 A8. It becomes ";", the ";" already in the text
// becomes "_", and the comma stays because it is not the delimiter here.
TEST(CliWin32Test, NonAsciiArgumentsAndFileNames) {
  TempDir dir;
  // The literal is split before its last "e" because a hex escape takes every hex digit after it:
  // "\xA9e" would be one escape, too large for a char.
  WriteFileBytes(dir.path() / Utf8Path("\xC3\xA9t\xC3\xA9.csv"),
                 "caf\xC3\xA9,cr\xC3\xA8me;br\xC3\xBBl\xC3\xA9"
                 "e");
  const RunResult result = RunTool({"-input", "\xC3\xA9t\xC3\xA9.csv", "-output",
                                    "sortie \xE2\x82\xAC.csv", "-delimiter", "\xC3\xA8"},
                                   dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(MaskTimeStamps(result.out),
            "[INFO] <TIME> output file written at: sortie \xE2\x82\xAC.csv\n");
  EXPECT_EQ(ReadFileBytes(dir.path() / Utf8Path("sortie \xE2\x82\xAC.csv")),
            kMark +
                "caf\xC3\xA9,cr;me_br\xC3\xBBl\xC3\xA9"
                "e");
}

TEST(CliWin32Test, QuotesAndBackslashesInArgumentsArriveWhole) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a\"\\b\" c");
  // The delimiter is five characters: quote, backslash, b, quote, space. If quoting lost or split
  // any of them it would no longer match the input, and "a;c" could not come out.
  const RunResult result = RunTool({"-input", "in.csv", "-delimiter", "\"\\b\" "}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadFileBytes(dir.path() / "output.csv"), kMark + "a;c");
}

TEST(CliWin32Test, NoCarriageReturnOnEitherStream) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a");
  // The first element names its type because the loop deduces the list's type from it; bare braces
  // have none. The empty braces are a run without arguments.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"-x"}, {}, {"-input", "in.csv"}, {"-input", "nope.csv"}}) {
    const RunResult result = RunTool(args, dir.path());
    // A run that printed nothing would pass the two searches below without testing them.
    EXPECT_FALSE(result.out.empty() && result.err.empty());
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find('\r'), std::string::npos) << result.err;
  }
}

TEST(CliWin32Test, LineEndsPassThroughUnchanged) {
  TempDir dir;
  // Holds LF, CRLF, a lone CR, CR CR LF and an empty line. A stream in text mode would turn each
  // LF into CRLF.
  WriteFileBytes(dir.path() / "in.csv", "a,b\nc,d\r\ne;f\rg\r\r\n\n");
  const RunResult result = RunTool({"-input", "in.csv"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadFileBytes(dir.path() / "output.csv"), kMark + "a;b\nc;d\r\ne_f\rg\r\r\n\n");
}

TEST(CliWin32Test, NewOutputIsNotReadOnly) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a");
  ASSERT_EQ(RunTool({"-input", "in.csv"}, dir.path()).exit_status, 0);
  const DWORD attributes = GetFileAttributesW((dir.path() / "output.csv").wstring().c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so it has to be ruled out before a single bit is
  // tested.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(CliWin32Test, ReadOnlyHiddenOrSystemOutputIsRefusedAndUnchanged) {
  for (const DWORD attribute :
       {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    SCOPED_TRACE(attribute);
    TempDir dir;
    WriteFileBytes(dir.path() / "in.csv", "a,b");
    WriteFileBytes(dir.path() / "o.csv", "old content");
    const std::wstring output = (dir.path() / "o.csv").wstring();
    // This replaces the whole attribute set, so each round tests one attribute alone.
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), attribute));
    const RunResult result = RunTool({"-input", "in.csv", "-output", "o.csv"}, dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(MaskTimeStamps(result.out),
              FatalLine("error while writing output file: open o.csv: " +
                        SystemErrorText(ERROR_ACCESS_DENIED)));
    // Windows refuses a plain delete of a read-only file, so the attribute is cleared before the
    // folder goes away.
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileBytes(dir.path() / "o.csv"), "old content");
  }
}

// The most common failure on Windows: the file is open in another program, a spreadsheet say,
// that does not share what the tool needs.
struct HeldFileCase {
  const char* name;
  const char* held;   // the file another program holds
  const char* share;  // what that program lets others do
  std::string out;    // the tool's standard output, time stamps masked
  // Also selects the content expected in o.csv: the converted text for 0, the old content
  // otherwise.
  int exit_status;
};

TEST(CliWin32Test, AFileAnotherProgramHoldsIsRefusedAndUnchanged) {
  const std::string violation = SystemErrorText(ERROR_SHARING_VIOLATION);
  const HeldFileCase cases[] = {
      {"input shared with nobody", "in.csv", "none",
       FatalLine("error while reading input file: open in.csv: " + violation), 1},
      {"input shared for writing only", "in.csv", "write",
       FatalLine("error while reading input file: open in.csv: " + violation), 1},
      {"output shared with nobody", "o.csv", "none",
       FatalLine("error while writing output file: open o.csv: " + violation), 1},
      {"output shared for reading only", "o.csv", "read",
       FatalLine("error while writing output file: open o.csv: " + violation), 1},
      // What the tool needs is shared: the holder does not stop it.
      {"input shared for reading", "in.csv", "read", InfoLine("output file written at: o.csv"), 0},
      {"output shared for writing", "o.csv", "write", InfoLine("output file written at: o.csv"), 0},
  };
  for (const HeldFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.path() / "in.csv", "a,b;c");
    WriteFileBytes(dir.path() / "o.csv", "old content");
    {
      // The inner block releases the file before the contents are read back. With "none" the
      // test's own read would otherwise meet the same sharing violation.
      HeldFile held(dir.path() / c.held, c.share);
      ASSERT_TRUE(held.holding()) << held.failure();
      const RunResult result = RunTool({"-input", "in.csv", "-output", "o.csv"}, dir.path());
      EXPECT_EQ(result.exit_status, c.exit_status);
      EXPECT_EQ(MaskTimeStamps(result.out), c.out);
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(ReadFileBytes(dir.path() / "in.csv"), "a,b;c");
    EXPECT_EQ(ReadFileBytes(dir.path() / "o.csv"),
              c.exit_status == 0 ? kMark + "a;b_c" : "old content");
  }
}

TEST(CliWin32Test, ExistingOutputKeepsItsIdentity) {
  TempDir dir;
  WriteFileBytes(dir.path() / "in.csv", "a,b");
  // Far longer than the new result, so a rewrite that did not shorten the file would leave a tail
  // of x's.
  WriteFileBytes(dir.path() / "o.csv", std::string(5000, 'x'));
  // A tool that wrote a new file and renamed it over o.csv would leave link.csv with the old
  // content.
  ASSERT_TRUE(CreateHardLinkW((dir.path() / "link.csv").wstring().c_str(),
                              (dir.path() / "o.csv").wstring().c_str(), nullptr));
  ASSERT_EQ(RunTool({"-input", "in.csv", "-output", "o.csv"}, dir.path()).exit_status, 0);
  // Rewritten in place: the other name of the same file sees the new content.
  EXPECT_EQ(ReadFileBytes(dir.path() / "link.csv"), kMark + "a;b");
}

// What Explorer's Details tab shows of each program, and the manifest that declares Windows 10
// and 11 and long paths.
TEST(CliWin32Test, ProgramsCarryTheirVersionAndManifest) {
  for (const auto& [build_path, name] : {std::pair{SEMICSV_BINARY, "semicsv.exe"},
                                         std::pair{SEMICSV_DROP_BINARY, "semicsv-drop.exe"}}) {
    SCOPED_TRACE(name);
    const std::wstring program = ProgramPath(build_path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    // Looks up one string, such as \StringFileInfo\040904B0\ProductName. The text found lies
    // inside info, which must outlive the query; a failed lookup returns "(missing)", so the
    // comparison fails with a readable value.
    auto value = [&info](const wchar_t* name) {
      const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
      wchar_t* text = nullptr;
      UINT length = 0;
      if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) {
        return std::string("(missing)");
      }
      return fs::path(std::wstring(text)).u8string();
    };
    EXPECT_EQ(value(L"ProductName"), "semicsv");
    EXPECT_EQ(value(L"ProductVersion"), SEMICSV_VERSION);
    EXPECT_EQ(value(L"FileVersion"), SEMICSV_VERSION);
    EXPECT_NE(value(L"FileDescription").find("semicolon-separated"), std::string::npos);
    EXPECT_EQ(value(L"OriginalFilename"), name);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // Mapped as data, the program's resources can be read without running any of its code.
    const HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no application manifest";
    // The resource carries no terminating zero, so its length comes from SizeofResource. The copy
    // is made before FreeLibrary, which ends the mapping the pointer leads into.
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                               SizeofResource(image, found));
    FreeLibrary(image);
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
              std::string::npos)
        << manifest;
    // Compared as text: equivalent XML with another namespace prefix would fail here.
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos)
        << manifest;
  }
}

// A file whose full path is longer than the 260 characters of old Windows programs.
TEST(CliWin32Test, PathLongerThan260CharactersConverts) {
  TempDir dir;
  const fs::path deep = MakeFolderPast260Characters(dir.path());
  WriteFileBytes(deep / "in.csv", "a,b;c");
  const fs::path output = deep / "out.csv";
  // Keeps the test from passing on a short path. The input's name is one character shorter: with
  // 261 for the output it has 260, still too long once the terminating zero is added.
  ASSERT_GT(output.wstring().size(), 260u);
  const RunResult result =
      RunTool({"-input", (deep / "in.csv").u8string(), "-output", output.u8string()}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(ReadFileBytes(output), kMark + "a;b_c");
}

// Needs a folder on a small disk that the test may fill, named by SEMICSV_TEST_SMALL_DISK (the
// test suite's script mounts a 1 MiB tmpfs for it when it runs as root).
TEST(CliWin32Test, FileConvertedOntoItselfIsUnchangedWhenTheDiskIsFull) {
  const char* small_disk = std::getenv("SEMICSV_TEST_SMALL_DISK");
  if (small_disk == nullptr || *small_disk == '\0') GTEST_SKIP() << "no small disk given";
  const fs::path disk = fs::u8path(small_disk);
  // Exactly 614400 bytes, over half of a 1 MiB disk, so a second copy cannot fit beside it. The
  // mark makes the result longer than the input.
  const std::string data = std::string(600 * 1024 - 2, 'a') + ";,";
  WriteFileBytes(disk / "data.csv", data);
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Ends only when a write fails, which is why the disk must be one the test may fill.
    while (filler.write(block.data(), block.size())) {
    }
  }
  for (const char* delimiter : {",", ""}) {
    SCOPED_TRACE(std::string("delimiter ") + delimiter);
    const RunResult result =
        RunTool({"-input", "data.csv", "-output", "data.csv", "-delimiter", delimiter}, disk);
    EXPECT_EQ(result.exit_status, 1);
    // Only the start is compared; the system's own reason follows it.
    const std::string prefix = "[FTAL] <TIME> error while writing output file: write data.csv: ";
    EXPECT_EQ(MaskTimeStamps(result.out).substr(0, prefix.size()), prefix);
    EXPECT_EQ(ReadFileBytes(disk / "data.csv"), data);
  }
  // These files are outside any TempDir, so they are removed by hand. The checks above are EXPECT,
  // not ASSERT, so a failed one still reaches this point.
  fs::remove(disk / "filler");
  fs::remove(disk / "data.csv");
}

}  // namespace
}  // namespace semicsv::testing
