// Buslet as a process: its start, its stop, and its replies to records that
// no line can carry.
#include "process/buslet_process.h"

#include <Poco/File.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "buslet/buslet_server.h"
#include "process/service_test.h"
#include "process/stand_in_process.h"
#include "rs485/rs485_access_record.h"
#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_reply_record.h"
#include "rs485_stand_in/echo_device.h"
#include "support/pty_device.h"

namespace tool {
namespace testing {
namespace {

using ::testing::HasSubstr;

Rs485AccessRecord Command(std::uint32_t channelNo) {
  Rs485AccessRecord record;
  record.kind = Rs485AccessRecord::Kind::kCommand;
  record.portIndex = channelNo - 1;
  record.channelNo = channelNo;
  record.baudCode = 3;
  record.params.format = 0x03;
  record.params.timeoutMs = 100;
  record.frame = {0x01, 0x08, 0x00, 0x00, 0x12, 0x34, 0xed, 0x7c};
  record.frameLength = static_cast<std::uint16_t>(record.frame.size());
  return record;
}

class BusletProcessTest : public ServiceTest {
 protected:
  void Run(const SettingPairs& settings) {
    buslet_.emplace("buslet", settings);
    ASSERT_TRUE(buslet_->Start()) << buslet_->Process().Stderr();
  }
  std::optional<BusletProcess> buslet_;
};

class BusletStopTest : public BusletProcessTest,
                       public ::testing::WithParamInterface<int> {};

TEST_P(BusletStopTest, SignalStopsItAndRemovesTheSocket) {
  // The socket's directory is made at start.
  Run({});
  EXPECT_EQ(buslet_->Stop(GetParam()), 0);
  EXPECT_FALSE(Poco::File(kComSocketPath).exists());
  const std::string log = BusletProcess::LogText();
  EXPECT_THAT(log, HasSubstr("Buslet Start:"));
  EXPECT_THAT(log, HasSubstr("Buslet Stop"));
}

INSTANTIATE_TEST_SUITE_P(Signals, BusletStopTest,
                         ::testing::Values(SIGTERM, SIGUSR1));

TEST_F(BusletProcessTest, BadSettingsStopTheStartWithTheKeyNamed) {
  BusletProcess buslet("bad", {{"Channel2GapMs", "0"}});
  ASSERT_TRUE(buslet.Process().Start());
  EXPECT_EQ(buslet.Process().WaitForExit(kStartTimeout), 2);
  EXPECT_THAT(buslet.Process().Stderr(), HasSubstr("Channel2GapMs"));
  EXPECT_FALSE(Poco::File(kComSocketPath).exists());
}

TEST_F(BusletProcessTest, SecondBusletLeavesTheFirstOneItsSocket) {
  Run({});
  BusletProcess second("second", {});
  ASSERT_TRUE(second.Process().Start());
  EXPECT_EQ(second.Process().WaitForExit(kStartTimeout), 1);
  EXPECT_TRUE(ExchangeRecord(Command(1).Encode()).has_value());
}

// Whatever a record or a line is like, the client gets a status of its own
// and never the silent device's.
TEST_F(BusletProcessTest, LinesThatCannotCarryARecordAnswerTheirStatus) {
  // A pseudo-terminal that another program holds locked.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string locked = ptsname(master);
  const int holder = open(locked.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  Run({{"Channel1Device", "/dev/no-such-adapter"}, {"Channel2Device", locked}});

  Rs485AccessRecord unknownBaud = Command(2);
  unknownBaud.baudCode = 8;
  std::vector<std::uint8_t> wrongLength = Command(1).Encode();
  wrongLength[0] = 0x00;
  Rs485AccessRecord frameBeyondRecord = Command(1);
  frameBeyondRecord.frameLength = record::kMaxFrameBytes + 1;
  const std::vector<std::uint8_t> whole = Command(1).Encode();
  const std::vector<std::uint8_t> half(whole.begin(),
                                       whole.begin() + whole.size() / 2);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int32_t status;
  };
  const Case cases[] = {
      {"missing adapter", Command(1).Encode(), reply_status::kPortMissing},
      {"locked port", Command(2).Encode(), reply_status::kPortBusy},
      {"channel without a line", Command(3).Encode(),
       reply_status::kPortMissing},
      {"unknown baud code", unknownBaud.Encode(),
       reply_status::kBadLineSettings},
      {"wrong length field", wrongLength, reply_status::kMalformedRecord},
      {"channel 4", Command(4).Encode(), reply_status::kMalformedRecord},
      {"frame length beyond the record", frameBeyondRecord.Encode(),
       reply_status::kMalformedRecord},
      {"half a record", half, reply_status::kMalformedRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Rs485ReplyRecord> reply = ExchangeRecord(c.bytes, true);
    ASSERT_TRUE(reply.has_value()) << buslet_->Process().Stderr();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_TRUE(reply->frame.empty());
  }
  EXPECT_EQ(buslet_->Stop(SIGTERM), 0);
  EXPECT_THAT(BusletProcess::LogText(),
              HasSubstr("ch:1 port /dev/no-such-adapter not usable"));
  close(holder);
  close(master);
}

// Ports that open but cannot carry a record as it is asked for. Every
// device stays silent.
TEST_F(BusletProcessTest, OpenLinesThatCannotCarryARecordAnswerTheirStatus) {
  PtyDevice::Behaviour silent;
  silent.silent = true;
  PtyDevice unechoed(std::make_unique<stand_in::EchoDevice>());
  PtyDevice noRs485(std::make_unique<stand_in::EchoDevice>());
  PtyDevice slow(std::make_unique<stand_in::EchoDevice>());
  for (PtyDevice* device : {&unechoed, &slow}) device->SetBehaviour(silent);
  Run({{"Channel1Device", unechoed.SlavePath()},
       {"Channel1Echo", "1"},
       {"Channel2Device", noRs485.SlavePath()},
       {"Channel2Direction", "kernel"},
       {"Channel3Device", slow.SlavePath()}});
  // 3996 bytes at 1200 baud take 36 s, far past the reply's deadline.
  Rs485AccessRecord longAtSlowest = Command(3);
  longAtSlowest.baudCode = 0;
  longAtSlowest.frame.assign(record::kMaxFrameBytes, 0x01);
  longAtSlowest.frameLength = record::kMaxFrameBytes;
  Rs485AccessRecord longWait = Command(1);
  longWait.params.timeoutMs = 5000;
  const std::pair<Rs485AccessRecord, std::int32_t> cases[] = {
      {longWait, reply_status::kPortFailed},  // the adapter's echo missing
      {Command(2), reply_status::kBadLineSettings},  // no RS-485 mode
      {Command(2), reply_status::kBadLineSettings},  // not tried again
      {longAtSlowest, reply_status::kPortBusy},
  };
  for (const auto& [record, status] : cases) {
    const std::optional<Rs485ReplyRecord> reply =
        ExchangeRecord(record.Encode());
    EXPECT_EQ(reply ? reply->status : -1, status) << record.channelNo;
  }
  EXPECT_TRUE(slow.Requests().empty());

  // A turn that comes after another record's 1.5 s leaves less than 8 s of
  // the 8.5 s reply time.
  Rs485AccessRecord first = Command(3);
  first.params.timeoutMs = 1500;
  const int firstSocket = ConnectRecordSocket();
  const std::vector<std::uint8_t> firstBytes = first.Encode();
  ASSERT_EQ(write(firstSocket, firstBytes.data(), firstBytes.size()),
            static_cast<ssize_t>(firstBytes.size()));
  ASSERT_TRUE(
      WaitUntil([&] { return !slow.Requests().empty(); }, kStartTimeout));
  Rs485AccessRecord late = Command(3);
  late.params.timeoutMs = 8000;
  EXPECT_EQ(ExchangeRecord(late.Encode())->status, reply_status::kPortBusy);
  EXPECT_EQ(ReadReply(firstSocket)->status, reply_status::kSilent);
  EXPECT_EQ(slow.Requests().size(), 1u);

  EXPECT_EQ(buslet_->Stop(SIGTERM), 0);
  const std::string log = BusletProcess::LogText();
  EXPECT_THAT(log,
              HasSubstr("ch:1 port " + unechoed.SlavePath() + " echo missing"));
  const std::string noMode = "[WARN] BusletChannel ch:2 port " +
                             noRs485.SlavePath() + " has no RS-485 mode";
  EXPECT_THAT(log, HasSubstr(noMode));
  EXPECT_EQ(log.find(noMode), log.rfind(noMode)) << "logged once";
}

// An adapter unplugged and plugged in again: its channel fails, answers
// that its port is missing while it is away, and works again once it is
// back, without a restart.
TEST_F(BusletProcessTest, UnpluggedAdapterIsFoundAgain) {
  PtyDevice device(std::make_unique<stand_in::EchoDevice>());
  device.LinkAt("/tmp/ttyUSB-link");
  Run({{"Channel1Device", "/tmp/ttyUSB-link"}});
  const std::vector<std::uint8_t> command = Command(1).Encode();
  const auto status = [&command] {
    const std::optional<Rs485ReplyRecord> reply = ExchangeRecord(command);
    return reply ? reply->status : -1;
  };
  EXPECT_EQ(status(), reply_status::kAnswered);
  device.Vanish();
  EXPECT_EQ(status(), reply_status::kPortFailed);
  EXPECT_EQ(status(), reply_status::kPortMissing);
  device.Reappear();
  // Once its back-off has passed.
  EXPECT_TRUE(WaitUntil([&] { return status() == reply_status::kAnswered; },
                        kStartTimeout));
  EXPECT_EQ(buslet_->Stop(SIGTERM), 0);
  const std::string log = BusletProcess::LogText();
  EXPECT_THAT(log, HasSubstr("ch:1 port /tmp/ttyUSB-link opened"));
  EXPECT_THAT(log, HasSubstr("ch:1 port /tmp/ttyUSB-link lost"));
  EXPECT_THAT(log, HasSubstr("ch:1 port /tmp/ttyUSB-link not usable"));
  EXPECT_THAT(log, HasSubstr("ch:1 port /tmp/ttyUSB-link found again"));
}

// More clients at once than Buslet has threads. The first ones hold every
// thread while they wait to send; each one beyond gets a busy port at once,
// even when accepted before it sent its record, and Buslet serves on.
TEST_F(BusletProcessTest, MoreClientsThanThreadsAreAnsweredBusy) {
  PtyDevice device(std::make_unique<stand_in::EchoDevice>());
  PtyDevice::Behaviour silent;
  silent.silent = true;
  device.SetBehaviour(silent);
  Run({{"Channel1Device", device.SlavePath()}});
  constexpr int kThreads = BusletServer::kMaxConnections;
  constexpr int kClients = kThreads + 8;
  Rs485AccessRecord shortWait = Command(1);
  shortWait.params.timeoutMs = 20;
  const std::vector<std::uint8_t> record = shortWait.Encode();
  std::vector<int> sockets;
  for (int i = 0; i < kClients; ++i) sockets.push_back(ConnectRecordSocket());
  for (int i = kThreads; i < kClients; ++i) {
    const std::optional<Rs485ReplyRecord> reply =
        ExchangeOn(sockets[i], record);
    EXPECT_EQ(reply ? reply->status : -1, reply_status::kPortBusy) << i;
  }
  // Their records all sent first: none waits past the record's read time
  // while the others are carried one after another.
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(send(sockets[i], record.data(), record.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(record.size()));
  }
  for (int i = 0; i < kThreads; ++i) {
    const std::optional<Rs485ReplyRecord> reply = ReadReply(sockets[i]);
    EXPECT_EQ(reply ? reply->status : -1, reply_status::kSilent) << i;
  }
  device.SetBehaviour({});
  EXPECT_EQ(ExchangeRecord(Command(1).Encode())->status,
            reply_status::kAnswered);
}

// Clients that come while every thread is taken and then send nothing hold
// up neither the loop that answers them busy nor a stop.
TEST_F(BusletProcessTest, SilentClientsBeyondTheThreadsHoldUpNoStop) {
  Run({});
  std::vector<int> sockets;
  constexpr int kSilent = 5;
  for (int i = 0; i < BusletServer::kMaxConnections + kSilent; ++i) {
    sockets.push_back(ConnectRecordSocket());
  }
  // Each is taken at once, not after the read times of those before it.
  const auto allTaken = [] {
    const std::string log = BusletProcess::LogText();
    const std::string line = "No thread for a connection";
    int count = 0;
    for (auto at = log.find(line); at != std::string::npos;
         at = log.find(line, at + 1)) {
      ++count;
    }
    return count == kSilent;
  };
  EXPECT_TRUE(WaitUntil(allTaken, std::chrono::seconds(1) * kEmulationScale));
  buslet_->Process().Signal(SIGTERM);
  EXPECT_EQ(
      buslet_->Process().WaitForExit(std::chrono::seconds(1) * kTimeScale), 0);
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const std::optional<Rs485ReplyRecord> reply = ReadReply(sockets[i]);
    if (i >= BusletServer::kMaxConnections) {
      EXPECT_EQ(reply ? reply->status : -1, reply_status::kPortBusy);
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace tool
