// setlet's set when the update is cut off after one of its frames, the
// reply lost (the device took the frame) or the frame never delivered: it
// finds the device and reports where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process/setlet_test.h"

namespace tool {
namespace testing {
namespace {

struct CutOffCase {
  const char* name;
  const Deliverable* service;
  const char* device;
  // The stand-in's fault on the device's channel 1.
  const char* fault;
  const char* at;
  // Exit 0 at the new settings, 5 elsewhere.
  int status;
  // "channel:address:baud:param" where setlet reports the device.
  const char* location;
};

void PrintTo(const CutOffCase& c, std::ostream* out) { *out << c.name; }

class SetletCutOffTest : public SetletTest,
                         public ::testing::WithParamInterface<CutOffCase> {
 protected:
  SetletCutOffTest() : SetletTest(*GetParam().service) {}
};

TEST_P(SetletCutOffTest, FindsTheDeviceAndSaysWhereItIs) {
  const CutOffCase& c = GetParam();
  std::vector<std::string> options = kShortSilence;
  options.insert(options.end(), {"--fault", c.fault});
  Start({c.device}, options);
  // The new address only: the baud and param change too in Skylet's rows.
  std::vector<std::string> arguments = {"set", "--json", "--at", c.at,
                                        "--address", "7"};
  if (GetParam().service == &kSkylet) {
    arguments.insert(arguments.end(), {"--baud", "3", "--param", "2"});
  }
  const SetletRun run = Run(arguments);
  const std::vector<std::string> records = standIn_->RecordLines();
  ASSERT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const std::string& line) {
                            return line.rfind("fault ch=1", 0) == 0;
                          }))
      << "the update was not cut off";
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  const auto report = ParseReport(run.out);
  EXPECT_EQ(DeviceText(report, "location"), c.location) << run.out;
  EXPECT_EQ(report->getValue<bool>("verified"), c.status == 0);
  // Once the fault has passed, the device answers where setlet said.
  const std::string at = c.location;
  std::vector<std::string> check = {"check"};
  for (std::size_t from = 0, to; from <= at.size(); from = to + 1) {
    to = std::min(at.find(':', from), at.size());
    check.push_back(at.substr(from, to - from));
  }
  if (GetParam().service == &kWattlet) {
    const std::string given = c.at;
    check.push_back(given.substr(given.rfind(':') + 1));  // the protocol
  }
  EXPECT_EQ(Run(check).status, 0);
}

// N in skip=N counts the check before the update. The weather sensor takes
// its new values only at the restart; the KM50 at its sixth, applying frame.
const CutOffCase kCutOffCases[] = {
    {"SkyletBaudLost", &kSkylet, "1:weather:3:2:0",
     "1:status:1:skip=1:count=1", "1:3:2:0", 5, "1:3:2:0"},
    {"SkyletBaudUnsent", &kSkylet, "1:weather:3:2:0",
     "1:close-silent:skip=1:count=1", "1:3:2:0", 5, "1:3:2:0"},
    {"SkyletAddressLost", &kSkylet, "1:weather:3:2:0",
     "1:status:1:skip=2:count=1", "1:3:2:0", 5, "1:3:2:0"},
    {"SkyletAddressUnsent", &kSkylet, "1:weather:3:2:0",
     "1:close-silent:skip=2:count=1", "1:3:2:0", 5, "1:3:2:0"},
    {"SkyletRestartLost", &kSkylet, "1:weather:3:2:0",
     "1:status:1:skip=3:count=1", "1:3:2:0", 0, "1:7:3:2"},
    {"SkyletRestartUnsent", &kSkylet, "1:weather:3:2:0",
     "1:close-silent:skip=3:count=1", "1:3:2:0", 5, "1:3:2:0"},
    // Still rebooting, the sensor misses both checks: the search finds it.
    {"SkyletRestartLostDeaf", &kSkylet, "1:weather:3:2:0:2",
     "1:status:1:skip=3:count=1", "1:3:2:0", 0, "1:7:3:2"},
    {"CompowaySettingModeLost", &kWattlet, "1:km50:compoway:1:3:4",
     "1:status:1:skip=1:count=1", "1:1:3:4:compoway", 5, "1:1:3:4"},
    {"ModbusSettingModeUnsent", &kWattlet, "1:km50:modbus:1:3:4",
     "1:close-silent:skip=1:count=1", "1:1:3:4:modbus", 5, "1:1:3:4"},
    {"ModbusMarkerLost", &kWattlet, "1:km50:modbus:1:3:4",
     "1:status:1:skip=2:count=1", "1:1:3:4:modbus", 5, "1:1:3:4"},
    {"CompowayMarkerUnsent", &kWattlet, "1:km50:compoway:1:3:4",
     "1:close-silent:skip=2:count=1", "1:1:3:4:compoway", 5, "1:1:3:4"},
    {"CompowayAddressLost", &kWattlet, "1:km50:compoway:1:3:4",
     "1:status:1:skip=3:count=1", "1:1:3:4:compoway", 5, "1:1:3:4"},
    {"ModbusAddressUnsent", &kWattlet, "1:km50:modbus:1:3:4",
     "1:close-silent:skip=3:count=1", "1:1:3:4:modbus", 5, "1:1:3:4"},
    {"ModbusBaudLost", &kWattlet, "1:km50:modbus:1:3:4",
     "1:status:1:skip=4:count=1", "1:1:3:4:modbus", 5, "1:1:3:4"},
    {"CompowayBaudUnsent", &kWattlet, "1:km50:compoway:1:3:4",
     "1:close-silent:skip=4:count=1", "1:1:3:4:compoway", 5, "1:1:3:4"},
    {"CompowayParityLost", &kWattlet, "1:km50:compoway:1:3:4",
     "1:status:1:skip=5:count=1", "1:1:3:4:compoway", 5, "1:1:3:4"},
    {"ModbusParityUnsent", &kWattlet, "1:km50:modbus:1:3:4",
     "1:close-silent:skip=5:count=1", "1:1:3:4:modbus", 5, "1:1:3:4"},
    {"ModbusApplyLost", &kWattlet, "1:km50:modbus:1:3:4",
     "1:status:1:skip=6:count=1", "1:1:3:4:modbus", 0, "1:7:3:4"},
    {"CompowayApplyUnsent", &kWattlet, "1:km50:compoway:1:3:4",
     "1:close-silent:skip=6:count=1", "1:1:3:4:compoway", 5, "1:1:3:4"},
};

INSTANTIATE_TEST_SUITE_P(CutOffs, SetletCutOffTest,
                         ::testing::ValuesIn(kCutOffCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace testing
}  // namespace tool
