// Wattlet's KM50 commands in Modbus RTU through Buslet to a slave served by
// Debian's pymodbus at the far end of a socat pseudo-terminal pair: a Modbus
// implementation not written here answers the check's echo and takes the
// update's register writes.
#include <Poco/File.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "process/buslet_process.h"
#include "process/device_command_test.h"
#include "process/http_exchange.h"
#include "process/request_text.h"
#include "process/service_test.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kSocat[] = "/usr/bin/socat";
// The server's script, copied into the sandbox's /tmp for each test.
constexpr char kScriptCopy[] = "/tmp/modbus_serial_server.py";
// The two ends of the pty pair: Buslet's channel 2, and the server's port.
constexpr char kBusletLine[] = "/tmp/ttyBuslet";
constexpr char kServerLine[] = "/tmp/ttyModbus";
// The server's exit status when pymodbus or pyserial-asyncio is missing.
constexpr int kMissingModules = 3;

// The server's slave address; the KM50's line settings on the pty: baud code
// 3 and setting 6 (8 data bits, 1 stop bit, no parity, which a pty takes).
constexpr char kSlave[] = "5";

std::string Km50Check(const std::string& address) {
  return CommandRequest("CheckConnectionForKM50",
                        RequestItems({"2", "1", "3", address, "6"}));
}

std::string Post(const std::string& request) {
  return HttpExchange(PostRequest(request)).body;
}

class PymodbusTest : public ServiceTest {
 protected:
  // Read while the source tree is still in sight: the sandbox may hide it.
  static void SetUpTestSuite() {
    script_ = ReadFile(MODBUS_SERVER_SCRIPT);
    python_ = ServiceProcess::OpenExecutable(kPython);
    socat_ = ServiceProcess::OpenExecutable(kSocat);
  }
  static void TearDownTestSuite() {
    if (python_ >= 0) close(python_);
    if (socat_ >= 0) close(socat_);
    python_ = socat_ = -1;
  }

  // socat, the server, Buslet on channel 2, then Wattlet.
  void SetUp() override {
#if defined(TOOL_TEST_EMULATED)
    GTEST_SKIP() << "runs natively only";
#endif
    if (python_ < 0 || socat_ < 0) {
      GTEST_SKIP() << "needs " << kPython << " and " << kSocat
                   << " (scripts/install-deps.sh)";
    }
    ASSERT_FALSE(script_.empty()) << "cannot read " << MODBUS_SERVER_SCRIPT;
    WriteFile(kScriptCopy, script_);

    socatProcess_.emplace(
        socat_, "socat", "/tmp",
        std::vector<std::string>{
            std::string("pty,raw,echo=0,link=") + kBusletLine,
            std::string("pty,raw,echo=0,link=") + kServerLine});
    ASSERT_TRUE(socatProcess_->Start());
    ASSERT_TRUE(WaitUntil(
        [] {
          return Poco::File(kBusletLine).exists() &&
                 Poco::File(kServerLine).exists();
        },
        kStartTimeout))
        << socatProcess_->Stderr();

    server_.emplace(
        python_, "modbus_serial_server", "/tmp",
        std::vector<std::string>{kScriptCopy, kServerLine, "--slave", kSlave});
    ASSERT_TRUE(server_->Start());
    std::optional<int> exit;
    ASSERT_TRUE(WaitUntil(
        [&] {
          exit = server_->WaitForExit(std::chrono::milliseconds(0));
          return exit || server_->Stdout().find("ready") != std::string::npos;
        },
        kStartTimeout))
        << server_->Stderr();
    if (exit == kMissingModules) GTEST_SKIP() << server_->Stderr();
    ASSERT_FALSE(exit) << server_->Stderr();

    buslet_.emplace("buslet", SettingPairs{{"Channel2Device", kBusletLine}});
    ASSERT_TRUE(buslet_->Start()) << buslet_->Process().Stderr();
    WriteFile(ServiceSandbox::SettingsFilePath(),
              SettingsXml({{"LogLevel", "0"}, {"EnableLogBufferedIO", "0"}}));
    StartAndAwait(kWattlet, kSdcardHome);
  }

  // The register writes the server has taken, "write f009 0000 000a".
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    for (const std::string& line : SplitLines(server_->Stdout())) {
      if (line.rfind("write ", 0) == 0) writes.push_back(line);
    }
    return writes;
  }

  static std::string script_;
  static int python_;
  static int socat_;
  std::optional<ServiceProcess> socatProcess_;
  std::optional<ServiceProcess> server_;
  std::optional<BusletProcess> buslet_;
};

std::string PymodbusTest::script_;
int PymodbusTest::python_ = -1;
int PymodbusTest::socat_ = -1;

TEST_F(PymodbusTest, CheckFindsTheSlaveAtItsAddressOnly) {
  EXPECT_EQ(Post(Km50Check(kSlave)), SuccessReply());
  // pymodbus leaves a frame for another slave unanswered.
  EXPECT_EQ(Post(Km50Check("6")), FailureReply());
  EXPECT_THAT(Writes(), IsEmpty());
}

// The server takes the writes of the marker, address 10, baud code 5 and
// parity 2 (odd, setting 10) between entering setting mode and the apply.
// It stays at its own address and line: the apply moves only a KM50.
TEST_F(PymodbusTest, UpdateWritesAddressBaudAndParityRegisters) {
  ASSERT_EQ(Post(Km50Check(kSlave)), SuccessReply());
  EXPECT_EQ(Post(CommandRequest("UpdateSettingsForKM50",
                                RequestItems({"5", "10", "10"}))),
            SuccessReply());
  EXPECT_THAT(Writes(),
              ElementsAre("write 0000 0700", "write f012 0000 0001",
                          "write f009 0000 000a", "write f00a 0000 0005",
                          "write f00d 0000 0002", "write 0000 0400"));
}

}  // namespace
}  // namespace testing
}  // namespace tool
