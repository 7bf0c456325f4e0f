// The order in which a find asks the service's scan for blocks of
// addresses: the scan's own rounds, per channel.
#include "setlet/scan_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tool::setlet {
namespace {

struct PlanCase {
  const char* name;
  Service service;
  FindOptions options;
  std::size_t index;
  // protocol, baud, param of the request at `index`, and its addresses.
  DeviceSettings line;
  const char* addresses;
  std::size_t total;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class SetletScanPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SetletScanPlanTest, RequestAtIndex) {
  const PlanCase& c = GetParam();
  const std::vector<ScanRequest> plan =
      ScanPlan::ForChannel(c.service, c.options, 2);
  ASSERT_EQ(plan.size(), c.total);
  const ScanRequest& request = plan.at(c.index);
  EXPECT_EQ(request.line.channel, 2);
  EXPECT_EQ(request.line.protocol, c.line.protocol);
  EXPECT_EQ(request.line.baud, c.line.baud);
  EXPECT_EQ(request.line.param, c.line.param);
  EXPECT_EQ(ListText(request.addresses), c.addresses);
}

// Skylet's defaults: 20 line settings, 25 blocks of 1-247 each. Wattlet's
// CompoWay/F: 72 line settings, its first round 1-10 and node 0, then nine
// more rounds; Modbus: 72 more with 25 blocks.
const PlanCase kPlanCases[] = {
    {"SkyletFirst", Service::kSkylet, {}, 0, {0, 0, 2, 0, 1}, "1-10", 500},
    {"SkyletFirstRoundLast",
     Service::kSkylet,
     {},
     19,
     {0, 0, 0, 1, 1},
     "1-10",
     500},
    {"SkyletSecondRound",
     Service::kSkylet,
     {},
     20,
     {0, 0, 2, 0, 1},
     "11-20",
     500},
    {"SkyletLast", Service::kSkylet, {}, 499, {0, 0, 0, 1, 1}, "241-247", 500},
    {"Km50NodeZeroAfterTen",
     Service::kWattlet,
     {},
     1,
     {0, 0, 3, 3, 0},
     "0",
     72 * 11 + 72 * 25},
    {"Km50ModbusFirstRound",
     Service::kWattlet,
     {},
     144,
     {0, 0, 3, 3, 1},
     "1-10",
     72 * 11 + 72 * 25},
    {"Km50SecondRound",
     Service::kWattlet,
     {},
     216,
     {0, 0, 3, 3, 0},
     "11-20",
     72 * 11 + 72 * 25},
    {"GivenAddressesKeepOrder",
     Service::kSkylet,
     {{}, {12, 3, 1}, {4}, {1}, {}, 0, false},
     1,
     {0, 0, 4, 1, 1},
     "12",
     2},
    {"ModbusCannotCarryNodeZero",
     Service::kWattlet,
     {{}, {0, 5, 100}, {3}, {4}, {1}, 0, false},
     1,
     {0, 0, 3, 4, 1},
     "100",
     2},
    {"CompowayCannotCarry100",
     Service::kWattlet,
     {{}, {0, 5, 100}, {3}, {4}, {0}, 0, false},
     0,
     {0, 0, 3, 4, 0},
     "0,5",
     1},
};

INSTANTIATE_TEST_SUITE_P(Plans, SetletScanPlanTest,
                         ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return info.param.name; });

TEST(SetletScanPlanTest, GivenLineTimeoutOverridesTheWireTime) {
  FindOptions options;
  options.bauds = {0};
  options.params = {0};
  EXPECT_EQ(ScanPlan::ForChannel(Service::kSkylet, options, 1)[0].lineTimeoutMs,
            134);
  options.lineTimeoutMs = 30;
  EXPECT_EQ(ScanPlan::ForChannel(Service::kSkylet, options, 1)[0].lineTimeoutMs,
            30);
}

}  // namespace
}  // namespace tool::setlet
