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

// The device on channel 1, and setlet's --at for it.
struct Device {
  const Deliverable* service;
  const char* standIn;
  const char* at;
};

const Device kSensor = {&kSkylet, "1:weather:3:2:0", "1:3:2:0"};
// Still rebooting after its restart, the sensor misses both checks.
const Device kDeafSensor = {&kSkylet, "1:weather:3:2:0:2", "1:3:2:0"};
const Device kCompoway = {&kWattlet, "1:km50:compoway:1:3:4",
                          "1:1:3:4:compoway"};
const Device kModbus = {&kWattlet, "1:km50:modbus:1:3:4", "1:1:3:4:modbus"};

struct CutOffCase {
  const char* name;
  const Device* device;
  // status:1 loses the reply of a frame the device took; close-silent never
  // delivers the frame.
  const char* mode;
  // The frame cut off: the check before the update is 0.
  int frame;
  // Exit 0 at the new settings, 5 elsewhere.
  int status;
  // "channel:address:baud:param" where setlet reports the device.
  const char* location;
};

void PrintTo(const CutOffCase& c, std::ostream* out) { *out << c.name; }

class SetletCutOffTest : public SetletTest,
                         public ::testing::WithParamInterface<CutOffCase> {
 protected:
  SetletCutOffTest() : SetletTest(*GetParam().device->service) {}
};

TEST_P(SetletCutOffTest, FindsTheDeviceAndSaysWhereItIs) {
  const CutOffCase& c = GetParam();
  const bool skylet = c.device->service == &kSkylet;
  std::vector<std::string> options = kShortSilence;
  options.insert(options.end(),
                 {"--fault", std::string("1:") + c.mode + ":skip=" +
                                 std::to_string(c.frame) + ":count=1"});
  Start({c.device->standIn}, options);
  std::vector<std::string> arguments = {"set",        "--json",    "--at",
                                        c.device->at, "--address", "7"};
  if (skylet)
    arguments.insert(arguments.end(), {"--baud", "3", "--param", "2"});
  const SetletRun run = Run(arguments);
  const std::vector<std::string> records = standIn_->RecordLines();
  ASSERT_TRUE(std::any_of(
      records.begin(), records.end(),
      [](const std::string& line) { return line.rfind("fault ch=1", 0) == 0; }))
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
  if (!skylet) {
    const std::string given = c.device->at;
    check.push_back(given.substr(given.rfind(':') + 1));  // the protocol
  }
  EXPECT_EQ(Run(check).status, 0);
}

// The weather sensor takes its new values only at the restart (frame 3);
// the KM50 at its apply command (frame 6).
const CutOffCase kCutOffCases[] = {
    {"SkyletBaudLost", &kSensor, "status:1", 1, 5, "1:3:2:0"},
    {"SkyletBaudUnsent", &kSensor, "close-silent", 1, 5, "1:3:2:0"},
    {"SkyletAddressLost", &kSensor, "status:1", 2, 5, "1:3:2:0"},
    {"SkyletAddressUnsent", &kSensor, "close-silent", 2, 5, "1:3:2:0"},
    {"SkyletRestartLost", &kSensor, "status:1", 3, 0, "1:7:3:2"},
    {"SkyletRestartUnsent", &kSensor, "close-silent", 3, 5, "1:3:2:0"},
    {"SkyletRestartLostDeaf", &kDeafSensor, "status:1", 3, 0, "1:7:3:2"},
    {"CompowaySettingModeLost", &kCompoway, "status:1", 1, 5, "1:1:3:4"},
    {"ModbusSettingModeUnsent", &kModbus, "close-silent", 1, 5, "1:1:3:4"},
    {"ModbusMarkerLost", &kModbus, "status:1", 2, 5, "1:1:3:4"},
    {"CompowayMarkerUnsent", &kCompoway, "close-silent", 2, 5, "1:1:3:4"},
    {"CompowayAddressLost", &kCompoway, "status:1", 3, 5, "1:1:3:4"},
    {"ModbusAddressUnsent", &kModbus, "close-silent", 3, 5, "1:1:3:4"},
    {"ModbusBaudLost", &kModbus, "status:1", 4, 5, "1:1:3:4"},
    {"CompowayBaudUnsent", &kCompoway, "close-silent", 4, 5, "1:1:3:4"},
    {"CompowayParityLost", &kCompoway, "status:1", 5, 5, "1:1:3:4"},
    {"ModbusParityUnsent", &kModbus, "close-silent", 5, 5, "1:1:3:4"},
    {"ModbusApplyLost", &kModbus, "status:1", 6, 0, "1:7:3:4"},
    {"CompowayApplyUnsent", &kCompoway, "close-silent", 6, 5, "1:1:3:4"},
};

INSTANTIATE_TEST_SUITE_P(CutOffs, SetletCutOffTest,
                         ::testing::ValuesIn(kCutOffCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace testing
}  // namespace tool
