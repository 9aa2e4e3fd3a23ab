#include "shell/process_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

struct SwitchCase {
  std::vector<std::string> args;
  bool multi;
  bool copy;
  bool debug;
};

TEST(ParseSwitches, WholeLowerCasedArgumentsOnly) {
  const std::vector<SwitchCase> cases = {
      {{}, false, false, false},
      {{"/m"}, true, false, false},
      {{"/M"}, true, false, false},
      {{"/COPY"}, false, true, false},
      {{"/Debug"}, false, false, true},
      {{"/mx"}, false, false, false},
      {{"-m"}, false, false, false},
      {{"m"}, false, false, false},
      {{" /m"}, false, false, false},
      {{"/m "}, false, false, false},
      {{"/debug2", "/copy/"}, false, false, false},
      {{"C:\\Toris", "/copy", "x", "/m", "/debug"}, true, true, true},
  };
  for (const SwitchCase& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    const ProcessOptions options = ParseSwitches(c.args);
    EXPECT_EQ(options.MultiInstance, c.multi);
    EXPECT_EQ(options.ForceCopy, c.copy);
    EXPECT_EQ(options.DebugMode, c.debug);
  }
}

TEST(ParseSwitches, EndpointsFollowDebug) {
  const ProcessOptions production = ParseSwitches({"/m", "/DEBUGX"});
  EXPECT_EQ(production.AdminBase, "admin.velkaro.de/ajax");
  EXPECT_EQ(production.ApiHost, "api.velkaro.de");

  const ProcessOptions debug = ParseSwitches({"/DEBUG"});
  EXPECT_EQ(debug.AdminBase, "127.0.0.1:8085/ajax");
  EXPECT_EQ(debug.ApiHost, "127.0.0.1:8085");
}

TEST(ShouldExitAsSecondInstance, OnlyWhenLockHeldAndNoMultiSwitch) {
  EXPECT_FALSE(ShouldExitAsSecondInstance(ParseSwitches({}), false));
  EXPECT_TRUE(ShouldExitAsSecondInstance(ParseSwitches({}), true));
  EXPECT_TRUE(ShouldExitAsSecondInstance(ParseSwitches({"/copy", "/debug"}), true));
  EXPECT_FALSE(ShouldExitAsSecondInstance(ParseSwitches({"/M"}), true));
}

}  // namespace
}  // namespace shell
