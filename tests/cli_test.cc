// End to end: the real binary in a scratch folder, with standard output, standard error, exit
// status and files compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace semicsv::testing {
namespace {

// A wrapper such as valgrind starts the tool by its path, which the usage header then shows.
const std::string kUsage = "Usage of " +
                           std::string(RunsUnderWrapper() ? SEMICSV_BINARY : "semicsv") +
                           ":\n"
                           "  -delimiter string\n"
                           "    \tinput delimiter (default \",\")\n"
                           "  -input string\n"
                           "    \tinput file path (mandatory)\n"
                           "  -log string\n"
                           "    \tlog level - debug, info, warn, error, fatal (default \"info\")\n"
                           "  -output string\n"
                           "    \toutput file path (default \"output.csv\")\n";

// The system's reason for a file error: POSIX's text, or the Windows system's own text for its
// error code (Wine words some of them differently from Windows, so it is asked, not spelt out).
constexpr unsigned long kInvalidFunction = 1;  // Windows' ERROR_INVALID_FUNCTION
// Expected where the last part of the path is what is missing: nope.csv in the scratch folder, and
// the empty output path. POSIX has one text for this and for kPathNotFound, so those rows differ
// in their number while their POSIX text is the same.
constexpr unsigned long kFileNotFound = 2;     // ERROR_FILE_NOT_FOUND
// Expected where a folder on the way to the file is missing, as in nodir/in.csv and nodir/o.csv.
// Swapping it with kFileNotFound would go unnoticed on POSIX, where the number is ignored, and
// fail on Windows.
constexpr unsigned long kPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
// Takes both forms so that a row in kCases is written once for both systems; the build picks one
// and drops the other. The calls stand in the initialisers of kCases, so the text is fetched while
// the table is built, before a test runs.
std::string Reason(const std::string& posix_text, unsigned long windows_error) {
#if defined(_WIN32)
  (void)posix_text;
  return SystemErrorText(windows_error);
#else
  (void)windows_error;
  return posix_text;
#endif
}

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes; "name/" a folder

// One run of the tool: what lies in the folder, the command line, and what must come out. The rows
// of kCases fill the fields by position, so a new field belongs at the end, with a default. Since
// expected and absent have defaults, a row that checks no files can stop after err.
struct CliCase {
  // Becomes the last part of the test's name, so it must be unique in kCases and hold nothing but
  // letters, digits and underscores; GoogleTest refuses other names when it registers the tests.
  const char* name;
  // The arguments after the program's own name; an empty list is a start with no arguments, which
  // ends in the usage text.
  std::vector<std::string> args;
  // Made in the order written, before the run. For a folder the bytes are ignored, and a name must
  // not be empty because its last character is looked at.
  Files given;
  // In the rows, 0 also covers help and a conversion with a warning, 1 a missing input path or a
  // file that could not be read or written, and 2 a command line that could not be parsed.
  int exit_status;
  // An empty string is a check too: nothing may be printed, as when the log level hides the line.
  std::string out;  // with "<TIME>" for stamps
  // Holds the usage text and command-line errors. Failures on files are log lines and belong in
  // out, so their rows leave this empty.
  std::string err;
  // Also used to show that a failed run left an old output alone: the row gives output.csv the
  // bytes "old" and expects them back. Files that are in neither list are not looked at.
  Files expected = {};                   // files as they must be afterwards
  // Mostly output.csv: named here, it shows that a run which failed, or which was given another
  // -output, did not write to the default path.
  std::vector<std::string> absent = {};  // files that must not exist afterwards
};

// The comma in "Smith, J" is there on purpose: quotes do not shield a delimiter, so it is
// converted like the others.
const std::string kSample = "name,city;zone,note\r\n\"Smith, J\",Z\xC3\xBCrich;4,ok\r\n";
// Both replacements look at the input's bytes, not at each other's result: "city;zone,note" gives
// "city_zone;note". Turning commas into semicolons first and semicolons into underscores after
// that would give "city_zone_note".
const std::string kSampleConverted =
    kMark + "name;city_zone;note\r\n\"Smith; J\";Z\xC3\xBCrich_4;ok\r\n";

// Excel's "Unicode Text": UTF-16LE with its mark, tabs, CR LF; code units that hold the bytes
// 2C and 3B (U+012C, U+2C00, U+3B2C), and a character outside the Basic Multilingual Plane.
const std::u16string kUnicodeText =
    u"id\tname\r\nZo\u00EB \u00C6r\u00F8\t\u012C\u2C00\u3B2C;\U0001F600,x\r\n";
// The delimiter of these rows is the tab, so tabs become semicolons, the semicolon becomes an
// underscore and the comma before x stays. U+012C, U+2C00 and U+3B2C must arrive whole as C4 AC,
// E2 B0 80 and E3 AC AC; a replacement made on the UTF-16 bytes, before decoding, would damage
// them.
const std::string kUnicodeTextConverted =
    kMark +
    "id;name\r\nZo\xC3\xAB "
    "\xC3\x86r\xC3\xB8;\xC4\xAC\xE2\xB0\x80\xE3\xAC\xAC_\xF0\x9F\x98\x80,x\r\n";
// Excel's plain CSV export in Western Europe: Windows-1252.
const std::string kAnsiText = "name,city\r\nMalm\xF6;S,Z\xFCrich\r\n";
// F6 and FC pass through as single bytes, although the UTF-8 mark goes in front: the text is not
// recoded. The warning names the first of them, at byte 15: 11 bytes for the first line with its
// CR LF, then the 4 of "Malm".
const std::string kAnsiTextConverted = kMark + "name;city\r\nMalm\xF6_S;Z\xFCrich\r\n";

const CliCase kCases[] = {
    {"default_run",
     {"-input", "in.csv"},
     {{"in.csv", kSample}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kSampleConverted}}},
    {"options_with_equals_and_two_hyphens",
     {"--input=in.csv", "--output=sub/o.csv", "-delimiter=|"},
     {{"in.csv", "a|b,c;d"}, {"sub/", ""}},
     0,
     InfoLine("output file written at: sub/o.csv"),
     "",
     {{"sub/o.csv", kMark + "a;b,c_d"}},
     {"output.csv"}},
    {"tab_delimiter",
     {"-input", "in.tsv", "-delimiter", "\t"},
     {{"in.tsv", "a\tb\\tc\n"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a;b\\tc\n"}}},
    {"backslash_t_is_two_bytes",
     {"-input", "in.tsv", "-delimiter", "\\t"},
     {{"in.tsv", "a\tb\\tc\n"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a\tb;c\n"}}},
    {"empty_delimiter",
     {"-input", "in.csv", "-delimiter", ""},
     {{"in.csv", "a;\xC3\xA9"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + ";a;_;\xC3\xA9;"}}},
    {"empty_input",
     {"-input", "in.csv"},
     {{"in.csv", ""}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark}}},
    {"input_with_mark_keeps_one",
     {"-input", "in.csv"},
     {{"in.csv", kMark + "a,b"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a;b"}}},
    {"dash_is_a_file_name",
     {"-input", "-", "-output", "-"},
     {{"-", "x,y"}},
     0,
     InfoLine("output file written at: -"),
     "",
     {{"-", kMark + "x;y"}}},
    {"same_file_in_and_out",
     {"-input", "data.csv", "-output", "./data.csv"},
     {{"data.csv", "a;b,c"}},
     0,
     InfoLine("output file written at: ./data.csv"),
     "",
     {{"data.csv", kMark + "a_b;c"}},
     {"output.csv"}},
    {"converting_the_output_again",
     {"-input", "data.csv", "-output", "data.csv"},
     {{"data.csv", kMark + "a;b_c"}},
     0,
     InfoLine("output file written at: data.csv"),
     "",
     {{"data.csv", kMark + "a_b_c"}}},
    {"longer_output_is_truncated",
     {"-input", "in.csv", "-output", "o.csv"},
     {{"in.csv", "1,2"}, {"o.csv", std::string(100, 'x')}},
     0,
     InfoLine("output file written at: o.csv"),
     "",
     {{"o.csv", kMark + "1;2"}}},
    {"arguments_after_a_non_option_are_ignored",
     {"-input", "in.csv", "extra", "-output", "o.csv"},
     {{"in.csv", "a"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a"}},
     {"o.csv"}},
    {"last_occurrence_wins",
     {"-input", "nope.csv", "-input", "in.csv"},
     {{"in.csv", "a"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a"}}},

    // Help and command-line errors: standard error only, nothing converted.
    {"help", {"-h", "-input", "in.csv"}, {{"in.csv", "a"}}, 0, "", kUsage, {}, {"output.csv"}},
    {"help_two_hyphens_with_value", {"--help=yes"}, {}, 0, "", kUsage, {}, {"output.csv"}},
    {"undefined_option", {"-x", "-h"}, {}, 2, "", "flag provided but not defined: -x\n" + kUsage},
    {"undefined_upper_case_help",
     {"-H"},
     {},
     2,
     "",
     "flag provided but not defined: -H\n" + kUsage},
    {"missing_value",
     {"-log", "debug", "-input"},
     {},
     2,
     "",
     "flag needs an argument: -input\n" + kUsage},
    {"bad_syntax",
     {"---input", "in.csv"},
     {{"in.csv", "a"}},
     2,
     "",
     "bad flag syntax: ---input\n" + kUsage,
     {},
     {"output.csv"}},
    {"errors_ignore_the_log_level",
     {"-log", "disable", "--=x"},
     {},
     2,
     "",
     "bad flag syntax: --=x\n" + kUsage},

    // No input path.
    {"no_arguments", {}, {}, 1, FatalLine("input file path is required"), kUsage},
    {"empty_input_path", {"-input="}, {}, 1, FatalLine("input file path is required"), kUsage},
    {"input_after_a_non_option",
     {"a.csv", "-input", "b.csv"},
     {},
     1,
     FatalLine("input file path is required"),
     kUsage},
    {"no_input_with_logging_off", {"-log", "verbose"}, {}, 1, "", kUsage},
    {"no_input_at_level_disable", {"-log=disable"}, {}, 1, "", kUsage},

    // Level names.
    {"level_upper_case",
     {"-log", "DEBUG", "-input", "in.csv"},
     {{"in.csv", "a"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a"}}},
    {"level_warning_hides_success",
     {"-log", "Warning", "-input", "in.csv"},
     {{"in.csv", "a"}},
     0,
     "",
     "",
     {{"output.csv", kMark + "a"}}},
    {"level_fatal_shows_fatal",
     {"-log", "fatal", "-input", "nope.csv"},
     {},
     1,
     FatalLine("error while reading input file: open nope.csv: " +
               Reason("no such file or directory", kFileNotFound)),
     ""},
    {"level_with_blank_is_off", {"-log", "info ", "-input", "nope.csv"}, {}, 1, "", ""},
    {"level_empty_is_off",
     {"-log", "", "-input", "in.csv"},
     {{"in.csv", "a"}},
     0,
     "",
     "",
     {{"output.csv", kMark + "a"}}},

    // Unreadable input: nothing written.
    {"missing_input",
     {"-input", "nope.csv"},
     {},
     1,
     FatalLine("error while reading input file: open nope.csv: " +
               Reason("no such file or directory", kFileNotFound)),
     "",
     {},
     {"output.csv"}},
    {"missing_input_folder",
     {"-input", "nodir/in.csv"},
     {},
     1,
     FatalLine("error while reading input file: open nodir/in.csv: " +
               Reason("no such file or directory", kPathNotFound)),
     "",
     {},
     {"output.csv"}},
    {"input_is_a_folder",
     {"-input", "dir"},
     {{"dir/", ""}, {"output.csv", "old"}},
     1,
     FatalLine("error while reading input file: read dir: " +
               Reason("is a directory", kInvalidFunction)),
     "",
     {{"output.csv", "old"}}},

    // Unwritable output.
    {"missing_output_folder",
     {"-input", "in.csv", "-output", "nodir/o.csv"},
     {{"in.csv", "a"}},
     1,
     FatalLine("error while writing output file: open nodir/o.csv: " +
               Reason("no such file or directory", kPathNotFound)),
     ""},
    {"output_is_a_folder",
     {"-input", "in.csv", "-output", "dir"},
     {{"in.csv", "a"}, {"dir/", ""}},
     1,
     FatalLine("error while writing output file: open dir: is a directory"),
     ""},
    {"empty_output_path",
     {"-input", "in.csv", "-output", ""},
     {{"in.csv", "a"}},
     1,
     FatalLine("error while writing output file: open : " +
               Reason("no such file or directory", kFileNotFound)),
     ""},
#if !defined(_WIN32)
    {"output_device_full",
     {"-input", "in.csv", "-output", "/dev/full"},
     {{"in.csv", "a"}},
     1,
     FatalLine("error while writing output file: write /dev/full: no space left on device"),
     ""},
#endif
    // UTF-16 and UTF-32: decoded, then converted as the same text in UTF-8 would be.
    {"utf16le_unicode_text_with_tabs",
     {"-input", "in.txt", "-delimiter", "\t"},
     {{"in.txt", Utf16(kUnicodeText)}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kUnicodeTextConverted}}},
    {"utf16be",
     {"-input", "in.txt", "-delimiter", "\t"},
     {{"in.txt", Utf16(kUnicodeText, true)}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kUnicodeTextConverted}}},
    {"utf16_comma_delimiter_and_a_longer_one",
     {"-input", "in.txt", "-delimiter", "\u00E9,"},
     {{"in.txt", Utf16(u"a\u00E9,b,\u2C00\u00E9,;")}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a;b,\xE2\xB0\x80;_"}}},
    // The mark of UTF-16 is no character of the text: the empty delimiter does not wrap it.
    {"utf16_empty_delimiter",
     {"-input", "in.txt", "-delimiter", ""},
     {{"in.txt", Utf16(u"a\u00E9")}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + ";a;\xC3\xA9;"}}},
    {"utf16_mark_alone",
     {"-input", "in.txt"},
     {{"in.txt", "\xFF\xFE"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark}}},
    {"utf32le",
     {"-input", "in.txt"},
     {{"in.txt", std::string("\xFF\xFE\0\0a\0\0\0,\0\0\0\x00\xF6\x01\0", 16)}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a;\xF0\x9F\x98\x80"}}},
    {"utf32be",
     {"-input", "in.txt"},
     {{"in.txt", std::string("\0\0\xFE\xFF\0\0\0a\0\0\0,", 12)}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a;"}}},
    // Not well-formed: refused as a failed read, and the output is not touched.
    {"utf16_odd_length",
     {"-input", "in.txt"},
     {{"in.txt", Utf16(u"ab") + "c"}, {"output.csv", "old"}},
     1,
     FatalLine("error while reading input file: read in.txt: not valid UTF-16: an odd number of "
               "bytes, a lone byte at byte 6"),
     "",
     {{"output.csv", "old"}}},
    {"utf16_unpaired_surrogate",
     {"-input", "in.txt"},
     {{"in.txt", Utf16(u"a,b\xD83D\r\n", true)}},
     1,
     FatalLine("error while reading input file: read in.txt: not valid UTF-16: an unpaired "
               "surrogate at byte 8"),
     "",
     {},
     {"output.csv"}},
    {"utf32_past_the_last_code_point",
     {"-input", "in.txt"},
     {{"in.txt", std::string("\xFF\xFE\0\0a\0\0\0\0\0\x11\0", 12)}},
     1,
     FatalLine("error while reading input file: read in.txt: not valid UTF-32: a code point past "
               "U+10FFFF at byte 8"),
     "",
     {},
     {"output.csv"}},
    // Other text that is not UTF-8: the bytes as always, and a warning before the success line.
    {"windows_1252",
     {"-input", "in.csv"},
     {{"in.csv", kAnsiText}},
     0,
     WarnLine(NotUtf8At(15)) + InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kAnsiTextConverted}}},
    {"windows_1252_at_level_warn",
     {"-input", "in.csv", "-log", "warn"},
     {{"in.csv", kAnsiText}},
     0,
     WarnLine(NotUtf8At(15)),
     "",
     {{"output.csv", kAnsiTextConverted}}},
    {"windows_1252_at_level_error",
     {"-input", "in.csv", "-log", "error"},
     {{"in.csv", kAnsiText}},
     0,
     "",
     "",
     {{"output.csv", kAnsiTextConverted}}},
    {"windows_1252_longer_delimiter",
     {"-input", "in.csv", "-delimiter", "||"},
     {{"in.csv", "a||\xE9t\xE9"}},
     0,
     WarnLine(NotUtf8At(3)) + InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a;\xE9t\xE9"}}},
    {"windows_1252_empty_delimiter",
     {"-input", "in.csv", "-delimiter", ""},
     {{"in.csv", "a\xE9"}},
     0,
     WarnLine(NotUtf8At(1)) + InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + ";a;\xE9;"}}},
    {"utf8_and_a_stray_byte",
     {"-input", "in.csv"},
     {{"in.csv", kMark + "Z\xC3\xBCrich,Malm\xF6"}},
     0,
     WarnLine(NotUtf8At(15)) + InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "Z\xC3\xBCrich;Malm\xF6"}}},
    {"cut_inside_a_character",
     {"-input", "in.csv"},
     {{"in.csv", "a,\xE2\x82"}},
     0,
     WarnLine(NotUtf8At(2)) + InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "a;\xE2\x82"}}},
    {"utf8_with_mark_longer_delimiter",
     {"-input", "in.csv", "-delimiter", "||"},
     {{"in.csv", kMark + "\xC3\xA9||\xF0\x9F\x98\x80;"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "\xC3\xA9;\xF0\x9F\x98\x80_"}}},
#if !defined(_WIN32)
    // A delimiter byte above 7F (only a byte-string command line gives one) is a byte of the
    // input's characters: the check sees the input as it was, not as the map made it.
    {"delimiter_byte_inside_a_character",
     {"-input", "in.csv", "-delimiter", "\xA7"},
     {{"in.csv", "\xC3\xA7"}},
     0,
     InfoLine("output file written at: output.csv"),
     "",
     {{"output.csv", kMark + "\xC3;"}}},
#endif
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of CliCase.
// Without it a failing test would show the struct as a dump of its bytes instead of the row's
// name.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it ties the type of the parameter to the name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share.
class CliTest : public ::testing::TestWithParam<CliCase> {};

// Lays out the row's files, runs the tool once, then compares. Nearly all checks are EXPECT, so
// one failing row shows its status, both streams and its files together.
TEST_P(CliTest, Run) {
  const CliCase& c = GetParam();
  // The rows reuse names such as in.csv and output.csv, so each run has a folder object of its
  // own, which lives until the last check is done.
  TempDir dir;
  for (const auto& [name, bytes] : c.given) {
    // The slash marks a folder; without it, "dir" would become an empty file, and the rows that
    // read or write a folder would test something else.
    if (name.back() == '/') {
      fs::create_directories(dir.path() / name);
    } else {
      WriteFileBytes(dir.path() / name, bytes);
    }
  }
  // The tool runs inside the scratch folder, so the rows can use relative paths, and the messages
  // that repeat those paths can be spelt out without knowing where the folder is.
  const RunResult result = RunTool(c.args, dir.path());
  EXPECT_EQ(result.exit_status, c.exit_status);
  // The stamps change from run to run, so they are masked before the comparison. The text is
  // compared as a whole, which also fixes the order: a warning comes before the success line.
  EXPECT_EQ(MaskTimeStamps(result.out), c.out);
  EXPECT_EQ(result.err, c.err);
  for (const auto& [name, bytes] : c.expected) {
    // ASSERT, because there is nothing to read from a missing file. It ends the test here, so the
    // row's remaining files are not checked.
    ASSERT_TRUE(fs::exists(dir.path() / name)) << name;
    // Compares the whole file, so bytes left over from an older one show up: in
    // longer_output_is_truncated, 100 bytes of x must give way to the mark and "1;2".
    EXPECT_EQ(ReadFileBytes(dir.path() / name), bytes) << name;
  }
  for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
}

// Makes one test of each row, named like Cases/CliTest.Run/default_run, so a single row can be run
// with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Cases, CliTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CliCase>& info) {
                           // Without this function the tests would be numbered by their place in
                           // kCases, and a row put in the middle would rename those after it.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace semicsv::testing
