#include <gtest/gtest.h>

#include "platform/console.h"

namespace semicsv {
namespace {

// Whether a Windows console gets coloured titles, and whether it is asked to show colour
// sequences at all: one row for each thing the system can say.
TEST(ConsoleColourTest, Decision) {
  struct Case {
    const char* name;
    bool no_colour;
    bool version_known;
    unsigned long major, build;
    bool console_accepts;
    bool expect_asked;
    bool expect_colour;
  };
  const Case cases[] = {
      {"Windows 10 22H2", false, true, 10, 19045, true, true, true},
      {"Windows 11", false, true, 10, 22631, true, true, true},
      {"the first build that shows colour", false, true, 10, 10586, true, true, true},
      {"an earlier Windows 10: asked all the same, no colour", false, true, 10, 10240, true, true,
       false},
      {"a legacy console refuses: the sequences would show raw", false, true, 10, 19045, false,
       true, false},
      {"NO_COLOR: the console is left as it is", true, true, 10, 19045, true, false, false},
      {"Windows 7", false, true, 6, 7601, true, false, false},
      {"the version could not be learnt", false, false, 0, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    const bool colour =
        ConsoleColourDecision(c.no_colour, c.version_known, c.major, c.build, [&asked, &c] {
          asked = true;
          return c.console_accepts;
        });
    EXPECT_EQ(asked, c.expect_asked);
    EXPECT_EQ(colour, c.expect_colour);
  }
}

}  // namespace
}  // namespace semicsv
