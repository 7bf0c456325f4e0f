#include "buslet/tcp_line.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

namespace tool {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A dead converter is noticed within about 25 s of silence on an idle
// connection rather than the kernel's two hours.
constexpr int kKeepAliveIdleSeconds = 10;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;
constexpr int kReadChunk = 256;

Poco::Timespan Span(Clock::duration duration) {
  return Poco::Timespan(std::max<Poco::Timespan::TimeDiff>(
      0, std::chrono::duration_cast<microseconds>(duration).count()));
}

microseconds ToMicros(Clock::duration duration) {
  return std::chrono::duration_cast<microseconds>(duration);
}

}  // namespace

bool TcpLine::IsAddress(const std::string& device) {
  return device.rfind(kScheme, 0) == 0;
}

bool TcpLine::ParseAddress(const std::string& device, std::string* host,
                           std::uint16_t* port) {
  if (!IsAddress(device)) return false;
  try {
    const Poco::URI uri(device);
    if (uri.getHost().empty() || !uri.getUserInfo().empty() ||
        !uri.getPath().empty() || !uri.getRawQuery().empty() ||
        !uri.getFragment().empty() || uri.getPort() == 0) {
      return false;
    }
    *host = uri.getHost();
    *port = uri.getPort();
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

TcpLine::TcpLine(const SerialPortOptions& options)
    : line_(options.converterLine.value_or(SerialLineSettings())),
      gapMs_(options.gapMs) {
  ParseAddress(options.devicePath, &host_, &port_);
}

TcpLine::~TcpLine() { Close(); }

bool TcpLine::Carries(const SerialLineSettings& settings) const {
  return settings == line_;
}

SerialStatus TcpLine::Open(Clock::time_point deadline, std::string* detail) {
  std::string ignored;
  if (detail == nullptr) detail = &ignored;
  Close();
  const auto limit =
      std::min<Clock::duration>(deadline - Clock::now(), kConnectLimit);
  if (limit <= Clock::duration::zero()) {
    *detail = "no time left to connect";
    return SerialStatus::kMissing;
  }
  try {
    // A fresh socket: one that was connected once cannot connect again.
    socket_ = Poco::Net::StreamSocket();
    socket_.connect(Poco::Net::SocketAddress(host_, port_), Span(limit));
  } catch (const Poco::Exception& e) {
    // Refused, unreachable, unknown or silent: nothing answers there.
    *detail = "connect: " + e.displayText();
    socket_.close();
    return SerialStatus::kMissing;
  }
  try {
    socket_.setNoDelay(true);
    socket_.setKeepAlive(true);
    socket_.setOption(IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
    socket_.setOption(IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    socket_.setOption(IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
  } catch (const Poco::Exception& e) {
    *detail = "socket options: " + e.displayText();
    socket_.close();
    return SerialStatus::kFailed;
  }
  open_ = true;
  return SerialStatus::kOk;
}

bool TcpLine::IsOpen() const { return open_; }

void TcpLine::Close() {
  if (!open_) return;
  open_ = false;
  try {
    socket_.close();
  } catch (const Poco::Exception&) {
    // Closed either way.
  }
}

SerialTransfer TcpLine::Transfer(const SerialLineSettings& settings,
                                 const std::vector<std::uint8_t>& frame,
                                 int timeoutMs, const ReplyFraming& framing,
                                 Clock::time_point deadline) {
  const Clock::time_point start = Clock::now();
  SerialTransfer transfer;
  std::string* detail = &transfer.detail;
  auto finish = [&](SerialStatus status) {
    transfer.status = status;
    transfer.total = ToMicros(Clock::now() - start);
    return transfer;
  };
  if (!Carries(settings)) {
    *detail = "the converter is set to other line settings";
    return finish(SerialStatus::kBadSettings);
  }
  if (!open_) {
    *detail = "connection not open";
    return finish(SerialStatus::kFailed);
  }
  // Before stale input is dropped: what comes meanwhile goes with it.
  if (Clock::now() < quietUntil_) {
    std::this_thread::sleep_until(std::min(quietUntil_, deadline));
  }
  SerialStatus status = DropStaleInput(detail);
  if (status == SerialStatus::kFailed) {
    // Closed by the converter while idle: nothing was sent yet, so one
    // new connection may still carry the record.
    if (Open(deadline, nullptr) != SerialStatus::kOk) {
      return finish(SerialStatus::kFailed);
    }
    detail->clear();
    status = SerialStatus::kOk;
  }
  const Clock::time_point writeStart = Clock::now();
  status = Write(frame, deadline, detail);
  if (status != SerialStatus::kOk) return finish(status);
  const Clock::time_point written = Clock::now();
  transfer.writeTime = ToMicros(written - writeStart);

  // The converter puts the frame on the line first: no reply can start
  // before it has left, and the time-out counts from then.
  const int characterMicros = settings.CharacterMicroseconds();
  const Clock::time_point sent =
      writeStart +
      microseconds(static_cast<std::int64_t>(frame.size()) * characterMicros);
  const Clock::time_point replyUntil =
      std::min(sent + milliseconds(std::max(timeoutMs, 0)), deadline);
  status = ReadUntil(replyUntil, &transfer.reply, detail);
  if (status == SerialStatus::kSilent) {
    *detail = replyUntil == deadline
                  ? "no reply before the deadline"
                  : "no reply within " + std::to_string(timeoutMs) + " ms";
  }
  if (status != SerialStatus::kOk) return finish(status);
  transfer.firstByteWait = ToMicros(Clock::now() - written);

  const microseconds gap = Gap(settings);
  for (;;) {
    const std::size_t complete = framing.CompleteLength(transfer.reply);
    if (complete != 0) {
      // Bytes behind it came in the same segment and are no part of it.
      transfer.reply.resize(complete);
      quietUntil_ =
          Clock::now() + microseconds(settings.InterFrameMicroseconds());
      break;
    }
    const Clock::time_point gapEnd = Clock::now() + gap;
    status = ReadUntil(std::min(gapEnd, deadline), &transfer.reply, detail);
    if (status == SerialStatus::kSilent) {
      if (gapEnd > deadline) *detail = "reply cut at the deadline";
      break;
    }
    if (status != SerialStatus::kOk) return finish(status);
  }
  return finish(SerialStatus::kOk);
}

SerialStatus TcpLine::DropStaleInput(std::string* detail) {
  std::vector<std::uint8_t> stale;
  SerialStatus status;
  while ((status = ReadUntil(Clock::now(), &stale, detail)) ==
         SerialStatus::kOk) {
    stale.clear();
  }
  return status == SerialStatus::kSilent ? SerialStatus::kOk : status;
}

SerialStatus TcpLine::Write(const std::vector<std::uint8_t>& frame,
                            Clock::time_point deadline, std::string* detail) {
  try {
    std::size_t written = 0;
    while (written < frame.size()) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        return Fail("write: the deadline passed", detail);
      }
      socket_.setSendTimeout(Span(left));
      const int count = socket_.sendBytes(
          frame.data() + written, static_cast<int>(frame.size() - written),
          MSG_NOSIGNAL);
      if (count <= 0) return Fail("write: nothing sent", detail);
      written += static_cast<std::size_t>(count);
    }
  } catch (const Poco::Exception& e) {
    return Fail("write: " + e.displayText(), detail);
  }
  return SerialStatus::kOk;
}

SerialStatus TcpLine::ReadUntil(Clock::time_point until,
                                std::vector<std::uint8_t>* bytes,
                                std::string* detail) {
  try {
    if (!socket_.poll(
            Span(until - Clock::now()),
            Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR)) {
      return SerialStatus::kSilent;
    }
    std::uint8_t buffer[kReadChunk];
    const int count = socket_.receiveBytes(buffer, sizeof buffer);
    if (count <= 0) return Fail("connection closed by the converter", detail);
    bytes->insert(bytes->end(), buffer, buffer + count);
    return SerialStatus::kOk;
  } catch (const Poco::Exception& e) {
    return Fail("read: " + e.displayText(), detail);
  }
}

SerialStatus TcpLine::Fail(const std::string& what, std::string* detail) {
  *detail = what;
  Close();
  return SerialStatus::kFailed;
}

microseconds TcpLine::Gap(const SerialLineSettings& settings) const {
  if (gapMs_ > 0) return milliseconds(gapMs_);
  const microseconds gap(settings.InterFrameMicroseconds());
  return std::max<microseconds>(gap, kMinGap);
}

}  // namespace tool
