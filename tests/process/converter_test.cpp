// Skylet through Buslet to a weather sensor behind a transparent Ethernet
// converter: Debian's socat listens on TCP and passes the bytes on to the
// sensor's pseudo-terminal, as a converter does to its RS-485 port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process/buslet_process.h"
#include "process/device_command_test.h"
#include "process/http_exchange.h"
#include "process/request_text.h"
#include "process/service_test.h"
#include "rs485_stand_in/weather_sensor_device.h"
#include "support/pty_device.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

using ::testing::HasSubstr;

constexpr char kSocat[] = "/usr/bin/socat";
constexpr char kLink[] = "/tmp/ttyConverter";
constexpr char kAddress[] = "tcp://127.0.0.1:4001";

class ConverterTest : public ServiceTest {
 protected:
  static void SetUpTestSuite() {
    socat_ = ServiceProcess::OpenExecutable(kSocat);
  }
  static void TearDownTestSuite() {
    if (socat_ >= 0) close(socat_);
    socat_ = -1;
  }

  void SetUp() override {
#if defined(TOOL_TEST_EMULATED)
    GTEST_SKIP() << "runs natively only: socat is the host's";
#endif
    if (socat_ < 0) GTEST_SKIP() << "needs " << kSocat;
    // At address 10, baud-rate setting 2 and parameter setting 0: 9600 baud,
    // 8N1, which the converter is set to.
    device_ = std::make_unique<PtyDevice>(
        std::make_unique<stand_in::WeatherSensorDevice>(10, 2, 0, 0));
    stand_in::LineSettings line;
    line.baudCode = 3;
    line.params.format = 0x03;
    device_->SetLineSettings(line);
    device_->LinkAt(kLink);
    converter_.emplace(
        socat_, "socat", "/tmp",
        std::vector<std::string>{
            "-d", "-d", "TCP-LISTEN:4001,bind=127.0.0.1,reuseaddr,fork",
            std::string("FILE:") + kLink + ",raw,echo=0"});
    ASSERT_TRUE(converter_->Start());
    ASSERT_TRUE(WaitUntil(
        [&] {
          return converter_->Stderr().find("listening on") != std::string::npos;
        },
        kStartTimeout))
        << converter_->Stderr();
    buslet_.emplace("buslet", SettingPairs{{"Channel1Device", kAddress},
                                           {"Channel1Line", "9600 8N1"}});
    ASSERT_TRUE(buslet_->Start()) << buslet_->Process().Stderr();
    WriteFile(ServiceSandbox::SettingsFilePath(),
              SettingsXml({{"LogLevel", "0"}, {"EnableLogBufferedIO", "0"}}));
    StartAndAwait(kSkylet, kSdcardHome);
  }

  static std::string Post(const std::string& request) {
    return HttpExchange(PostRequest(request), std::chrono::seconds(5)).body;
  }

  static int socat_;
  std::unique_ptr<PtyDevice> device_;
  std::optional<ServiceProcess> converter_;
  std::optional<BusletProcess> buslet_;
};

int ConverterTest::socat_ = -1;

TEST_F(ConverterTest, CarriesTheConvertersLineSettingsOnly) {
  EXPECT_EQ(Post(CheckRequest("1", "2", "10", "0")), SuccessReply());
  EXPECT_EQ(Post(UpdateRequest("2", "7", "0")), SuccessReply());
  // 19200 baud: answered at once, the converter untouched.
  EXPECT_EQ(Post(CheckRequest("1", "3", "10", "0")), FailureReply());
  EXPECT_EQ(device_->Requests().size(), 3u);
  const std::string log = BusletProcess::LogText();
  EXPECT_THAT(log, HasSubstr("ch:1 port tcp://127.0.0.1:4001 opened"));
  EXPECT_THAT(log, HasSubstr("ch:1 line cannot take baud:4 format:3"));
  StopInOrder();
}

}  // namespace
}  // namespace testing
}  // namespace tool
