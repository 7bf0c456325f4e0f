// The device-setting operations against a communication service inside the
// test, which answers each command record as the test scripts it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command/weather/check_connection_request_command.h"
#include "command/weather/skylet_profile.h"
#include "main/tool_manager.h"
#include "protocol/protocol_backend.h"
#include "rs485/com_service_test.h"
#include "rs485/fair_mutex.h"
#include "rs485/fake_com_service.h"
#include "rs485/rs485_record_layout.h"

namespace tool {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

// The check kind carried by kModbusRtu. Every DeviceConnectionParams built in this file starts
// with it, so each reply is judged by that kind.
constexpr int kModbus = kModbusRtu.checkKind;

// Command bytes of a probe (address 1, 46 05) and a restart (08 00 01).
const Bytes kProbe = {0x05, 0x00, 0x01, 0x46, 0x05, 0xD2, 0x63};
// Used only where a bad reply must stop the frames before it, so it is never sent.
const Bytes kRestart = {0x08, 0x00, 0x01, 0x08, 0x00,
                        0x01, 0x00, 0x00, 0xB1, 0xCB};

// Channel 1, baud-rate setting 2, address 1, serial parameters 0.
constexpr DeviceConnectionParams kProbeParams = {kModbus, 1, 2, 1, 0};

// A reply record carrying `commandBytes`' frame back, as an echoing device
// would send it.
Bytes Echo(const Bytes& commandBytes) {
  // The reply keeps every command byte after the first two, under status 0. kProbe's seven bytes
  // give a five-byte reply beginning 01 46 05, which the Modbus check accepts as an answer to that
  // probe.
  return testing::FakeComService::ReplyRecord(
      0, Bytes(commandBytes.begin() + 2, commandBytes.end()));
}
// What the service sends when the device stayed silent.
Bytes NoAnswer() { return testing::FakeComService::ReplyRecord(1, {}); }
// A reply from another slave address.
Bytes Stranger() {
  // Status 0, so a frame does arrive, but it starts 02 where the probes for address 1 start 01.
  // The tests rely on the judgement turning it down.
  return testing::FakeComService::ReplyRecord(0, {0x02, 0x46, 0x05, 0, 0});
}

// The check's probes of slave addresses 5, 6 and 7, and the two lists
// that describe them.
struct ProbeFrames {
  // All three frames are stored before any pointer is taken, so datalist[i] and sizelist[i]
  // describe frames[i]. A copy of this struct would still hold pointers into the original's
  // frames.
  ProbeFrames() {
    for (int address : {5, 6, 7}) {
      const auto probe =
          skylet::CheckConnectionRequestCommand::CreateProbe(address);
      frames.emplace_back(probe->GetData(),
                          probe->GetData() + probe->GetSize());
    }
    for (const Bytes& frame : frames) {
      datalist.push_back(frame.data());
      sizelist.push_back(static_cast<int>(frame.size()));
    }
  }
  // One frame per address, in the order 5, 6, 7, matching the address list the probing tests pass.
  std::vector<Bytes> frames;
  // Pointers into frames and, below, their sizes: the two parallel lists ProbeUntilAnswered takes.
  std::vector<const std::uint8_t*> datalist;
  std::vector<int> sizelist;
};

// Each test gets a scripted fake service and a ToolManager pointed at the same socket path, with
// channel controllers created before any operation runs.
class DeviceSettingTest : public testing::ComServiceTest {
 protected:
  DeviceSettingTest()
      : service_(SocketPath()),
        manager_(skylet::kSkyletProfile, 0, SocketPath()) {
    manager_.CreateChannelControllers();
  }
  // Members are destroyed after this body, so the controllers are released while the fake service
  // is still listening.
  ~DeviceSettingTest() override { manager_.ReleaseChannelControllers(); }

  // Builds the pointer and size lists from frames, which stay alive for the call, and always uses
  // slave address 1. With untilSuccess the frames are tried until one is answered well; otherwise
  // they run until the first bad reply.
  bool Connect(const std::vector<Bytes>& frames, bool untilSuccess = false,
               int channel = 1, int baudrate = 2, int param = 0) {
    std::vector<const std::uint8_t*> datalist;
    std::vector<int> sizelist;
    for (const Bytes& frame : frames) {
      datalist.push_back(frame.data());
      sizelist.push_back(static_cast<int>(frame.size()));
    }
    const DeviceConnectionParams params = {kModbus, channel, baudrate, 1,
                                           param};
    return untilSuccess
               ? manager_.DeviceSettingConnectionUntilSuccess(params, datalist,
                                                              sizelist)
               : manager_.DeviceSettingConnection(params, datalist, sizelist);
  }

  // Declared before manager_, so the service is listening before the manager is built, and it
  // outlives the manager.
  testing::FakeComService service_;
  ToolManager manager_;
  // Bound after manager_ is built, by declaration order; it refers to the manager's own
  // device-setting object.
  DeviceSetting& device_ = manager_.GetDeviceSetting();
};

// One well-answered frame yields two records at the service. It leaves channel 1's controller with
// no access data, which the tests take as the closed connection.
TEST_F(DeviceSettingTest, OneFrameAnsweredWellOpensAndClosesAConnection) {
  service_.AnswerCommands({Echo(kProbe)});
  EXPECT_TRUE(Connect({kProbe}));
  EXPECT_THAT(service_.CommandFrames(), ElementsAre(kProbe));
  EXPECT_EQ(service_.Records().size(), 2u);  // port setting, then the frame
  // The logged hex is the whole command, its first two bytes included.
  EXPECT_THAT(LoggedMessages(),
              Contains("ToolManager Send Data [0500014605d263]"));
  EXPECT_THAT(LoggedMessages(),
              Contains("ToolManager ### send data response OK"));
  EXPECT_EQ(manager_.GetChannelControllers().Get(1)->GetAccessData(), nullptr);
}

TEST_F(DeviceSettingTest, FirstBadReplyEndsTheFramesAndStillCloses) {
  // The third answer is scripted but never used: the Stranger reply to the second frame ends the
  // list before kRestart goes out.
  service_.AnswerCommands({Echo(kProbe), Stranger(), Echo(kRestart)});
  EXPECT_FALSE(Connect({kProbe, kProbe, kRestart}));
  EXPECT_THAT(service_.CommandFrames(), ElementsAre(kProbe, kProbe));
  EXPECT_THAT(LoggedMessages(),
              Contains("ToolManager ### send data response error"));
  EXPECT_EQ(manager_.GetChannelControllers().Get(1)->GetAccessData(), nullptr);

  // A missing reply ends it the same way.
  service_.AnswerCommands({NoAnswer(), Echo(kProbe)});
  EXPECT_FALSE(Connect({kProbe, kProbe}));
  // CommandFrames counts across both calls: two from the first and one here. The silent reply to
  // the first frame ends this call and leaves Echo(kProbe) unused.
  EXPECT_EQ(service_.CommandFrames().size(), 3u);
  EXPECT_THAT(LoggedMessages(), Contains("ToolManager ### received data null"));
}

TEST_F(DeviceSettingTest, UntilSuccessStopsAtTheFirstGoodReply) {
  service_.AnswerCommands({NoAnswer(), Echo(kProbe), Echo(kProbe)});
  // The NoAnswer to the first frame is passed over, and the echo of the second ends the call, so
  // the third frame is never sent.
  EXPECT_TRUE(Connect({kProbe, kProbe, kProbe}, true));
  EXPECT_EQ(service_.CommandFrames().size(), 2u);
  EXPECT_THAT(LoggedMessages(), Contains("ToolManager ### received data null"));
}

TEST_F(DeviceSettingTest, UntilSuccessSendsEveryFrameWhenNoneIsAnswered) {
  service_.AnswerCommands({Stranger(), NoAnswer(), Stranger()});
  // With no good reply among the three, all three frames go out and the call fails.
  EXPECT_FALSE(Connect({kProbe, kProbe, kProbe}, true));
  EXPECT_EQ(service_.CommandFrames().size(), 3u);
}

TEST_F(DeviceSettingTest, ProbesEachAddressOverOneConnectionUntilOneAnswers) {
  const ProbeFrames probes;
  const std::vector<Bytes>& frames = probes.frames;
  const std::vector<const std::uint8_t*>& datalist = probes.datalist;
  const std::vector<int>& sizelist = probes.sizelist;
  const DeviceConnectionParams params = {kModbus, 1, 2, 5, 0};
  int sent = 0;
  service_.AnswerCommands({NoAnswer(), Echo(frames[1]), Echo(frames[2])});
  // The result 1 is the position of address 6 in the list, the first address to answer. The silent
  // address 5 counts in sent too.
  EXPECT_EQ(device_.ProbeUntilAnswered(
                params, 500, {5, 6, 7}, datalist, sizelist, [] { return true; },
                &sent),
            1);
  EXPECT_EQ(sent, 2);
  EXPECT_THAT(service_.CommandFrames(), ElementsAre(frames[0], frames[1]));
  EXPECT_EQ(service_.Records().size(), 3u);  // one port setting, two probes
  // The probes shared one connection, which is closed again when the probing returns.
  EXPECT_EQ(manager_.GetChannelControllers().Get(1)->GetAccessData(), nullptr);

  // Asked before each probe, the callback ends the probing at once.
  int asked = 0;
  service_.AnswerCommands({NoAnswer(), NoAnswer(), NoAnswer()});
  // The callback runs before each probe. The first call returns true and address 5 is probed; the
  // second returns false, so -1 comes back with one probe sent and the service's total going from
  // two to three.
  EXPECT_EQ(device_.ProbeUntilAnswered(
                params, 500, {5, 6, 7}, datalist, sizelist,
                [&asked] { return ++asked < 2; }, &sent),
            -1);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(service_.CommandFrames().size(), 3u);
  // Lists that do not match send nothing.
  EXPECT_EQ(
      device_.ProbeUntilAnswered(
          params, 500, {5, 6}, datalist, sizelist, [] { return true; }, &sent),
      -1);
  // A two-address list against three frames is rejected before any probe, and sent is reset to 0.
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(service_.CommandFrames().size(), 3u);

  // Without a communication service the first probe ends the probing: the
  // others could only fail the same way.
  ToolManager alone(skylet::kSkyletProfile, 0, SocketPath() + ".absent");
  alone.CreateChannelControllers();
  EXPECT_EQ(alone.GetDeviceSetting().ProbeUntilAnswered(
                params, 500, {5, 6, 7}, datalist, sizelist, [] { return true; },
                &sent),
            -1);
  // The failed first probe still counts as sent.
  EXPECT_EQ(sent, 1);
  EXPECT_THAT(
      LoggedMessages(),
      Contains("ToolManager ProbeUntilAnswered communication service not "
               "answering"));
  // This manager is not the fixture's, so its controllers are released here.
  alone.ReleaseChannelControllers();
}

// A check that asks for the channel while probes run gets it after the
// current probe; the probing then opens a new connection with its own line
// time-out and goes on at the next address.
TEST_F(DeviceSettingTest, ProbingHandsTheChannelToAWaitingCheck) {
  const ProbeFrames probes;
  const std::vector<Bytes>& frames = probes.frames;
  // The script follows send order: the first probe is silent, the check's kProbe is echoed, and
  // the last two probes are silent.
  service_.AnswerCommands({NoAnswer(), Echo(kProbe), NoAnswer(), NoAnswer()});
  // The setting mutex of channel 1, which the probing holds and which the check's Connect waits
  // on.
  FairMutex& channel =
      manager_.GetChannelControllers().Get(1)->GetSettingMutex();
  std::future<bool> check;
  int asked = 0;
  // On the second call, just before address 6 is probed, the check starts on another thread. The
  // loop spins until the check is queued on the mutex, so the probing sees a waiter and hands over
  // the channel instead of racing the check.
  const auto keepGoing = [&] {
    if (++asked == 2) {
      check =
          std::async(std::launch::async, [this] { return Connect({kProbe}); });
      while (!channel.HasWaiters()) std::this_thread::yield();
    }
    return true;
  };
  int sent = 0;
  EXPECT_EQ(device_.ProbeUntilAnswered({kModbus, 1, 2, 5, 0}, 120, {5, 6, 7},
                                       probes.datalist, probes.sizelist,
                                       keepGoing, &sent),
            -1);
  // All three addresses were probed and none answered, so the result is -1 with sent 3.
  EXPECT_EQ(sent, 3);
  EXPECT_TRUE(check.get());
  EXPECT_THAT(service_.CommandFrames(),
              ElementsAre(frames[0], kProbe, frames[1], frames[2]));
  // Port settings and frames alternate as the two connections took turns.
  std::vector<int> timeouts;
  // Records with frame flag 0 are port settings, whose 16-bit line time-out sits two bytes past
  // kPortParamsOffset; frame records contribute 0.
  for (const Bytes& record : service_.Records()) {
    timeouts.push_back(
        record[record::kFrameFlagOffset] == 0
            ? record::LoadInt16(record.data() + record::kPortParamsOffset + 2)
            : 0);
  }
  // Trace: 120 opens the probing for frames[0]; 500 opens the check's own connection for kProbe;
  // 120 opens the probing again, and frames[1] and frames[2] follow over it.
  EXPECT_THAT(timeouts, ElementsAre(120, 0, 500, 0, 120, 0, 0));
}

TEST_F(DeviceSettingTest, EmptyOrUnequalListsAndUnknownChannelsSendNothing) {
  service_.AnswerCommands({Echo(kProbe)});
  const std::vector<const std::uint8_t*> noData;
  const std::vector<int> oneSize = {7};
  // Zero pointers against one size fail before any record is sent, and both counts are logged.
  EXPECT_FALSE(manager_.DeviceSettingConnection(kProbeParams, noData, oneSize));
  EXPECT_THAT(LoggedMessages(),
              Contains("ToolManager DeviceSettingConnection datalist sizelist "
                       "empty datalist:0, sizelist:1"));
  const std::vector<const std::uint8_t*> twoData = {kProbe.data(),
                                                    kProbe.data()};
  EXPECT_FALSE(manager_.DeviceSettingConnectionUntilSuccess(kProbeParams,
                                                            twoData, oneSize));
  EXPECT_THAT(LoggedMessages(),
              Contains("ToolManager DeviceSettingConnectionUntilSuccess "
                       "datalist sizelist not equal data:2, size:1"));
  // Channels 0 and 4 have no controller, so these calls fail as well.
  EXPECT_FALSE(Connect({kProbe}, false, 0));
  EXPECT_FALSE(Connect({kProbe}, false, 4));
  // None of the rejected calls reached the service, which leaves the scripted echo unused.
  EXPECT_TRUE(service_.Records().empty());
}

TEST_F(DeviceSettingTest, LineSettingsComeFromTheWeatherSensorTables) {
  // Settings -> service codes; beyond the rows the fallback row applies.
  const int baudCodes[] = {0, 1, 3, 4, 5, 3, 3};
  // Settings 5 and 6 have no row of their own and get code 3, the same as setting 2.
  for (unsigned baudrate = 0; baudrate < 7; ++baudrate) {
    EXPECT_EQ(manager_.GetPortComBaudrate(baudrate), baudCodes[baudrate]);
  }
  const PortComParams params[] = {
      {3, 0, 255}, {3, 2, 255}, {3, 0, 0}, {3, 0, 1}, {3, 0, 255}};
  for (unsigned param : {0u, 1u, 2u, 3u, 9u}) {
    const PortComParams codes = manager_.GetPortComParams(param);
    // Setting 9 has no row, so it is checked against the fallback, which gives the same codes as
    // setting 0.
    const PortComParams& expected = params[param < 4 ? param : 4];
    EXPECT_EQ(codes.dataBit, expected.dataBit) << param;
    EXPECT_EQ(codes.stopBit, expected.stopBit) << param;
    EXPECT_EQ(codes.parity, expected.parity) << param;
  }

  // Baud setting 2 and parameter setting 3 (odd parity) on channel 2.
  service_.AnswerCommands({Echo(kProbe)});
  EXPECT_TRUE(Connect({kProbe}, false, 2, 2, 3));
  const Bytes port = service_.Records().at(0);
  EXPECT_EQ(port[record::kChannelNoOffset], 2);
  // Baud setting 2 becomes service code 3, as in the table checked above.
  EXPECT_EQ(port[record::kBaudCodeOffset], 3);
  // Setting 3's codes {3, 0, 1} end up as this byte.
  EXPECT_EQ(port[record::kPortParamsOffset + 1], 0x33);
  const Bytes command = service_.Records().at(1);
  // The command record carries the same channel and baud code as the port setting before it.
  EXPECT_EQ(command[record::kChannelNoOffset], 2);
  EXPECT_EQ(command[record::kBaudCodeOffset], 3);
}

TEST_F(DeviceSettingTest, OperationsOnOneChannelNeverShareAConnection) {
  // Sixteen echoes for eight connections of two frames each.
  service_.AnswerCommands(std::vector<Bytes>(16, Echo(kProbe)));
  std::vector<std::future<bool>> results;
  for (int i = 0; i < 8; ++i) {
    results.push_back(std::async(std::launch::async, [this] {
      return Connect({kProbe, kProbe});
    }));
  }
  for (auto& result : results) EXPECT_TRUE(result.get());
  // Each connection is its port setting followed by its own two frames.
  const auto records = service_.Records();
  // Eight connections of three records each.
  ASSERT_EQ(records.size(), 24u);
  for (size_t i = 0; i < records.size(); ++i) {
    // Every third record, starting at 0, must be a port setting, followed by two frames. Records
    // from two connections interleaving on the channel would break this pattern.
    EXPECT_EQ(records[i][record::kFrameFlagOffset] != 0, i % 3 != 0) << i;
  }
}

TEST_F(DeviceSettingTest, StopEndsOperationsWaitingForTheService) {
  service_.Answer({}, /*keepOpen=*/true);  // reads every record, never answers
  std::vector<std::future<bool>> operations;
  for (int i = 0; i < 3; ++i) {
    operations.push_back(std::async(std::launch::async, [this] {
      return Connect({kProbe, kProbe});
    }));
  }
  // Waits until at least one record has reached the service, so at least one operation is blocked
  // on a reply when Stop is called.
  ASSERT_TRUE(service_.AwaitRecords(1));
  const auto stopping = std::chrono::steady_clock::now();
  manager_.Stop();
  for (auto& operation : operations) {
    // Every one of the three operations must finish within 2 s and fail.
    ASSERT_EQ(operation.wait_for(std::chrono::seconds(2)),
              std::future_status::ready);
    EXPECT_FALSE(operation.get());
  }
  // Far below the 10 s each exchange would otherwise have waited.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping,
            std::chrono::seconds(2));
  // The cut exchange is logged the same way as a device that stayed silent.
  EXPECT_THAT(LoggedMessages(), Contains("ToolManager ### received data null"));
}

TEST_F(DeviceSettingTest, StopEndsAPauseAndLaterPausesAtOnce) {
  std::future<bool> pause = std::async(
      std::launch::async, [this] { return device_.PauseUnlessStopped(30000); });
  // After 50 ms the 30 s pause is still running.
  EXPECT_EQ(pause.wait_for(std::chrono::milliseconds(50)),
            std::future_status::timeout);
  manager_.Stop();
  ASSERT_EQ(pause.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  // A pause ended by Stop returns false.
  EXPECT_FALSE(pause.get());
  // After Stop, a new pause returns false. If it waited, this line would hold the test for the
  // full 30 s.
  EXPECT_FALSE(device_.PauseUnlessStopped(30000));
}

}  // namespace
}  // namespace tool
