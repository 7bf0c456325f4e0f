// Settings in human terms, and the line time-out a probe needs on the wire.
#include "setlet/device_settings.h"

#include <gtest/gtest.h>

namespace tool::setlet {
namespace {

struct LineCase {
  Service service;
  DeviceSettings settings;
  const char* text;
  int lineTimeoutMs;
};

class SetletDeviceSettingsTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SetletDeviceSettingsTest, TextAndLineTimeout) {
  const LineCase& c = GetParam();
  EXPECT_EQ(Describe(c.service, c.settings), c.text);
  EXPECT_EQ(DefaultLineTimeoutMs(c.service, c.settings), c.lineTimeoutMs);
}

// Fast lines take the 100 ms floor; at 1200 baud the bits on the wire
// count: 10 bytes of 10 bits, 37 CompoWay/F bytes of 11 bits, 16 Modbus
// bytes of 12 bits, each plus 50 ms.
INSTANTIATE_TEST_SUITE_P(
    Lines, SetletDeviceSettingsTest,
    ::testing::Values(
        LineCase{
            Service::kSkylet,
            {1, 3, 2, 2, 0},
            "channel 1, address 3, 9600 baud 8E1 (baud setting 2, param 2)",
            100},
        LineCase{Service::kSkylet,
                 {2, 247, 0, 0, 0},
                 "channel 2, address 247, 1200 baud 8N1 (baud setting 0, "
                 "param 0)",
                 134},
        LineCase{Service::kWattlet,
                 {2, 1, 3, 3, kCompoway},
                 "channel 2, CompoWay/F node 1, 9600 baud 7E2 (baud code 3, "
                 "param 3)",
                 100},
        LineCase{Service::kWattlet,
                 {3, 0, 0, 3, kCompoway},
                 "channel 3, CompoWay/F node 0, 1200 baud 7E2 (baud code 0, "
                 "param 3)",
                 390},
        LineCase{Service::kWattlet,
                 {1, 9, 0, 11, kModbus},
                 "channel 1, Modbus address 9, 1200 baud 8O2 (baud code 0, "
                 "param 11)",
                 210}));

}  // namespace
}  // namespace tool::setlet
