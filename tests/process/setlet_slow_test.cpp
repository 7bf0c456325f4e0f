// setlet's whole setup of a weather sensor: find, update, the restart's
// 30 s pause, and the check at the new settings.
#include <gtest/gtest.h>

#include "process/setlet_test.h"

namespace tool {
namespace testing {
namespace {

class SetletSkyletSetupTest : public SetletTest {
 protected:
  SetletSkyletSetupTest() : SetletTest(kSkylet) {}
};

TEST_F(SetletSkyletSetupTest, SetsUpAndVerifiesAfterTheRestart) {
  Start({"1:weather:1:2:0"}, kShortSilence);
  const SetletRun run = Run({"setup", "--json", "--channel", "1", "--baud", "2",
                             "--param", "0,2", "--line-timeout", "20", "set",
                             "--address", "5", "--baud", "3", "--param", "2"},
                            std::chrono::seconds(60) * kTimeScale);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto report = ParseReport(run.out);
  EXPECT_EQ(DeviceText(report, "found"), "1:1:2:0");
  EXPECT_EQ(DeviceText(report, "written"), "1:5:3:2");
  EXPECT_EQ(DeviceText(report, "location"), "1:5:3:2");
  EXPECT_TRUE(report->getValue<bool>("verified"));
  // The sensor answers at its new settings only.
  EXPECT_EQ(Run({"check", "1", "5", "3", "2"}).status, 0);
  EXPECT_EQ(Run({"check", "1", "1", "2", "0"}).status, 1);
}

}  // namespace
}  // namespace testing
}  // namespace tool
