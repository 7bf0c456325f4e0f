// The programs as their Debian packages install them: unpacked from the
// packages into a scratch root, each starts from its installed path. The
// services answer a device command through the RS-485 stand-in; Buslet,
// from its example settings file, answers a command record for an adapter
// that is not plugged in. Each stops in order on SIGTERM with status 0.
#include <Poco/File.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "process/buslet_process.h"
#include "process/device_command_test.h"
#include "rs485/rs485_access_record.h"
#include "rs485/rs485_reply_record.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

struct InstalledCase {
  const Deliverable* deliverable;
  const char* device;
  std::string check;  // the check that finds `device`
};

void PrintTo(const InstalledCase& installed, std::ostream* out) {
  *out << installed.deliverable->name;
}

class InstalledServiceTest
    : public DeviceCommandTest,
      public ::testing::WithParamInterface<InstalledCase> {
 protected:
  InstalledServiceTest() : DeviceCommandTest(*GetParam().deliverable) {}
};

TEST_P(InstalledServiceTest, StartsAnswersACheckAndStopsOnSigterm) {
  const InstalledCase& installed = GetParam();
  const std::string log = Start({installed.device});
  EXPECT_EQ(Post(installed.check), SuccessReply());
  StopInOrder(SIGTERM);
  EXPECT_THAT(LogMessages(log),
              Contains(std::string("INFO ToolManager ") +
                       installed.deliverable->name + " Stop"));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, InstalledServiceTest,
    ::testing::Values(InstalledCase{&kSkylet, "1:weather:1:2:0",
                                    CheckRequest("1", "2", "1", "0")},
                      InstalledCase{&kWattlet, "2:km50:compoway:1:3:4",
                                    CommandRequest("CheckConnectionForKM50",
                                                   RequestItems({"2", "0", "3",
                                                                 "1", "4"}))}),
    [](const ::testing::TestParamInfo<InstalledCase>& info) {
      return std::string(info.param.deliverable->name);
    });

bool SocketExists() { return Poco::File(kComSocketPath).exists(); }

class InstalledBusletTest : public ServiceTest {};

TEST_F(InstalledBusletTest, AnswersAMissingPortAndStopsOnSigterm) {
  // The installed example, with channel 1 set (the last value of a key
  // counts) to an adapter that is not plugged in.
  std::string settings = ReadFile(BUSLET_EXAMPLE_SETTINGS);
  const std::size_t end = settings.rfind("</BusletSetting>");
  ASSERT_NE(end, std::string::npos) << BUSLET_EXAMPLE_SETTINGS;
  const std::string device = "/dev/ttyUSB-not-plugged-in";
  settings.insert(end, "<Channel1Device>" + device + "</Channel1Device>\n");
  const std::string settingsPath = "/tmp/BusletSetting.xml";
  WriteFile(settingsPath, settings);

  process_.emplace(busletExecutable, "Buslet", "/tmp",
                   std::vector<std::string>{"--settings", settingsPath});
  ASSERT_TRUE(process_->Start());
  ASSERT_TRUE(WaitUntil(SocketExists, kStartTimeout)) << process_->Stderr();

  Rs485AccessRecord command;
  command.kind = Rs485AccessRecord::Kind::kCommand;
  command.portIndex = 0;
  command.channelNo = 1;
  command.baudCode = 3;
  command.params.format = 0x03;
  command.params.timeoutMs = 100;
  command.frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0a};
  command.frameLength = static_cast<std::uint16_t>(command.frame.size());
  const std::optional<Rs485ReplyRecord> reply =
      ExchangeRecord(command.Encode());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, reply_status::kPortMissing);

  StopInOrder(SIGTERM);
  EXPECT_FALSE(SocketExists());
  // The status came from opening the configured device.
  EXPECT_THAT(BusletProcess::LogText(),
              HasSubstr("port " + device + " not usable"));
}

}  // namespace
}  // namespace testing
}  // namespace tool
