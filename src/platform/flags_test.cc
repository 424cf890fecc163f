/*
 * Checks the option parser with a table of argument lists, each run through a fresh FlagSet, and
 * one test of the usage text. A row names the expected outcome and, depending on it, the error
 * message or the four settings. The settings are read through references taken before Parse, so
 * the table also covers that Parse writes into those same strings.
 */
#include "platform/flags.h"

#include <gtest/gtest.h>

namespace semicsv {
namespace {

// One row of the table. The empty initialisers let a kHelp row stop after the outcome and a kError
// row after the message.
struct ParseCase {
  std::vector<std::string> args;
  FlagSet::Outcome outcome;
  std::string error = {};  // for kError
  std::string input = {};  // the settings, for kSettings
  std::string output = {};
  std::string delimiter = {};
  std::string log = {};
};

using O = FlagSet::Outcome;
// Rows of settings spell out all four values, since the loop compares each one; untouched options
// must still show the defaults defined there: "", "output.csv", "," and "info".
const ParseCase kParseCases[] = {
    {{}, O::kSettings, "", "", "output.csv", ",", "info"},
    {{"-input", "a.csv"}, O::kSettings, "", "a.csv", "output.csv", ",", "info"},
    {{"--input=a.csv"}, O::kSettings, "", "a.csv", "output.csv", ",", "info"},
    {{"-input="}, O::kSettings, "", "", "output.csv", ",", "info"},
    {{"-input=a=b"}, O::kSettings, "", "a=b", "output.csv", ",", "info"},
    {{"-input", "a.csv", "-input", "b.csv"}, O::kSettings, "", "b.csv", "output.csv", ",", "info"},
    {{"-input", "-log"}, O::kSettings, "", "-log", "output.csv", ",", "info"},
    {{"-input", "--"}, O::kSettings, "", "--", "output.csv", ",", "info"},
    {{"-delimiter", "", "-input", "x"}, O::kSettings, "", "x", "output.csv", "", "info"},
    {{"-delimiter=\\t", "-log=DEBUG", "-output", "o.csv", "-input", "i"},
     O::kSettings,
     "",
     "i",
     "o.csv",
     "\\t",
     "DEBUG"},
    // Reading stops at the first argument that is no option, at "--" and at a lone "-".
    {{"a.csv", "-input", "b.csv"}, O::kSettings, "", "", "output.csv", ",", "info"},
    {{"-input", "a.csv", "extra", "-output", "o.csv"},
     O::kSettings,
     "",
     "a.csv",
     "output.csv",
     ",",
     "info"},
    {{"-input", "a.csv", "--", "-output", "o.csv"},
     O::kSettings,
     "",
     "a.csv",
     "output.csv",
     ",",
     "info"},
    {{"-input", "a.csv", "-", "-output", "o.csv"},
     O::kSettings,
     "",
     "a.csv",
     "output.csv",
     ",",
     "info"},
    {{"-input", "a.csv", "", "-x"}, O::kSettings, "", "a.csv", "output.csv", ",", "info"},
    {{"--", "-x"}, O::kSettings, "", "", "output.csv", ",", "info"},
    // Help, with one or two hyphens, with or without a value; only lower case.
    {{"-h"}, O::kHelp},
    {{"-help"}, O::kHelp},
    {{"--h"}, O::kHelp},
    {{"--help"}, O::kHelp},
    {{"-help=yes"}, O::kHelp},
    {{"-h", "-x"}, O::kHelp},
    {{"-input", "a", "-h"}, O::kHelp},
    {{"-H"}, O::kError, "flag provided but not defined: -H"},
    {{"-Help"}, O::kError, "flag provided but not defined: -Help"},
    // Errors: the first one ends the reading.
    {{"-x", "-h"}, O::kError, "flag provided but not defined: -x"},
    {{"--x"}, O::kError, "flag provided but not defined: -x"},
    {{"--x=1"}, O::kError, "flag provided but not defined: -x"},
    {{"-Input", "a"}, O::kError, "flag provided but not defined: -Input"},
    {{"-input"}, O::kError, "flag needs an argument: -input"},
    {{"--log"}, O::kError, "flag needs an argument: -log"},
    {{"---input"}, O::kError, "bad flag syntax: ---input"},
    {{"-=a"}, O::kError, "bad flag syntax: -=a"},
    {{"--=a"}, O::kError, "bad flag syntax: --=a"},
    {{"-input", "a", "-=", "-x"}, O::kError, "bad flag syntax: -="},
};

TEST(FlagSetTest, Table) {
  for (const ParseCase& c : kParseCases) {
    std::string joined;
    // Brackets keep an empty argument visible in a failure's trace: {"-input", ""} reads "[-input]
    // [] ".
    for (const std::string& arg : c.args) joined += "[" + arg + "] ";
    SCOPED_TRACE(joined);
    // A new set for each row, so that no value or error carries over from the row before.
    FlagSet flags("semicsv");
    const std::string& input = flags.Define("input", "", "input file path (mandatory)");
    const std::string& output = flags.Define("output", "output.csv", "output file path");
    const std::string& delimiter = flags.Define("delimiter", ",", "input delimiter");
    const std::string& log = flags.Define("log", "info", "log level");
    // ASSERT leaves the whole test at the first wrong outcome, as the checks below depend on it;
    // later rows then do not run.
    ASSERT_EQ(flags.Parse(c.args), c.outcome);
    if (c.outcome == O::kError) {
      EXPECT_EQ(flags.error(), c.error);
    }
    // After help or an error the settings are not compared: {"-input", "a", "-h"} has already set
    // input to "a" when it returns kHelp.
    if (c.outcome != O::kSettings) continue;
    EXPECT_EQ(input, c.input);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(delimiter, c.delimiter);
    EXPECT_EQ(log, c.log);
  }
}

TEST(FlagSetTest, UsageListsOptionsByNameWithQuotedDefaults) {
  FlagSet flags("prog");
  flags.Define("zeta", "", "last by name");
  // 'A' (0x41) sorts before 'b' (0x62), so Alpha is listed first though defined second. Its
  // default holds quotes, a backslash and a tab to cover three kinds of escape.
  flags.Define("Alpha", "a \"b\" \\c\td", "upper case sorts first");
  flags.Define("beta", "x", "plain");
  // The usage must go on showing "x" for beta, as it prints the default and not the parsed value.
  EXPECT_EQ(flags.Parse({"-beta", "changed"}), FlagSet::Outcome::kSettings);
  EXPECT_EQ(flags.Usage(),
            "Usage of prog:\n"
            "  -Alpha string\n    \tupper case sorts first (default \"a \\\"b\\\" \\\\c\\td\")\n"
            "  -beta string\n    \tplain (default \"x\")\n"
            "  -zeta string\n    \tlast by name\n");
}

}  // namespace
}  // namespace semicsv
