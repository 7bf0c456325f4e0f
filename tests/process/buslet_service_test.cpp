// Both services through Buslet: HTTP requests to the real service, whose
// records the real Buslet carries on a pseudo-terminal to a simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process/buslet_process.h"
#include "process/device_command_test.h"
#include "process/http_exchange.h"
#include "process/request_text.h"
#include "rs485_stand_in/km50_device.h"
#include "rs485_stand_in/weather_sensor_device.h"
#include "support/pty_device.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

using ::testing::HasSubstr;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char byte[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

class BusletServiceTest : public ServiceTest {
 protected:
  // Buslet with `channelNo`'s line on the device's pty (through a link, as
  // a /dev/serial/by-id name would be), then `deliverable` logging every
  // level unbuffered.
  void Start(const Deliverable& deliverable, int channelNo) {
    device_->LinkAt(kLink);
    StartBuslet(channelNo);
    WriteFile(ServiceSandbox::SettingsFilePath(),
              SettingsXml({{"LogLevel", "0"}, {"EnableLogBufferedIO", "0"}}));
    StartAndAwait(deliverable, kSdcardHome);
  }

  void StartBuslet(int channelNo) {
    buslet_.emplace(
        "buslet",
        SettingPairs{
            {"Channel" + std::to_string(channelNo) + "Device", kLink}});
    ASSERT_TRUE(buslet_->Start()) << buslet_->Process().Stderr();
  }

  static std::string Post(const std::string& request) {
    return HttpExchange(PostRequest(request), std::chrono::seconds(5)).body;
  }

  std::vector<std::string> Requests() const {
    std::vector<std::string> requests;
    for (const auto& request : device_->Requests()) {
      requests.push_back(Hex(request));
    }
    return requests;
  }

  static constexpr char kLink[] = "/tmp/ttyRS485";
  std::unique_ptr<PtyDevice> device_;
  std::optional<BusletProcess> buslet_;
};

TEST_F(BusletServiceTest, SkyletMovesASensorAndFindsItAfterBusletRestarts) {
  // At address 10, baud-rate setting 2 (9600) and parameter setting 0; the
  // pty's own speed and parity must be what the sensor wants, or it stays
  // silent.
  device_ = std::make_unique<PtyDevice>(
      std::make_unique<stand_in::WeatherSensorDevice>(10, 2, 0, 0));
  Start(kSkylet, 1);
  EXPECT_EQ(Post(CheckRequest("1", "2", "10", "0")), SuccessReply());
  EXPECT_EQ(Post(UpdateRequest("4", "247", "3")), SuccessReply());
  // The sensor takes the restart frame and its new settings but its answer
  // is lost: the restart fails at once, without its pause.
  PtyDevice::Behaviour deaf;
  deaf.silent = true;
  device_->SetBehaviour(deaf);
  EXPECT_EQ(Post(RestartRequest()), FailureReply());
  device_->SetBehaviour({});

  ASSERT_EQ(buslet_->Stop(SIGTERM), 0);
  StartBuslet(1);
  EXPECT_EQ(Post(CheckRequest("1", "4", "247", "3")), SuccessReply());
  EXPECT_EQ(Post(CheckRequest("1", "2", "10", "0")), FailureReply());

  EXPECT_THAT(Requests(),
              ::testing::ElementsAre(
                  "0a4605a3a1", WithCrc("0a46060403"), WithCrc("0a4604f7"),
                  WithCrc("0a0800010000"), WithCrc("f74605"), "0a4605a3a1"));
  const std::string log = BusletProcess::LogText();
  EXPECT_THAT(log, HasSubstr("ch:1 port /tmp/ttyRS485 opened"));
  EXPECT_THAT(log, HasSubstr("ch:1 send:0A 46 05 A3 A1"));
  EXPECT_THAT(log, HasSubstr("reply status:1"));
  StopInOrder();
}

// CompoWay/F's 7 data bits cannot be held by a pty: the KM50 is told the
// line the services ask for. Its replies end at their BCC.
TEST_F(BusletServiceTest, WattletSetsUpACompowayKm50) {
  device_ = std::make_unique<PtyDevice>(std::make_unique<stand_in::Km50Device>(
      stand_in::Km50Protocol::kCompoWay, 5, 3, 4));
  stand_in::LineSettings line;
  line.baudCode = 3;
  line.params.format = 0x32;
  device_->SetLineSettings(line);
  Start(kWattlet, 2);
  const auto check = [](const std::string& address) {
    return CommandRequest("CheckConnectionForKM50",
                          RequestItems({"2", "0", "3", address, "4"}));
  };
  EXPECT_EQ(Post(check("5")), SuccessReply());
  EXPECT_EQ(Post(CommandRequest("UpdateSettingsForKM50",
                                RequestItems({"3", "10", "4"}))),
            SuccessReply());
  EXPECT_EQ(Post(check("10")), SuccessReply());
  EXPECT_EQ(Requests().size(), 8u);
  StopInOrder();
}

}  // namespace
}  // namespace testing
}  // namespace tool
