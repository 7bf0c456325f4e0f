// setlet against the real services and the stand-in's simulated devices:
// its exit statuses, find, set and setup for both services and both KM50
// protocols, and its progress line on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process/setlet_test.h"

namespace tool {
namespace testing {
namespace {

// What the test starts before setlet runs.
enum class Setup { kNothing, kStandInOnly, kService };

// One exit-status scenario: what to start before setlet, setlet's arguments, and the status and
// text it must produce.
struct StatusCase {
  const char* name;
  const Deliverable* service;
  Setup setup;
  std::vector<std::string> devices;
  std::vector<std::string> standInOptions;
  std::vector<std::string> arguments;
  // Interrupt setlet once this many command records reached the stand-in;
  // 0 lets it run.
  int interruptAfter;
  int status;
  // In its output or error.
  const char* text;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

// Uses the current parameter's service; GetParam already works in the fixture's constructor.
class SetletStatusTest : public SetletTest,
                         public ::testing::WithParamInterface<StatusCase> {
 protected:
  SetletStatusTest() : SetletTest(*GetParam().service) {}
};

TEST_P(SetletStatusTest, ExitsWithItsStatus) {
  const StatusCase& c = GetParam();
  std::vector<std::string> options = kShortSilence;
  options.insert(options.end(), c.standInOptions.begin(),
                 c.standInOptions.end());
  if (c.setup == Setup::kService) Start(c.devices, options);
  if (c.setup == Setup::kStandInOnly) StartStandIn(c.devices, options);
  SetletRun run;
  // To interrupt it, setlet runs as its own ServiceProcess, which the test can signal while it is
  // still working.
  if (c.interruptAfter > 0) {
    ServiceProcess setlet(setletExecutable, "setlet", "/tmp", c.arguments);
    ASSERT_TRUE(setlet.Start());
    ASSERT_TRUE(WaitUntil(
        [&] {
          // Each poll recounts, over the whole record list, the lines that start with "command".
          int commands = 0;
          for (const std::string& line : standIn_->RecordLines()) {
            if (line.rfind("command", 0) == 0) ++commands;
          }
          return commands >= c.interruptAfter;
        },
        kStartTimeout));
    setlet.Signal(SIGINT);
    // A setlet still running at the timeout gives -1, which no case expects; the destructor of
    // setlet then kills it.
    run.status = setlet.WaitForExit(kStartTimeout).value_or(-1);
    run.out = setlet.Stdout();
    run.err = setlet.Stderr();
  } else {
    run = Run(c.arguments);
  }
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  // The expected text may sit in either stream, so their concatenation is searched.
  EXPECT_NE((run.out + run.err).find(c.text), std::string::npos)
      << run.out << run.err;
}

// The cases cover each status from 0 to 6. The two interrupted cases send SIGINT after 1 and after
// 2 command records.
const StatusCase kStatusCases[] = {
    {"CheckAnswered",
     &kSkylet,
     Setup::kService,
     {"1:weather:3:2:2"},
     {},
     {"check", "1", "3", "2", "2"},
     0,
     0,
     "answered: channel 1, address 3, 9600 baud 8E1 (baud setting 2, param "
     "2)"},
    {"CheckUnanswered",
     &kWattlet,
     Setup::kService,
     {"2:km50:modbus:1:3:4"},
     {},
     {"check", "2", "1", "3", "4"},
     0,
     1,
     "no answer at channel 2, CompoWay/F node 1"},
    {"UnknownOption",
     &kSkylet,
     Setup::kNothing,
     {},
     {},
     {"find", "--fast", "1"},
     0,
     2,
     "unknown option --fast"},
    {"SetWithoutDevice",
     &kWattlet,
     Setup::kService,
     {},
     {},
     {"set", "--address", "2"},
     0,
     2,
     "give --at"},
    {"NoService",
     &kSkylet,
     Setup::kStandInOnly,
     {},
     {},
     {"check", "1", "1", "2", "0"},
     0,
     3,
     "neither Skylet nor Wattlet"},
    {"UpdateRefused",
     &kSkylet,
     Setup::kService,
     {"1:weather:1:2:0"},
     {},
     {"set", "--at", "1:1:2:0", "--address", "248"},
     0,
     4,
     "requestData item 2 is not valid"},
    // The update's first frame never reaches the KM50.
    {"UpdateCutOff",
     &kWattlet,
     Setup::kService,
     {"2:km50:compoway:1:3:4"},
     {"--fault", "2:close-silent:skip=1:count=1"},
     {"set", "--at", "2:1:3:4", "--address", "7"},
     0,
     5,
     "the device is still at channel 2, CompoWay/F node 1"},
    {"InterruptedFind",
     &kSkylet,
     Setup::kService,
     {},
     {},
     {"find", "--channel", "1", "--line-timeout", "20"},
     1,
     6,
     "stopped after"},
    // The update's first frame is answered late: setlet waits for the
    // update's reply before it stops.
    {"InterruptedUpdate",
     &kWattlet,
     Setup::kService,
     {"1:km50:modbus:1:3:4"},
     {"--fault", "1:delay:2000:skip=1:count=1"},
     {"set", "--at", "1:1:3:4:modbus", "--address", "7"},
     2,
     6,
     "stopped: the device is now at channel 1, Modbus address 7"},
};

// Each case's name becomes its test name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Statuses, SetletStatusTest,
                         ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return info.param.name; });

// A find, set or setup against one simulated device, checked through the JSON report's found and
// location entries.
struct FlowCase {
  const char* name;
  const Deliverable* service;
  const char* device;
  std::vector<std::string> arguments;
  // "channel:address:baud:param" in the report, "" for none.
  const char* found;
  // Where the device is left, "" when the run writes nothing.
  const char* location;
};

void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

class SetletFlowTest : public SetletTest,
                       public ::testing::WithParamInterface<FlowCase> {
 protected:
  SetletFlowTest() : SetletTest(*GetParam().service) {}
};

TEST_P(SetletFlowTest, FindsWritesAndVerifies) {
  const FlowCase& c = GetParam();
  Start({c.device}, kShortSilence);
  std::vector<std::string> arguments = c.arguments;
  // Example: {"find", "--baud", ...} becomes {"find", "--json", "--baud", ...}. The flag goes
  // right after the subcommand, so run.out holds the report that ParseReport reads.
  arguments.insert(arguments.begin() + 1, "--json");
  const SetletRun run = Run(arguments);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto report = ParseReport(run.out);
  EXPECT_EQ(report->getValue<int>("exit"), 0);
  EXPECT_EQ(DeviceText(report, "found"), c.found);
  EXPECT_EQ(DeviceText(report, "location"), c.location);
  // A non-empty location means the run wrote settings, so the report must also mark them verified
  // and give the same written location.
  if (*c.location != '\0') {
    EXPECT_TRUE(report->getValue<bool>("verified"));
    EXPECT_EQ(DeviceText(report, "written"), c.location);
  }
}

// The KM50s are found at their second line setting, Skylet's sensor on
// channel 2 at its third; the other channels are empty.
const FlowCase kFlowCases[] = {
    {"SkyletFind",
     &kSkylet,
     "2:weather:3:3:2",
     {"find", "--baud", "2,3", "--param", "0,2", "--line-timeout", "20"},
     "2:3:3:2",
     ""},
    {"CompowayFind",
     &kWattlet,
     "1:km50:compoway:4:5:2",
     {"find", "--protocol", "compoway", "--baud", "5", "--param", "3,2",
      "--line-timeout", "20"},
     "1:4:5:2",
     ""},
    {"CompowaySet",
     &kWattlet,
     "2:km50:compoway:1:3:4",
     {"set", "--at", "2:1:3:4:compoway", "--address", "10", "--baud", "5",
      "--param", "2"},
     "2:1:3:4",
     "2:10:5:2"},
    {"CompowaySetup",
     &kWattlet,
     "3:km50:compoway:1:3:4",
     {"setup", "--protocol", "compoway", "--baud", "3", "--param", "3,4",
      "--line-timeout", "20", "set", "--address", "0"},
     "3:1:3:4",
     "3:0:3:4"},
    {"ModbusFind",
     &kWattlet,
     "3:km50:modbus:9:4:6",
     {"find", "--protocol", "modbus", "--baud", "4", "--param", "3,6",
      "--line-timeout", "20"},
     "3:9:4:6",
     ""},
    {"ModbusSet",
     &kWattlet,
     "1:km50:modbus:1:3:6",
     {"set", "--at", "1:1:3:6:modbus", "--address", "200", "--param", "8"},
     "1:1:3:6",
     "1:200:3:8"},
    {"ModbusSetup",
     &kWattlet,
     "2:km50:modbus:1:3:4",
     {"setup", "--protocol", "modbus", "--baud", "3", "--param", "3,4",
      "--line-timeout", "20", "set", "--baud", "0"},
     "2:1:3:4",
     "2:1:0:4"},
};

INSTANTIATE_TEST_SUITE_P(Flows, SetletFlowTest, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return info.param.name; });

class SetletKm50Test : public SetletTest {
 protected:
  // Wattlet is the service these KM50 tests start.
  SetletKm50Test() : SetletTest(kWattlet) {}
};

TEST_F(SetletKm50Test, SetTakesTheDeviceOfTheLastCheck) {
  Start({"1:km50:modbus:5:3:4"}, kShortSilence);
  // The set below gives no --at; the test expects it to change the device this check found, and
  // the check must succeed first.
  ASSERT_EQ(Run({"check", "1", "5", "3", "4", "modbus"}).status, 0);
  const SetletRun run = Run({"set", "--address", "6"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("verified: channel 1, Modbus address 6"),
            std::string::npos)
      << run.out;
}

// Channel 3's KM50 lies in the second round, after channel 1's was found.
TEST_F(SetletKm50Test, FindAllGoesOnToEveryChannelsDevice) {
  Start({"1:km50:compoway:2:3:4", "3:km50:compoway:25:3:4"}, kShortSilence);
  const SetletRun run =
      Run({"find", "--all", "--protocol", "compoway", "--baud", "3", "--param",
           "4", "--line-timeout", "20"});
  EXPECT_EQ(run.status, 0) << run.err;
  // All three lines must appear: each device found, and a connection to channel 1's device.
  EXPECT_NE(run.out.find("found: channel 1, CompoWay/F node 2,"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("found: channel 3, CompoWay/F node 25,"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("connected: channel 1, CompoWay/F node 2,"),
            std::string::npos)
      << run.out;
}

// A find that takes several redraws: two line settings of three blocks.
const std::vector<std::string> kSlowFind = {
    "find",       "--channel",      "1",      "--address", "1-30",
    "--protocol", "compoway",       "--baud", "3",         "--param",
    "0,1",        "--line-timeout", "20"};

// setlet's standard error is the slave side of a pseudo-terminal, so it writes to a terminal while
// the test reads the bytes from the master side.
TEST_F(SetletKm50Test, ProgressLineRedrawsInPlaceOnATerminal) {
  Start({}, kShortSilence);
  int master = -1;
  int slave = -1;
  // openpty fills master and slave with the two ends of a new pseudo-terminal; a nonzero return
  // fails the test.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Bytes as written: no newline translation on the way to the test.
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  // A non-blocking master makes drain stop when nothing is waiting, instead of blocking.
  fcntl(master, F_SETFL, O_NONBLOCK);
  ServiceProcess setlet(setletExecutable, "setlet", "/tmp", kSlowFind);
  // Start duplicates the slave for the child, so the test's own slave stays open and is closed
  // only after the run.
  setlet.SetStderr(slave);
  ASSERT_TRUE(setlet.Start());
  std::string terminal;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) {
      terminal.append(buffer, static_cast<std::size_t>(n));
    }
  };
  std::optional<int> status;
  // Draining between 50 ms waits keeps the pseudo-terminal's buffer from filling, which would
  // block setlet's writes.
  while (!(status = setlet.WaitForExit(std::chrono::milliseconds(50)))) {
    drain();
  }
  // Picks up output written between the last drain and the exit.
  drain();
  close(master);
  close(slave);
  // The find runs with no devices, and the test expects status 1.
  EXPECT_EQ(status, 1) << setlet.Stdout();
  // At least three carriage returns show the line redrawn in place more than once.
  EXPECT_GE(std::count(terminal.begin(), terminal.end(), '\r'), 3) << terminal;
  EXPECT_NE(terminal.find("\r"
                          "channel 1 CompoWay/F 9600 7N1: "),
            std::string::npos)
      << terminal;
  // Cleared before the final message.
  EXPECT_NE(terminal.find("left\033[K\r\033[Ksetlet: no device found"),
            std::string::npos)
      << terminal;
}

TEST_F(SetletKm50Test, NoProgressLineWithoutATerminal) {
  Start({}, kShortSilence);
  // Here stderr goes to a file, and the test expects it to hold no carriage return at all.
  const SetletRun run = Run(kSlowFind);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  // rfind from position 0 returning 0 means err begins with the final message.
  EXPECT_EQ(run.err.rfind("setlet: no device found", 0), 0u) << run.err;
}

}  // namespace
}  // namespace testing
}  // namespace tool
