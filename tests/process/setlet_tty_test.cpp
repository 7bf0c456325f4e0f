// setlet --tty: Buslet and Skylet, found beside setlet's executable as in
// an installed set of programs, started for one command and stopped in
// order at its end or after Ctrl-C; and what setlet says when it cannot
// start them or need not.
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/StreamSocket.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "process/buslet_process.h"
#include "process/setlet_test.h"
#include "rs485_stand_in/weather_sensor_device.h"
#include "support/pty_device.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

using ::testing::HasSubstr;

bool PortAnswers() {
  try {
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", 8084));
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

class SetletTtyTest : public SetletTest {
 protected:
  SetletTtyTest() : SetletTest(kSkylet) {}

  // setlet, Buslet and Skylet side by side in the sandbox.
  void SetUp() override {
#if defined(TOOL_TEST_EMULATED)
    // setlet runs from a descriptor here, and qemu-user then gives it no
    // path in /proc/self/exe to find Buslet and Skylet beside it.
    GTEST_SKIP() << "runs natively only: setlet finds its programs through "
                    "/proc/self/exe";
#endif
    SetletTest::SetUp();
    Poco::File("/tmp/bin").createDirectories();
    for (const auto& [name, fd] : {std::pair{"setlet", setletExecutable},
                                   {"Buslet", busletExecutable},
                                   {"Skylet", skyletExecutable}}) {
      Poco::File("/proc/self/fd/" + std::to_string(fd))
          .copyTo(std::string("/tmp/bin/") + name);
    }
    setlet_ = ServiceProcess::OpenExecutable("/tmp/bin/setlet");
    ASSERT_GE(setlet_, 0);
  }
  void TearDown() override { close(setlet_); }

  SetletRun RunCopy(const std::vector<std::string>& arguments) {
    ServiceProcess setlet(setlet_, "setlet", "/tmp", arguments);
    EXPECT_TRUE(setlet.Start());
    const auto status =
        setlet.WaitForExit(std::chrono::seconds(30) * kTimeScale);
    return {status.value_or(-1), setlet.Stdout(), setlet.Stderr()};
  }

  // Each stopped in order, not killed.
  static void ExpectStoppedInOrder() {
    EXPECT_FALSE(Poco::File(kComSocketPath).exists());
    EXPECT_FALSE(PortAnswers());
    EXPECT_THAT(ReadFile(LogPath(kSdcardHome, kSkylet)),
                HasSubstr("Skylet Stop"));
    EXPECT_THAT(BusletProcess::LogText(), HasSubstr("Buslet Stop"));
  }

  PtyDevice device_{
      std::make_unique<stand_in::WeatherSensorDevice>(10, 2, 0, 0)};
  int setlet_ = -1;
};

TEST_F(SetletTtyTest, ChecksASensorThroughBusletAndStopsBoth) {
  const SetletRun run = RunCopy({"check", "--service", "skylet", "--tty",
                                 device_.SlavePath(), "1", "10", "2", "0"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("answered: channel 1, address 10, 9600 baud "
                                 "8N1 (baud setting 2, param 0)"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(device_.Requests().size(), 1u);
  ExpectStoppedInOrder();
}

// Ctrl-C on a terminal goes to setlet's process group only; setlet ends
// its find after the request under way and stops both.
TEST_F(SetletTtyTest, StopsBothAfterCtrlC) {
  PtyDevice::Behaviour silent;
  silent.silent = true;
  device_.SetBehaviour(silent);
  ServiceProcess setlet(
      setlet_, "setlet", "/tmp",
      {"find", "--service", "skylet", "--tty", device_.SlavePath(), "--channel",
       "1", "--baud", "2", "--line-timeout", "20"});
  ASSERT_TRUE(setlet.Start());
  EXPECT_TRUE(
      WaitUntil([&] { return !device_.Requests().empty(); }, kStartTimeout));
  const std::string pid = std::to_string(setlet.Pid());
  std::istringstream children(
      ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
  int count = 0;
  for (pid_t child; children >> child; ++count) {
    EXPECT_EQ(getpgid(child), child);
  }
  EXPECT_EQ(count, 2);
  setlet.Signal(SIGINT);
  EXPECT_EQ(setlet.WaitForExit(kStartTimeout), 6) << setlet.Stderr();
  EXPECT_THAT(setlet.Stderr(), HasSubstr("stopped after"));
  ExpectStoppedInOrder();
}

enum class Setup { kStandInOnly, kService, kReadOnlyMnt };

struct TtyCase {
  const char* name;
  Setup setup;
  int status;
  const char* error;
};

void PrintTo(const TtyCase& c, std::ostream* out) { *out << c.name; }

class SetletTtyStatusTest : public SetletTtyTest,
                            public ::testing::WithParamInterface<TtyCase> {};

TEST_P(SetletTtyStatusTest, SaysWhy) {
  const TtyCase& c = GetParam();
  if (c.setup == Setup::kStandInOnly) StartStandIn({});
  if (c.setup == Setup::kService) Start({"1:weather:10:2:0"});
  if (c.setup == Setup::kReadOnlyMnt) sandbox_.MountReadOnly("/mnt/system");
  const SetletRun run = RunCopy({"check", "--service", "skylet", "--tty",
                                 "/dev/ttyNone", "1", "10", "2", "0"});
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr(c.error));
  // setlet started nothing, or stopped it again.
  EXPECT_EQ(PortAnswers(), c.setup == Setup::kService);
}

const TtyCase kTtyCases[] = {
    {"SocketTaken", Setup::kStandInOnly, 3,
     "Buslet could not start: the socket /mnt/system/orvanecom/orvane.com is "
     "taken by another communication service"},
    {"NoSocketDirectory", Setup::kReadOnlyMnt, 3,
     "Buslet could not start: cannot make the socket's directory"},
    {"ServiceAnswers", Setup::kService, 0,
     "a service answers on port 8084 already: --tty /dev/ttyNone is not "
     "used"},
};

INSTANTIATE_TEST_SUITE_P(Tty, SetletTtyStatusTest,
                         ::testing::ValuesIn(kTtyCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace testing
}  // namespace tool
