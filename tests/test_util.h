// What the end-to-end tests need around the real binary: a scratch folder and a way to run the
// tool in it with its streams captured.
#ifndef SEMICSV_TESTS_TEST_UTIL_H_
#define SEMICSV_TESTS_TEST_UTIL_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

namespace semicsv::testing {

namespace fs = std::filesystem;

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
      path_ = fs::temp_directory_path() / ("semicsv-test-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(path_, error)) break;
    }
  }
  ~TempDir() {
    std::error_code error;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// The UTF-8 byte-order mark that every output begins with.
inline const std::string kMark = "\xEF\xBB\xBF";

/// Log lines carry the local time: "<TIME>" stands for a well-formed stamp in expected output.
inline std::string MaskTimeStamps(const std::string& text) {
  static const std::regex kStamp(R"((^|\n)(\[[A-Z]{4}\]) \d{4}/\d{2}/\d{2} \d{2}:\d{2} )");
  return std::regex_replace(text, kStamp, "$1$2 <TIME> ");
}

/// Expected log lines, with the time stamp masked.
inline std::string InfoLine(const std::string& message) {
  return "[INFO] <TIME> " + message + "\n";
}
inline std::string WarnLine(const std::string& message) {
  return "[WARN] <TIME> " + message + "\n";
}
inline std::string ErrorLine(const std::string& message) {
  return "[ERRO] <TIME> " + message + "\n";
}
inline std::string FatalLine(const std::string& message) {
  return "[FTAL] <TIME> " + message + "\n";
}

/// What joins a folder and a name in a path as the system writes it.
#if defined(_WIN32)
inline const std::string kSep = "\\";
#else
inline const std::string kSep = "/";
#endif

/// An expected line of the drop program's report, which is written for people: no title, no
/// time.
inline std::string DropLine(const std::string& text) { return text + "\n"; }

/// The language the drop program's report is expected in: on Windows the user's, which a test
/// run under a given locale states beforehand; elsewhere English, as the tests run the program
/// in the C locale unless they say otherwise.
inline std::string ExpectedLanguage() {
#if defined(_WIN32)
  if (const char* language = std::getenv("SEMICSV_EXPECTED_LANGUAGE")) return language;
#endif
  return "en";
}

/// The drop program's line of a file converted into `path`, with what was rewritten where the
/// caller adds it.
inline std::string DropWritten(const std::string& path,
                               const std::string& language = ExpectedLanguage()) {
  return DropLine((language == "de" ? "umgewandelt, geschrieben als: "
                                    : "output file written at: ") +
                  path);
}

/// The drop program's summary line, in English, after a drop of more than one file.
inline std::string DropSummary(int converted, int skipped = 0, int failed = 0) {
  std::string line = std::to_string(converted) + (converted == 1 ? " file" : " files") +
                     " converted";
  if (skipped > 0) line += ", " + std::to_string(skipped) + " skipped";
  if (failed > 0) line += ", " + std::to_string(failed) + " failed";
  return line + "\n";
}

/// `units` as UTF-16 bytes behind their mark, little-endian unless `big_endian`.
inline std::string Utf16(const std::u16string& units, bool big_endian = false) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t u : units) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

/// The warning about input that is not UTF-8, for its first wrong byte at `offset`.
inline std::string NotUtf8At(int offset) {
  return "input file is not UTF-8, so a spreadsheet will show its non-ASCII letters wrongly: "
         "invalid byte at offset " +
         std::to_string(offset);
}

inline std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct RunResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  /// Argument 0 as the tool receives it; the usage header shows it.
  std::string program_name = "semicsv";
  /// Start the tool with no argument at all, not even argument 0 (args must be empty).
  bool without_argument0 = false;
  /// Extra "NAME=value" entries for the environment, which otherwise holds no TERM or NO_COLOR.
  std::vector<std::string> environment;
  /// POSIX only: a descriptor to use as standard output instead of capturing it (out stays
  /// empty), a limit on the address space in bytes and one on the size of a file the tool
  /// writes, soft and hard alike, as ulimit -f sets it (0 for none).
  int stdout_fd = -1;
  unsigned long long address_space_limit = 0;
  unsigned long long file_size_limit = 0;
  /// POSIX only: a program and its arguments to start the tool through, given by full path.
  std::vector<std::string> wrapper;
  /// The program's file, when not the tool the build made (a copy that another user may run,
  /// say, or on Windows the drop program).
  std::string binary = SEMICSV_BINARY;
  /// POSIX only: the program is the machine's own (cat, to see who may read a file), which the
  /// checker or emulator that runs the build's programs must not start: an emulator cannot.
  bool machines_own = false;
  /// Windows only: the rest of the command line after `args`, exactly as given (in UTF-8), as
  /// Explorer builds it: a path is quoted only where it holds a blank.
  std::string raw_arguments;
};

/// Whether every run goes through a checker such as valgrind, named by the environment variable
/// SEMICSV_TEST_WRAPPER (words split at blanks). Cases that limit memory or leave out argument 0
/// cannot run under one.
bool RunsUnderWrapper();

/// Runs the tool with `args` in the folder `cwd`, standard input empty and both output streams
/// captured whole.
RunResult RunTool(const std::vector<std::string>& args, const fs::path& cwd,
                  const RunOptions& options = {});

/// Runs the drop program on `paths` in the folder `cwd`, as the system's file manager starts it
/// (on Windows, Explorer quotes a path only where it holds a blank, so "&", "^", "%", "!" and "("
/// arrive bare). `env`, POSIX only, adds to the environment as RunOptions::environment does.
/// Defined with the drop program's tests.
RunResult RunDrop(const std::vector<std::string>& paths, const fs::path& cwd,
                  const std::vector<std::string>& env = {});

#if defined(_WIN32)
/// A program's path as the build names it, as Windows programs see it: under Wine the build
/// machine's "/" is drive Z:.
std::wstring ProgramPath(const char* build_path);

/// A folder made under `base` whose path is longer than the 260 characters of old Windows
/// programs.
fs::path MakeFolderPast260Characters(const fs::path& base);

/// The system's own text for an error code, in US English where it has one, without the line
/// end at its close: what the tool's reports must show as the reason.
std::string SystemErrorText(unsigned long code);

/// Another program that holds a file open for reading and writing, as a spreadsheet holds the
/// file it shows, letting others only `share` it: "none", "read" or "write". It holds the file
/// from the constructor's return until the destructor.
class HeldFile {
 public:
  HeldFile(const fs::path& path, const char* share);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool holding() const { return failure_.empty(); }
  /// Why it does not hold the file, when it does not.
  const std::string& failure() const { return failure_; }

 private:
  void* process_ = nullptr;
  void* release_ = nullptr;  // the write end of its standard input
  std::string failure_;      // empty once it holds the file
};
#endif

}  // namespace semicsv::testing

#endif  // SEMICSV_TESTS_TEST_UTIL_H_
