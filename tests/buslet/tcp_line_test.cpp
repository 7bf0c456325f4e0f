// TcpLine against a converter played by the test on the loopback: replies
// whole, in single bytes, two in one segment, none, and connections that
// end, are refused or are never taken.
#include "buslet/tcp_line.h"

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

#include "rs485/rs485_record_layout.h"
#include "rs485_stand_in/modbus_crc.h"

namespace tool {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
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

// A transparent converter with its device: reads each request whole and
// answers it as told. Runs on a thread of its own; safe from any thread.
class FakeConverter {
 public:
  FakeConverter(Answer answer, Bytes reply)
      : answer_(answer),
        reply_(std::move(reply)),
        server_(Poco::Net::SocketAddress("127.0.0.1", 0)),
        thread_([this] { Run(); }) {}
  ~FakeConverter() {
    stop_ = true;
    thread_.join();
  }

  std::string Address() const {
    return "tcp://127.0.0.1:" + std::to_string(server_.address().port());
  }
  void SetAnswer(Answer answer) { answer_ = answer; }
  int Connections() const { return connections_; }
  // Connections that the converter has closed or seen closed.
  int Ended() const { return ended_; }
  Bytes Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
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
      Serve(connection);
      connection.close();
      ++ended_;
    }
  }

  void Serve(Poco::Net::StreamSocket& connection) {
    Bytes request;
    while (!stop_) {
      if (!connection.poll(Poco::Timespan(0, 10000),
                           Poco::Net::Socket::SELECT_READ)) {
        continue;
      }
      std::uint8_t byte[64];
      const int count = connection.receiveBytes(byte, sizeof byte);
      if (count <= 0) return;
      request.insert(request.end(), byte, byte + count);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.insert(received_.end(), byte, byte + count);
      }
      if (request.size() < kProbe.size() ||
          (request[1] == 0x03 && request.size() < kRead.size())) {
        continue;
      }
      request.clear();
      switch (answer_.load()) {
        case Answer::kWhole:
        case Answer::kWholeThenClose:
          connection.sendBytes(reply_.data(), static_cast<int>(reply_.size()));
          break;
        case Answer::kBytewise:
          for (std::uint8_t b : reply_) {
            connection.sendBytes(&b, 1);
            std::this_thread::sleep_for(milliseconds(5));
          }
          break;
        case Answer::kTwice: {
          Bytes twice = reply_;
          twice.insert(twice.end(), reply_.begin(), reply_.end());
          connection.sendBytes(twice.data(), static_cast<int>(twice.size()));
          break;
        }
        case Answer::kNone:
          break;
        case Answer::kClose:
          return;
        case Answer::kFlood: {
          const Bytes noise(256, 0x55);
          try {
            while (!stop_) {
              connection.sendBytes(noise.data(), static_cast<int>(noise.size()),
                                   MSG_NOSIGNAL);
            }
          } catch (const Poco::Exception&) {
            // The line closed the connection.
          }
          return;
        }
      }
      if (answer_ == Answer::kWholeThenClose) return;
    }
  }

  std::atomic<Answer> answer_;
  const Bytes reply_;
  Poco::Net::ServerSocket server_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> ended_{0};
  mutable std::mutex mutex_;
  Bytes received_;  // guarded by mutex_
  std::thread thread_;
};

SerialPortOptions Options(const std::string& address) {
  SerialPortOptions options;
  options.devicePath = address;
  options.converterLine = k9600;
  return options;
}

SerialTransfer Send(TcpLine& line, const Bytes& frame, int timeoutMs = 300) {
  return line.Transfer(k9600, frame, timeoutMs, ReplyFraming::ForRequest(frame),
                       Clock::now() + std::chrono::seconds(5));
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
  FakeConverter converter(c.answer, c.reply);
  TcpLine line(Options(converter.Address()));
  ASSERT_EQ(line.Open(Clock::now() + std::chrono::seconds(5), nullptr),
            SerialStatus::kOk);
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
  FakeConverter converter(Answer::kClose, kProbe);
  TcpLine line(Options(converter.Address()));
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  ASSERT_EQ(line.Open(deadline, nullptr), SerialStatus::kOk);
  EXPECT_EQ(Send(line, kProbe).status, SerialStatus::kFailed);
  converter.SetAnswer(Answer::kWholeThenClose);
  ASSERT_EQ(line.Open(deadline, nullptr), SerialStatus::kOk);
  EXPECT_EQ(Send(line, kProbe).reply, kProbe);
  // Closed while idle, before anything was sent: carried on a new
  // connection.
  while (converter.Ended() < 2) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(Send(line, kProbe).reply, kProbe);
  EXPECT_EQ(converter.Connections(), 3);
}

TEST(TcpLineTest, EndlessSendingHoldsNoTransferPastItsDeadline) {
  FakeConverter converter(Answer::kFlood, {});
  TcpLine line(Options(converter.Address()));
  ASSERT_EQ(line.Open(Clock::now() + std::chrono::seconds(5), nullptr),
            SerialStatus::kOk);
  // Cut at what a reply record carries, then at the deadline.
  EXPECT_EQ(Send(line, kRead).reply.size(),
            static_cast<std::size_t>(record::kMaxReplyFrameBytes));
  const auto deadline = Clock::now() + milliseconds(300);
  line.Transfer(k9600, kRead, 100, ReplyFraming::AtGap(), deadline);
  EXPECT_LT(Clock::now(), deadline + milliseconds(200));
}

TEST(TcpLineTest, OtherLineSettingsAreNotCarried) {
  FakeConverter converter(Answer::kWhole, kProbe);
  TcpLine line(Options(converter.Address()));
  ASSERT_EQ(line.Open(Clock::now() + std::chrono::seconds(5), nullptr),
            SerialStatus::kOk);
  SerialLineSettings even = k9600;
  even.parity = SerialParity::kEven;
  EXPECT_FALSE(line.Carries(even));
  EXPECT_EQ(line.Transfer(even, kProbe, 300, ReplyFraming::AtGap(),
                          Clock::now() + std::chrono::seconds(5))
                .status,
            SerialStatus::kBadSettings);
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
  EXPECT_EQ(refusing.Open(Clock::now() + std::chrono::seconds(5), &detail),
            SerialStatus::kMissing)
      << detail;

  // A listener whose queue is full takes no further connection: the
  // connect waits until the record's deadline.
  Poco::Net::ServerSocket full(Poco::Net::SocketAddress("127.0.0.1", 0), 0);
  std::vector<Poco::Net::StreamSocket> queued(2);
  for (auto& socket : queued) {
    socket.connectNB(full.address());
  }
  std::this_thread::sleep_for(milliseconds(100));
  TcpLine silent(
      Options("tcp://127.0.0.1:" + std::to_string(full.address().port())));
  const auto start = Clock::now();
  EXPECT_EQ(silent.Open(start + milliseconds(300), &detail),
            SerialStatus::kMissing)
      << detail;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace tool
