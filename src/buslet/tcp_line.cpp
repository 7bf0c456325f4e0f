/*
 * Carries frames to a transparent serial converter over TCP, with a Poco StreamSocket in place of
 * a tty. Open connects within the time to the deadline, capped by kConnectLimit, sets no-delay and
 * keep-alive, then runs Start. Transfer refuses settings other than the converter's line, waits
 * out the quiet time, prepares the connection and sends Encode(frame). It then collects the reply
 * through Pump until framing, the record's size cap, the deadline or a gap ends it. Pump passes
 * each received segment to Decode and sends whatever Queue gathered. Every failure goes through
 * Fail, which closes the socket; endedByPeer_ lets Prepare reconnect once.
 */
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

#include "buslet/rfc2217_line.h"
#include "rs485/rs485_record_layout.h"

namespace tool {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A dead converter is noticed within about 25 s of silence on an idle
// connection rather than the kernel's two hours.
constexpr int kKeepAliveIdleSeconds = 10;
// Probes start after 10 s idle, one every 5 s, and 3 unanswered ones end the connection: 10 + 3 ×
// 5 = 25 s.
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;
// Bytes taken per receive; Pump loops, so a longer reply only takes more passes.
constexpr int kReadChunk = 256;
// A reply record carries no more.
constexpr std::size_t kMaxReply = record::kMaxReplyFrameBytes;

// Poco's span is in microseconds; it is clamped at zero, so a time already past gives a poll that
// returns at once instead of a negative wait.
Poco::Timespan Span(Clock::duration duration) {
  return Poco::Timespan(std::max<Poco::Timespan::TimeDiff>(
      0, std::chrono::duration_cast<microseconds>(duration).count()));
}

microseconds ToMicros(Clock::duration duration) {
  return std::chrono::duration_cast<microseconds>(duration);
}

}  // namespace

bool TcpLine::IsAddress(const std::string& device) {
  // rfind at position 0 is a prefix test: the device starts with this line's scheme or with the
  // RFC 2217 one.
  return device.rfind(kScheme, 0) == 0 ||
         device.rfind(Rfc2217Line::kScheme, 0) == 0;
}

bool TcpLine::ParseAddress(const std::string& device, std::string* host,
                           std::uint16_t* port) {
  if (!IsAddress(device)) return false;
  try {
    const Poco::URI uri(device);
    // Only host and port may be given; a user, path, query, fragment or port 0 makes the address
    // invalid.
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
  // Host and port are parsed once here; each Open connects to them again.
  ParseAddress(options.devicePath, &host_, &port_);
}

TcpLine::~TcpLine() { Close(); }

bool TcpLine::Carries(const SerialLineSettings& settings) const {
  // Only settings equal under SerialLineSettings::operator== are carried.
  return settings == line_;
}

SerialStatus TcpLine::Open(Clock::time_point deadline, std::string* detail) {
  std::string ignored;
  if (detail == nullptr) detail = &ignored;
  Close();
  // The connect gets the time left to the deadline, but no more than kConnectLimit.
  const auto limit =
      std::min<Clock::duration>(deadline - Clock::now(), kConnectLimit);
  // A deadline already past counts as nothing answering and reads kMissing, like a refused
  // connect.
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
  // Option failures are kFailed, not kMissing: something did answer.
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
  // open_ is set before Start, so the Close after a failed Start really closes the socket.
  open_ = true;
  endedByPeer_ = false;
  // Bytes queued for an earlier connection are never sent on this one.
  queued_.clear();
  const SerialStatus status = Start(deadline, detail);
  if (status != SerialStatus::kOk) Close();
  return status;
}

bool TcpLine::IsOpen() const { return open_; }

void TcpLine::Close() {
  if (!open_) return;
  // Cleared first, so the body runs once however often Close is called.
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
  // Checked before anything else, even on a closed connection, so a record at other settings is
  // never sent.
  if (!Carries(settings)) {
    *detail = "the converter is set to other line settings";
    return finish(SerialStatus::kBadSettings);
  }
  if (!open_) {
    *detail = "connection not open";
    return finish(SerialStatus::kFailed);
  }
  // Before stale input is dropped: what comes meanwhile goes with it.
  if (start < quietUntil_) {
    // Bounded by the deadline like every other wait here.
    std::this_thread::sleep_until(std::min(quietUntil_, deadline));
  }
  SerialStatus status = Prepare(settings, deadline, detail);
  if (status != SerialStatus::kOk) return finish(status);
  const Clock::time_point writeStart = Clock::now();
  // Send returns once the bytes are in the socket, not once they are on the serial line; the line
  // time is estimated below.
  status = Send(Encode(frame), deadline, detail);
  if (status != SerialStatus::kOk) return finish(status);
  const Clock::time_point written = Clock::now();
  transfer.writeTime = ToMicros(written - writeStart);

  // The converter puts the frame on the line first: no reply can start
  // before it has left, and the time-out counts from then.
  const Clock::time_point sent =
      writeStart + microseconds(static_cast<std::int64_t>(frame.size()) *
                                settings.CharacterMicroseconds());
  // With 8 bytes at 9600 8N1 and a 1000 ms time-out, the wait ends 8336 µs plus 1000 ms after the
  // write began, or at the deadline if that is earlier.
  const Clock::time_point replyUntil =
      std::min(sent + milliseconds(std::max(timeoutMs, 0)), deadline);
  std::vector<std::uint8_t>& reply = transfer.reply;
  // Pump returns as soon as its predicate holds, so this ends with the first segment received.
  status = Pump(
      replyUntil, [&] { return !reply.empty(); }, &reply, detail);
  if (status == SerialStatus::kSilent) {
    *detail = replyUntil == deadline
                  ? "no reply before the deadline"
                  : "no reply within " + std::to_string(timeoutMs) + " ms";
  }
  if (status != SerialStatus::kOk) return finish(status);
  // Counted from the end of Send, so it includes the frame's own time on the line.
  transfer.firstByteWait = ToMicros(Clock::now() - written);

  const microseconds gap = Gap(settings);
  for (;;) {
    const std::size_t complete = framing.CompleteLength(reply);
    if (complete != 0) {
      // Bytes behind it came in the same segment and are no part of it.
      reply.resize(complete);
      quietUntil_ =
          Clock::now() + microseconds(settings.InterFrameMicroseconds());
      break;
    }
    // A reply never grows past what a reply record holds; bytes beyond kMaxReply are dropped.
    if (reply.size() >= kMaxReply) {
      reply.resize(kMaxReply);
      *detail = "reply cut at the record's size";
      break;
    }
    if (Clock::now() >= deadline) {
      *detail = "reply cut at the deadline";
      break;
    }
    const std::size_t size = reply.size();
    const Clock::time_point gapEnd = Clock::now() + gap;
    // Done as soon as the reply grew, so the gap starts over after each segment, and silence for a
    // whole gap ends the reply with kOk.
    status = Pump(
        std::min(gapEnd, deadline), [&] { return reply.size() > size; }, &reply,
        detail);
    if (status == SerialStatus::kSilent) {
      detail->clear();
      if (gapEnd > deadline) *detail = "reply cut at the deadline";
      break;
    }
    if (status != SerialStatus::kOk) return finish(status);
  }
  return finish(SerialStatus::kOk);
}

SerialStatus TcpLine::Prepare(const SerialLineSettings& settings,
                              Clock::time_point deadline, std::string* detail) {
  SerialStatus status = ApplySettings(settings, deadline, detail);
  if (status == SerialStatus::kOk) status = DropStaleInput(deadline, detail);
  // Only a failure after the converter closed the connection is retried; every other status
  // returns as it is.
  if (status != SerialStatus::kFailed || !endedByPeer_) return status;
  // Closed by the converter while idle: nothing of the frame was sent yet,
  // so one new connection may still carry the record.
  status = Open(deadline, detail);
  if (status == SerialStatus::kOk) {
    detail->clear();
    status = ApplySettings(settings, deadline, detail);
  }
  if (status == SerialStatus::kOk) status = DropStaleInput(deadline, detail);
  // A failed reopen reads as the connection lost, not as a missing one.
  return status == SerialStatus::kMissing ? SerialStatus::kFailed : status;
}

// A plain connection needs nothing more once connect has returned.
SerialStatus TcpLine::Start(Clock::time_point, std::string*) {
  return SerialStatus::kOk;
}

// A transparent converter has one fixed line, already checked by Carries.
SerialStatus TcpLine::ApplySettings(const SerialLineSettings&,
                                    Clock::time_point, std::string*) {
  return SerialStatus::kOk;
}

SerialStatus TcpLine::DropStaleInput(Clock::time_point deadline,
                                     std::string* detail) {
  std::vector<std::uint8_t> stale;
  SerialStatus status;
  // Only what has come already, and no longer than the record's time.
  do {
    stale.clear();
    // With until at now, each Pump takes what is already readable and polls no longer; kSilent
    // ends the loop.
    status = Pump(
        Clock::now(), [&] { return !stale.empty(); }, &stale, detail);
  } while (status == SerialStatus::kOk && Clock::now() < deadline);
  // Silence and kOk both end the drop; only a lost connection is reported.
  return status == SerialStatus::kFailed ? status : SerialStatus::kOk;
}

std::vector<std::uint8_t> TcpLine::Encode(
    const std::vector<std::uint8_t>& frame) const {
  // Bytes go to the converter as they are.
  return frame;
}

void TcpLine::Decode(const std::uint8_t* bytes, std::size_t size,
                     std::vector<std::uint8_t>* data) {
  // Received bytes are appended unchanged.
  data->insert(data->end(), bytes, bytes + size);
}

void TcpLine::Queue(const std::vector<std::uint8_t>& bytes) {
  // Bytes gathered here go out from Pump after its next receive.
  queued_.insert(queued_.end(), bytes.begin(), bytes.end());
}

SerialStatus TcpLine::Send(const std::vector<std::uint8_t>& bytes,
                           Clock::time_point deadline, std::string* detail) {
  try {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        return Fail("write: the deadline passed", detail);
      }
      // The send time-out is set to the time left before each call, so no partial send waits past
      // the deadline.
      socket_.setSendTimeout(Span(left));
      // MSG_NOSIGNAL turns a send on a closed connection into an error instead of SIGPIPE.
      const int count = socket_.sendBytes(bytes.data() + sent,
                                          static_cast<int>(bytes.size() - sent),
                                          MSG_NOSIGNAL);
      if (count <= 0) return Fail("write: nothing sent", detail);
      sent += static_cast<std::size_t>(count);
    }
  } catch (const Poco::Exception& e) {
    return Fail("write: " + e.displayText(), detail);
  }
  return SerialStatus::kOk;
}

SerialStatus TcpLine::Pump(Clock::time_point until,
                           const std::function<bool()>& done,
                           std::vector<std::uint8_t>* data,
                           std::string* detail) {
  std::uint8_t buffer[kReadChunk];
  for (;;) {
    // done is checked before any wait, so a caller whose condition already holds gets kOk without
    // polling.
    if (done()) return SerialStatus::kOk;
    try {
      if (!socket_.poll(Span(until - Clock::now()),
                        Poco::Net::Socket::SELECT_READ |
                            Poco::Net::Socket::SELECT_ERROR)) {
        return SerialStatus::kSilent;
      }
      const int count = socket_.receiveBytes(buffer, sizeof buffer);
      // A count of zero or less is taken as the converter closing; endedByPeer_ lets Prepare try
      // one new connection.
      if (count <= 0) {
        endedByPeer_ = true;
        return Fail("connection closed by the converter", detail);
      }
      Decode(buffer, static_cast<std::size_t>(count), data);
    } catch (const Poco::Exception& e) {
      return Fail("read: " + e.displayText(), detail);
    }
    // Bytes gathered through Queue go out after each receive, bounded by the same end time.
    if (!queued_.empty()) {
      std::vector<std::uint8_t> answers;
      answers.swap(queued_);
      const SerialStatus status = Send(answers, until, detail);
      if (status != SerialStatus::kOk) return status;
    }
    // A converter that never stops sending must not hold the channel.
    if (!done() && Clock::now() >= until) return SerialStatus::kSilent;
  }
}

// Closes the connection; Transfer then reports kFailed until Open succeeds again.
SerialStatus TcpLine::Fail(const std::string& what, std::string* detail) {
  *detail = what;
  Close();
  return SerialStatus::kFailed;
}

microseconds TcpLine::Gap(const SerialLineSettings& settings) const {
  // The same rule as the serial port: an explicit gapMs, else 3.5 characters raised to kMinGap.
  if (gapMs_ > 0) return milliseconds(gapMs_);
  const microseconds gap(settings.InterFrameMicroseconds());
  return std::max<microseconds>(gap, kMinGap);
}

}  // namespace tool
