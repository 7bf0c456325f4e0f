// Both services through Buslet to devices behind Ethernet converters not
// written here, each in front of the device's pseudo-terminal: socat's TCP
// listener as a transparent converter, Debian's ser2net as an RFC 2217
// server, which sets each record's line settings on the pty.
#include <Poco/File.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process/buslet_process.h"
#include "process/device_command_test.h"
#include "process/http_exchange.h"
#include "process/request_text.h"
#include "process/service_test.h"
#include "rs485_stand_in/km50_device.h"
#include "rs485_stand_in/weather_sensor_device.h"
#include "support/pty_device.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

using ::testing::HasSubstr;

constexpr char kSocat[] = "/usr/bin/socat";
constexpr char kSer2net[] = "/usr/sbin/ser2net";
constexpr char kIp[] = "/bin/ip";
constexpr char kLink[] = "/tmp/ttyConverter";
constexpr char kConfig[] = "/tmp/ser2net.yaml";
constexpr int kPort = 4002;
constexpr bool kRfc2217 = true;

// Whether a TCP socket of this network namespace listens on `port`.
bool Listening(int port) {
  char local[16];
  std::snprintf(local, sizeof local, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file(table);
    for (std::string line; std::getline(file, line);) {
      // local_address, rem_address, st: LISTEN is 0A.
      if (line.find(std::string(local) + " ") != std::string::npos &&
          line.find(" 0A ") != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

class ConverterTest : public ServiceTest {
 protected:
  static void SetUpTestSuite() {
    socat_ = ServiceProcess::OpenExecutable(kSocat);
    ser2net_ = ServiceProcess::OpenExecutable(kSer2net);
    ip_ = ServiceProcess::OpenExecutable(kIp);
  }
  static void TearDownTestSuite() {
    for (int* fd : {&socat_, &ser2net_, &ip_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  void SetUp() override {
#if defined(TOOL_TEST_EMULATED)
    GTEST_SKIP() << "runs natively only: socat and ser2net are the host's";
#endif
    if (socat_ < 0 || ser2net_ < 0 || ip_ < 0) {
      GTEST_SKIP() << "needs " << kSocat << ", " << kSer2net << " and " << kIp
                   << " (scripts/install-deps.sh)";
    }
    // ser2net resolves its accepter with AI_ADDRCONFIG, which finds no
    // address in a namespace that has only the loopback: a veth pair
    // gives it one (once per namespace).
    if (Poco::File("/sys/class/net/s2n0").exists()) return;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"link", "add", "s2n0", "type", "veth",
                                   "peer", "name", "s2n1"},
          std::vector<std::string>{"addr", "add", "10.99.0.1/24", "dev",
                                   "s2n0"},
          std::vector<std::string>{"link", "set", "s2n0", "up"},
          std::vector<std::string>{"link", "set", "s2n1", "up"}}) {
      ServiceProcess ip(ip_, "ip", "/tmp", arguments);
      ASSERT_TRUE(ip.Start());
      ASSERT_EQ(ip.WaitForExit(kStartTimeout), 0) << ip.Stderr();
    }
  }

  // The device's pty behind ser2net (`rfc2217`) or behind socat set to
  // 9600 8N1, Buslet's channel `channelNo` on it, then `deliverable`.
  void Start(const Deliverable& deliverable, int channelNo, bool rfc2217,
             std::unique_ptr<stand_in::SimulatedDevice> device) {
    device_ = std::make_unique<PtyDevice>(std::move(device));
    device_->LinkAt(kLink);
    const std::string port = std::to_string(kPort);
    const std::string channel = "Channel" + std::to_string(channelNo);
    SettingPairs settings;
    if (rfc2217) {
      WriteFile(kConfig,
                "connection: &device\n"
                "  accepter: telnet(rfc2217),tcp," +
                    port + "\n" + "  connector: serialdev," + kLink +
                    ",9600n81,local\n");
      converter_.emplace(ser2net_, "ser2net", "/tmp",
                         std::vector<std::string>{"-n", "-u", "-c", kConfig});
      settings = {{channel + "Device", "rfc2217://127.0.0.1:" + port}};
    } else {
      // socat sets the pty to nothing: the device is told the line.
      stand_in::LineSettings line;
      line.baudCode = 3;
      line.params.format = 0x03;
      device_->SetLineSettings(line);
      converter_.emplace(
          socat_, "socat", "/tmp",
          std::vector<std::string>{
              "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr,fork",
              std::string("FILE:") + kLink + ",raw,echo=0"});
      settings = {{channel + "Device", "tcp://127.0.0.1:" + port},
                  {channel + "Line", "9600 8N1"}};
    }
    ASSERT_TRUE(converter_->Start());
    ASSERT_TRUE(WaitUntil([] { return Listening(kPort); }, kStartTimeout))
        << converter_->Stderr();
    buslet_.emplace("buslet", settings);
    ASSERT_TRUE(buslet_->Start()) << buslet_->Process().Stderr();
    WriteFile(ServiceSandbox::SettingsFilePath(),
              SettingsXml({{"LogLevel", "0"}, {"EnableLogBufferedIO", "0"}}));
    StartAndAwait(deliverable, kSdcardHome);
  }

  static std::string Post(const std::string& request) {
    return HttpExchange(PostRequest(request), std::chrono::seconds(5)).body;
  }

  static int socat_;
  static int ser2net_;
  static int ip_;
  std::unique_ptr<PtyDevice> device_;
  std::optional<ServiceProcess> converter_;
  std::optional<BusletProcess> buslet_;
};

int ConverterTest::socat_ = -1;
int ConverterTest::ser2net_ = -1;
int ConverterTest::ip_ = -1;

// At address 10, baud-rate setting 2 and parameter setting 0: 9600 baud,
// 8N1, which socat is set to.
TEST_F(ConverterTest, RawCarriesSkyletsFramesAtItsLineOnly) {
  Start(kSkylet, 1, !kRfc2217,
        std::make_unique<stand_in::WeatherSensorDevice>(10, 2, 0, 0));
  EXPECT_EQ(Post(CheckRequest("1", "2", "10", "0")), SuccessReply());
  EXPECT_EQ(Post(UpdateRequest("2", "7", "0")), SuccessReply());
  // 19200 baud: answered at once, the converter untouched.
  EXPECT_EQ(Post(CheckRequest("1", "3", "10", "0")), FailureReply());
  EXPECT_EQ(device_->Requests().size(), 3u);
  const std::string log = BusletProcess::LogText();
  EXPECT_THAT(log, HasSubstr("ch:1 port tcp://127.0.0.1:4002 opened"));
  EXPECT_THAT(log, HasSubstr("ch:1 line cannot take baud:4 format:3"));
  StopInOrder();
}

// A Modbus KM50 at 9600 baud 8N1 (baud code 3, setting 6); 8E1 (setting 8)
// is answered at once.
TEST_F(ConverterTest, RawCarriesWattletsFramesAtItsLineOnly) {
  Start(kWattlet, 2, !kRfc2217,
        std::make_unique<stand_in::Km50Device>(stand_in::Km50Protocol::kModbus,
                                               5, 3, 6));
  const auto check = [](const std::string& param) {
    return CommandRequest("CheckConnectionForKM50",
                          RequestItems({"2", "1", "3", "5", param}));
  };
  EXPECT_EQ(Post(check("6")), SuccessReply());
  EXPECT_EQ(Post(check("8")), FailureReply());
  EXPECT_EQ(device_->Requests().size(), 1u);
  StopInOrder();
}

// The sensor at address 10, 19200 baud 8N1 (settings 3 and 0), takes the
// line only as ser2net sets it on the pty. It moves to 9600 baud 8N2
// (settings 2 and 1) at its restart, whose answer is lost, so that the
// restart fails at once, without its pause.
TEST_F(ConverterTest, Ser2netSkyletMovesASensor) {
  Start(kSkylet, 1, kRfc2217,
        std::make_unique<stand_in::WeatherSensorDevice>(10, 3, 0, 0));
  EXPECT_EQ(Post(CheckRequest("1", "2", "10", "0")), FailureReply());
  EXPECT_EQ(Post(CheckRequest("1", "3", "10", "0")), SuccessReply());
  // Read while Buslet's connection is open: ser2net resets the port when
  // it ends.
  termios line = device_->SlaveTermios();
  EXPECT_EQ(cfgetospeed(&line), B19200);
  EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(Post(UpdateRequest("2", "7", "1")), SuccessReply());
  PtyDevice::Behaviour deaf;
  deaf.silent = true;
  device_->SetBehaviour(deaf);
  EXPECT_EQ(Post(RestartRequest()), FailureReply());
  device_->SetBehaviour({});
  EXPECT_EQ(Post(CheckRequest("1", "2", "7", "1")), SuccessReply());
  line = device_->SlaveTermios();
  EXPECT_EQ(cfgetospeed(&line), B9600);
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  // The check at 9600 baud 8N1 reached the line too.
  EXPECT_EQ(device_->Requests().size(), 6u);
  EXPECT_THAT(BusletProcess::LogText(),
              HasSubstr("ch:1 port rfc2217://127.0.0.1:4002 opened"));
  StopInOrder();
}

// A Modbus KM50 at 4800 baud, 8O1 (baud code 2, setting 10). A pty keeps
// no parity enable, so the KM50 is told its line; the pty shows the speed
// and the odd parity that ser2net set.
TEST_F(ConverterTest, Ser2netWattletChecksAndUpdatesAKm50) {
  Start(kWattlet, 2, kRfc2217,
        std::make_unique<stand_in::Km50Device>(stand_in::Km50Protocol::kModbus,
                                               5, 2, 10));
  stand_in::LineSettings told;
  told.baudCode = 2;
  told.params.format = 0x33;
  device_->SetLineSettings(told);
  const auto check = [](const std::string& address) {
    return CommandRequest("CheckConnectionForKM50",
                          RequestItems({"2", "1", "2", address, "10"}));
  };
  EXPECT_EQ(Post(check("5")), SuccessReply());
  const termios line = device_->SlaveTermios();
  EXPECT_EQ(cfgetospeed(&line), B4800);
  EXPECT_NE(line.c_cflag & PARODD, 0u);
  EXPECT_EQ(Post(CommandRequest("UpdateSettingsForKM50",
                                RequestItems({"2", "6", "10"}))),
            SuccessReply());
  EXPECT_EQ(Post(check("6")), SuccessReply());
  StopInOrder();
}

}  // namespace
}  // namespace testing
}  // namespace tool
