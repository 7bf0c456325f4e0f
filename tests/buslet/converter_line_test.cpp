// TcpLine and Rfc2217Line against a converter played by the test on the
// loopback: replies whole, in single bytes, two in one segment, none, or
// without end; connections that end, are refused or are never taken; and,
// speaking RFC 2217, an opening as ser2net's (its own ECHO offered,
// NOTIFY-MODEMSTATE unasked) and line settings taken as told or not.
#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "buslet/rfc2217_line.h"
#include "buslet/tcp_line.h"
#include "buslet/telnet_codec.h"
#include "rs485/rs485_record_layout.h"
#include "rs485_stand_in/modbus_crc.h"

namespace tool {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using Codec = TelnetCodec;
using std::chrono::milliseconds;

Bytes Framed(Bytes body) {
  stand_in::AppendModbusCrc(&body);
  return body;
}

// The sensor's probe, answered by its echo (ended at its length), and a
// register read with its reply (ended at the gap).
const Bytes kProbe = Framed({0x01, 0x46, 0x05});
const Bytes kRead = Framed({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
const Bytes kReadReply = Framed({0x01, 0x03, 0x02, 0x00, 0x2a});
// A frame and its reply holding Telnet's command byte.
const Bytes kFrame = {0x01, 0xFF, 0x02};
const Bytes kReply = {0x01, 0xFF, 0xFF, 0x03};

constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kComPort = 44;
// NOTIFY-MODEMSTATE, as ser2net sends it unasked.
const Bytes kModemState = Codec::Subnegotiation(kComPort, {107, 0x30});

const SerialLineSettings k9600;  // 8N1

enum class Answer {
  kWhole,
  kBytewise,        // one byte every 5 ms, below the gap
  kTwice,           // two replies in one segment
  kNone,            // silent
  kClose,           // closes the connection once the request is in
  kWholeThenClose,  // answers, then closes the idle connection
  kFlood,           // sends without end
};

// How the converter speaks RFC 2217; off for a transparent one.
struct Telnet {
  bool on = false;
  bool takesComPort = true;
  // Answers SET-BAUDRATE with 9600 whatever it is asked.
  bool keeps9600 = false;
};

// A converter with its device: reads each request of `requestSize` data
// bytes whole and answers it as told. Runs on a thread of its own; safe
// from any thread.
class FakeConverter {
 public:
  FakeConverter(Answer answer, Bytes reply, std::size_t requestSize,
                Telnet telnet = {})
      : answer_(answer),
        reply_(std::move(reply)),
        requestSize_(requestSize),
        telnet_(telnet),
        server_(Poco::Net::SocketAddress("127.0.0.1", 0)),
        thread_([this] { Run(); }) {}
  ~FakeConverter() {
    stop_ = true;
    thread_.join();
  }

  std::string Address() const {
    return (telnet_.on ? "rfc2217://127.0.0.1:" : "tcp://127.0.0.1:") +
           std::to_string(server_.address().port());
  }
  void SetAnswer(Answer answer) { answer_ = answer; }
  int Connections() const { return connections_; }
  // Connections that the converter has closed or seen closed.
  int Ended() const { return ended_; }
  // The data bytes and the Telnet commands received, in order.
  Bytes Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  std::vector<Codec::Command> Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }

 private:
  void Run() {
    while (!stop_) {
      if (!server_.poll(Poco::Timespan(0, 10000),
                        Poco::Net::Socket::SELECT_READ)) {
        continue;
      }
      Poco::Net::StreamSocket connection = server_.acceptConnection();
      ++connections_;
      try {
        Serve(connection);
      } catch (const Poco::Exception&) {
        // The line closed the connection.
      }
      connection.close();
      ++ended_;
    }
  }

  void Send(Poco::Net::StreamSocket& connection, const Bytes& bytes) {
    connection.sendBytes(bytes.data(), static_cast<int>(bytes.size()),
                         MSG_NOSIGNAL);
  }

  // Data as the line sends it: escaped on an RFC 2217 connection, which
  // slips a NOTIFY-MODEMSTATE into the reply too.
  Bytes Out(const Bytes& data) const {
    if (!telnet_.on) return data;
    Bytes out = Codec::Escape({data.begin(), data.begin() + 2});
    out.insert(out.end(), kModemState.begin(), kModemState.end());
    const Bytes rest = Codec::Escape({data.begin() + 2, data.end()});
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }

  void Serve(Poco::Net::StreamSocket& connection) {
    if (telnet_.on) {
      Bytes hello = Codec::Negotiation(Codec::kWill, kEcho);
      for (const Bytes& part :
           {Codec::Negotiation(Codec::kWill, 0),
            Codec::Negotiation(telnet_.takesComPort ? Codec::kDo : Codec::kDont,
                               kComPort),
            kModemState}) {
        hello.insert(hello.end(), part.begin(), part.end());
      }
      Send(connection, hello);
    }
    Codec codec;
    Bytes request;
    while (!stop_) {
      if (!connection.poll(Poco::Timespan(0, 10000),
                           Poco::Net::Socket::SELECT_READ)) {
        continue;
      }
      std::uint8_t buffer[256];
      const int count = connection.receiveBytes(buffer, sizeof buffer);
      if (count <= 0) return;
      Bytes data;
      std::vector<Codec::Command> commands;
      if (telnet_.on) {
        codec.Feed(buffer, static_cast<std::size_t>(count), &data, &commands);
      } else {
        data.assign(buffer, buffer + count);
      }
      for (const Codec::Command& command : commands) {
        if (command.verb != Codec::kSb || command.option != kComPort) continue;
        Bytes answer = command.payload;
        answer[0] += 100;
        if (telnet_.keeps9600 && command.payload[0] == 1) {
          answer = {101, 0, 0, 0x25, 0x80};
        }
        Send(connection, Codec::Subnegotiation(kComPort, answer));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.insert(received_.end(), data.begin(), data.end());
        commands_.insert(commands_.end(), commands.begin(), commands.end());
      }
      request.insert(request.end(), data.begin(), data.end());
      if (request.size() < requestSize_) continue;
      request.clear();
      switch (answer_.load()) {
        case Answer::kWhole:
        case Answer::kWholeThenClose:
          Send(connection, Out(reply_));
          break;
        case Answer::kBytewise:
          for (std::uint8_t byte : reply_) {
            Send(connection, {byte});
            std::this_thread::sleep_for(milliseconds(5));
          }
          break;
        case Answer::kTwice: {
          Bytes twice = reply_;
          twice.insert(twice.end(), reply_.begin(), reply_.end());
          Send(connection, twice);
          break;
        }
        case Answer::kNone:
          break;
        case Answer::kClose:
          return;
        case Answer::kFlood:
          while (!stop_) Send(connection, Bytes(256, 0x55));
          return;
      }
      if (answer_ == Answer::kWholeThenClose) return;
    }
  }

  std::atomic<Answer> answer_;
  const Bytes reply_;
  const std::size_t requestSize_;
  const Telnet telnet_;
  Poco::Net::ServerSocket server_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> ended_{0};
  mutable std::mutex mutex_;
  Bytes received_;                        // guarded by mutex_
  std::vector<Codec::Command> commands_;  // guarded by mutex_
  std::thread thread_;
};

Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(5); }

SerialPortOptions Options(const std::string& address) {
  SerialPortOptions options;
  options.devicePath = address;
  if (address.rfind(TcpLine::kScheme, 0) == 0) {
    options.converterLine = k9600;
  }
  return options;
}

SerialTransfer Send(TcpLine& line, const Bytes& frame,
                    const SerialLineSettings& settings = k9600) {
  return line.Transfer(settings, frame, 300, ReplyFraming::ForRequest(frame),
                       Deadline());
}

struct AnswerCase {
  const char* name;
  Answer answer;
  Bytes request;
  Bytes reply;  // the converter's
  SerialStatus status;
  Bytes carried;  // what the transfer returns
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class TcpLineAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TcpLineAnswerTest, CarriesTheReplyAsItCame) {
  const AnswerCase& c = GetParam();
  FakeConverter converter(c.answer, c.reply, c.request.size());
  TcpLine line(Options(converter.Address()));
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  const SerialTransfer transfer = Send(line, c.request);
  EXPECT_EQ(transfer.status, c.status) << transfer.detail;
  EXPECT_EQ(transfer.reply, c.carried);
  EXPECT_EQ(line.IsOpen(), c.status != SerialStatus::kFailed);
}

const AnswerCase kAnswerCases[] = {
    {"Whole", Answer::kWhole, kProbe, kProbe, SerialStatus::kOk, kProbe},
    {"SingleBytesJoined", Answer::kBytewise, kRead, kReadReply,
     SerialStatus::kOk, kReadReply},
    {"TwoInOneSegmentEndAtTheFirst", Answer::kTwice, kProbe, kProbe,
     SerialStatus::kOk, kProbe},
    {"Silent", Answer::kNone, kProbe, kProbe, SerialStatus::kSilent, {}},
    {"ClosedMidExchange",
     Answer::kClose,
     kProbe,
     kProbe,
     SerialStatus::kFailed,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Answers, TcpLineAnswerTest,
                         ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return info.param.name; });

TEST(TcpLineTest, ConnectionLostMidExchangeIsOpenedAgain) {
  FakeConverter converter(Answer::kClose, kProbe, kProbe.size());
  TcpLine line(Options(converter.Address()));
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  EXPECT_EQ(Send(line, kProbe).status, SerialStatus::kFailed);
  converter.SetAnswer(Answer::kWholeThenClose);
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  EXPECT_EQ(Send(line, kProbe).reply, kProbe);
  // Closed while idle, before anything was sent: carried on a new
  // connection.
  while (converter.Ended() < 2) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(Send(line, kProbe).reply, kProbe);
  EXPECT_EQ(converter.Connections(), 3);
}

TEST(TcpLineTest, EndlessSendingHoldsNoTransferPastItsDeadline) {
  FakeConverter converter(Answer::kFlood, {}, kRead.size());
  TcpLine line(Options(converter.Address()));
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  // Cut at what a reply record carries, then at the deadline.
  EXPECT_EQ(Send(line, kRead).reply.size(),
            static_cast<std::size_t>(record::kMaxReplyFrameBytes));
  const auto deadline = Clock::now() + milliseconds(300);
  line.Transfer(k9600, kRead, 100, ReplyFraming::AtGap(), deadline);
  // Loose for sanitizers and emulation; without the bound it never ends.
  EXPECT_LT(Clock::now(), deadline + std::chrono::seconds(1));
}

TEST(TcpLineTest, OtherLineSettingsAreNotCarried) {
  FakeConverter converter(Answer::kWhole, kProbe, kProbe.size());
  TcpLine line(Options(converter.Address()));
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  SerialLineSettings even = k9600;
  even.parity = SerialParity::kEven;
  EXPECT_FALSE(line.Carries(even));
  EXPECT_EQ(Send(line, kProbe, even).status, SerialStatus::kBadSettings);
  EXPECT_EQ(Send(line, kProbe).status, SerialStatus::kOk);
  EXPECT_EQ(converter.Received(), kProbe);
}

TEST(TcpLineTest, RefusedOrUntakenConnectsAreMissing) {
  // A port nobody listens on refuses at once.
  std::string refused;
  {
    Poco::Net::ServerSocket closed(Poco::Net::SocketAddress("127.0.0.1", 0));
    refused = "tcp://127.0.0.1:" + std::to_string(closed.address().port());
  }
  TcpLine refusing(Options(refused));
  std::string detail;
  EXPECT_EQ(refusing.Open(Deadline(), &detail), SerialStatus::kMissing)
      << detail;

  // A listener whose queue is full takes no further connection: the
  // connect waits until the record's deadline.
  Poco::Net::ServerSocket full(Poco::Net::SocketAddress("127.0.0.1", 0), 0);
  std::vector<Poco::Net::StreamSocket> queued(2);
  for (auto& socket : queued) socket.connectNB(full.address());
  std::this_thread::sleep_for(milliseconds(100));
  TcpLine silent(
      Options("tcp://127.0.0.1:" + std::to_string(full.address().port())));
  const auto start = Clock::now();
  EXPECT_EQ(silent.Open(start + milliseconds(300), &detail),
            SerialStatus::kMissing)
      << detail;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

int Count(const std::vector<Codec::Command>& commands, std::uint8_t verb,
          std::uint8_t option, int code = -1) {
  int count = 0;
  for (const Codec::Command& command : commands) {
    if (command.verb == verb && command.option == option &&
        (code < 0 || command.payload.at(0) == code)) {
      ++count;
    }
  }
  return count;
}

TEST(Rfc2217LineTest, NegotiatesSetsTheLineOnceAndCarriesEscapedBytes) {
  FakeConverter server(Answer::kWhole, kReply, kFrame.size(), {true});
  Rfc2217Line line(Options(server.Address()));
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  SerialLineSettings even;
  even.baudRate = 19200;
  even.parity = SerialParity::kEven;
  for (int i = 0; i < 2; ++i) {
    const SerialTransfer transfer =
        line.Transfer(even, kFrame, 300, ReplyFraming::AtGap(), Deadline());
    ASSERT_EQ(transfer.status, SerialStatus::kOk) << transfer.detail;
    EXPECT_EQ(transfer.reply, kReply);
  }
  EXPECT_EQ(server.Received(), (Bytes{0x01, 0xFF, 0x02, 0x01, 0xFF, 0x02}));
  const auto commands = server.Commands();
  EXPECT_EQ(Count(commands, Codec::kWill, kComPort), 1);
  EXPECT_EQ(Count(commands, Codec::kDont, kEcho), 1);
  // The settings once, a purge before each frame.
  EXPECT_EQ(Count(commands, Codec::kSb, kComPort, 1), 1);
  EXPECT_EQ(Count(commands, Codec::kSb, kComPort, 3), 1);
  EXPECT_EQ(Count(commands, Codec::kSb, kComPort, 12), 2);
}

TEST(Rfc2217LineTest, SettingsTheServerDoesNotTakeAreBad) {
  FakeConverter server(Answer::kWhole, kReply, kFrame.size(),
                       {true, true, true});
  Rfc2217Line line(Options(server.Address()));
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  SerialLineSettings fast;
  fast.baudRate = 19200;
  EXPECT_EQ(Send(line, kFrame, fast).status, SerialStatus::kBadSettings);
  EXPECT_EQ(Send(line, kFrame).status, SerialStatus::kOk);
}

TEST(Rfc2217LineTest, ServerWithoutComPortIsRefused) {
  FakeConverter server(Answer::kWhole, kReply, kFrame.size(), {true, false});
  Rfc2217Line line(Options(server.Address()));
  std::string detail;
  EXPECT_EQ(line.Open(Deadline(), &detail), SerialStatus::kFailed);
  EXPECT_NE(detail.find("COM-PORT-OPTION"), std::string::npos) << detail;
}

}  // namespace
}  // namespace tool
