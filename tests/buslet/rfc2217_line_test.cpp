// Rfc2217Line against an RFC 2217 server played by the test, which opens
// as ser2net does (its own ECHO offered, NOTIFY-MODEMSTATE unasked) and
// takes line settings as it is told to.
#include "buslet/rfc2217_line.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "buslet/telnet_codec.h"

namespace tool {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using Codec = TelnetCodec;

// Telnet option 1, ECHO. The server offers its own, and the first test expects the client to
// refuse it exactly once with DONT.
constexpr std::uint8_t kEcho = 1;
// Telnet option 44, the RFC 2217 COM-PORT-OPTION, which the client must ask for with WILL before
// any line setting can be sent.
constexpr std::uint8_t kComPort = 44;
// NOTIFY-MODEMSTATE, as ser2net sends it unasked.
const Bytes kModemState = Codec::Subnegotiation(kComPort, {107, 0x30});

// A frame and its reply, both holding the Telnet command byte.
const Bytes kFrame = {0x01, 0xFF, 0x02};
// Its two 0xFF bytes go over the wire doubled, four in all, so the client gets kReply back only if
// it undoes the Telnet escaping.
const Bytes kReply = {0x01, 0xFF, 0xFF, 0x03};

// The defaults make a server that agrees to COM-PORT-OPTION and grants every setting asked. The
// brace lists in the tests fill the fields in this order.
struct ServerOptions {
  bool takesComPort = true;
  // Answers SET-BAUDRATE with 9600 whatever it is asked.
  bool keeps9600 = false;
};

// Serves one connection at a time: negotiates, answers COM-PORT-OPTION
// commands (code + 100, the value asked or its own), and answers each data
// frame of kFrame's size with kReply, a NOTIFY-MODEMSTATE in its middle.
class FakeRfc2217Server {
 public:
  // Port 0 binds any free local port, which Address reads back. thread_ is declared last, so
  // options_ and server_ are built before Run starts on the new thread.
  explicit FakeRfc2217Server(ServerOptions options)
      : options_(options),
        server_(Poco::Net::SocketAddress("127.0.0.1", 0)),
        thread_([this] { Run(); }) {}
  // Setting stop_ ends both the accept loop and the loop of an open connection within one 10 ms
  // poll, so join returns.
  ~FakeRfc2217Server() {
    stop_ = true;
    thread_.join();
  }

  std::string Address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(server_.address().port());
  }
  // Every command and the data the client sent, in order of arrival.
  std::vector<Codec::Command> Commands() const {
    // Copies under the lock, since Serve appends on the server thread while a test may read.
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  Bytes Data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }

 private:
  // Polls for 10 ms instead of blocking in accept, so stop_ is seen. A connection is served to its
  // end before the next one is accepted.
  void Run() {
    while (!stop_) {
      if (server_.poll(Poco::Timespan(0, 10000),
                       Poco::Net::Socket::SELECT_READ)) {
        Poco::Net::StreamSocket connection = server_.acceptConnection();
        Serve(connection);
      }
    }
  }

  void Send(Poco::Net::StreamSocket& connection, const Bytes& bytes) {
    connection.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
  }

  // The whole opening goes out in one write: WILL ECHO, WILL on option 0 (binary transmission), DO
  // or DONT COM-PORT-OPTION, then a NOTIFY-MODEMSTATE nobody asked for, which the client has to
  // skip.
  void Serve(Poco::Net::StreamSocket& connection) {
    Bytes hello;
    for (const Bytes& part :
         {Codec::Negotiation(Codec::kWill, kEcho),
          Codec::Negotiation(Codec::kWill, 0),
          Codec::Negotiation(options_.takesComPort ? Codec::kDo : Codec::kDont,
                             kComPort),
          kModemState}) {
      hello.insert(hello.end(), part.begin(), part.end());
    }
    Send(connection, hello);
    // One codec lives for the whole connection, so an escape or command split across two reads
    // still decodes.
    Codec codec;
    Bytes frame;
    while (!stop_) {
      if (!connection.poll(Poco::Timespan(0, 10000),
                           Poco::Net::Socket::SELECT_READ)) {
        continue;
      }
      std::uint8_t buffer[256];
      const int count = connection.receiveBytes(buffer, sizeof buffer);
      // A count of zero or below means the client closed or the read failed. The connection ends
      // and Run goes back to accepting.
      if (count <= 0) return;
      std::vector<Codec::Command> commands;
      codec.Feed(buffer, static_cast<std::size_t>(count), &frame, &commands);
      for (const Codec::Command& command : commands) {
        // Each COM-PORT-OPTION subnegotiation is answered with its code raised by 100, the
        // server-to-client form of RFC 2217, echoing the value asked. With keeps9600, SET-BAUDRATE
        // (code 1) gets 9600 back instead, as the four big-endian bytes 0x00002580.
        if (command.verb == Codec::kSb && command.option == kComPort) {
          Bytes answer = command.payload;
          answer[0] += 100;
          if (options_.keeps9600 && command.payload[0] == 1) {
            answer = {101, 0, 0, 0x25, 0x80};
          }
          Send(connection, Codec::Subnegotiation(kComPort, answer));
        }
      }
      // Commands and decoded data are appended under the lock that Commands and Data take.
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.insert(commands_.end(), commands.begin(), commands.end());
      data_.insert(data_.end(), frame.begin(), frame.end());
      // A reply goes out only once a whole frame's worth of data has gathered. Clearing frame
      // afterwards gives each frame one reply.
      if (frame.size() >= kFrame.size()) {
        // The reply is split after its first 0xFF, with NOTIFY-MODEMSTATE put between the halves,
        // so the client has to pull a command out of the middle of its data.
        Bytes reply = Codec::Escape({kReply.begin(), kReply.begin() + 2});
        reply.insert(reply.end(), kModemState.begin(), kModemState.end());
        const Bytes rest = Codec::Escape({kReply.begin() + 2, kReply.end()});
        reply.insert(reply.end(), rest.begin(), rest.end());
        Send(connection, reply);
        frame.clear();
      }
    }
  }

  const ServerOptions options_;
  Poco::Net::ServerSocket server_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Codec::Command> commands_;  // guarded by mutex_
  Bytes data_;                            // guarded by mutex_
  std::thread thread_;
};

// Five seconds is far beyond any exchange here, so these tests fail on a status, not on the
// deadline.
Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(5); }

// Sends kFrame with a 300 ms time-out and framing that ends the reply only at the gap, since
// kReply has no form the framing knows.
SerialTransfer Send(Rfc2217Line& line, const SerialLineSettings& settings) {
  return line.Transfer(settings, kFrame, 300, ReplyFraming::AtGap(),
                       Deadline());
}

// A negative code counts every command with this verb and option. Otherwise only those whose
// payload starts with that code count, and an empty payload never does.
int Count(const std::vector<Codec::Command>& commands, std::uint8_t verb,
          std::uint8_t option, int code = -1) {
  int count = 0;
  for (const Codec::Command& command : commands) {
    if (command.verb == verb && command.option == option &&
        (code < 0 ||
         (!command.payload.empty() && command.payload[0] == code))) {
      ++count;
    }
  }
  return count;
}

// Two transfers with the same settings: negotiation and the line settings must happen once, not
// once per transfer.
TEST(Rfc2217LineTest, NegotiatesSetsTheLineOnceAndCarriesEscapedBytes) {
  FakeRfc2217Server server({});
  SerialPortOptions options;
  options.devicePath = server.Address();
  Rfc2217Line line(options);
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  SerialLineSettings even;
  even.baudRate = 19200;
  even.parity = SerialParity::kEven;
  for (int i = 0; i < 2; ++i) {
    const SerialTransfer transfer = Send(line, even);
    ASSERT_EQ(transfer.status, SerialStatus::kOk) << transfer.detail;
    EXPECT_EQ(transfer.reply, kReply);
  }
  // Each frame arrives exactly once, with a single 0xFF after the server's codec decodes it. That
  // shows the client escaped the byte rather than letting it start a command.
  EXPECT_EQ(server.Data(), (Bytes{0x01, 0xFF, 0x02, 0x01, 0xFF, 0x02}));
  const auto commands = server.Commands();
  EXPECT_EQ(Count(commands, Codec::kWill, kComPort), 1);
  EXPECT_EQ(Count(commands, Codec::kDont, kEcho), 1);
  // The settings once, a purge before each frame.
  EXPECT_EQ(Count(commands, Codec::kSb, kComPort, 1), 1);
  // In RFC 2217, code 1 is SET-BAUDRATE, 3 is SET-PARITY and 12 is PURGE-DATA, so two transfers
  // give two purges.
  EXPECT_EQ(Count(commands, Codec::kSb, kComPort, 3), 1);
  EXPECT_EQ(Count(commands, Codec::kSb, kComPort, 12), 2);
}

TEST(Rfc2217LineTest, SettingsTheServerDoesNotTakeAreBad) {
  // keeps9600 makes the server answer any baud rate with 9600, so a request for 19200 comes back
  // as not taken.
  FakeRfc2217Server server({true, true});
  SerialPortOptions options;
  options.devicePath = server.Address();
  Rfc2217Line line(options);
  ASSERT_EQ(line.Open(Deadline(), nullptr), SerialStatus::kOk);
  SerialLineSettings fast;
  fast.baudRate = 19200;
  EXPECT_EQ(Send(line, fast).status, SerialStatus::kBadSettings);
  // The default settings still work after the refusal, since their rate matches what this server
  // answers.
  EXPECT_EQ(Send(line, SerialLineSettings()).status, SerialStatus::kOk);
}

TEST(Rfc2217LineTest, ServerWithoutComPortIsRefused) {
  // The server answers DONT COM-PORT-OPTION, so Open fails, and its detail names the option that
  // was refused.
  FakeRfc2217Server server({false, false});
  SerialPortOptions options;
  options.devicePath = server.Address();
  Rfc2217Line line(options);
  std::string detail;
  EXPECT_EQ(line.Open(Deadline(), &detail), SerialStatus::kFailed);
  EXPECT_NE(detail.find("COM-PORT-OPTION"), std::string::npos) << detail;
}

}  // namespace
}  // namespace tool
