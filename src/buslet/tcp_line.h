#ifndef TOOL_BUSLET_TCP_LINE_H_
#define TOOL_BUSLET_TCP_LINE_H_

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "buslet/buslet_line.h"
#include "buslet/serial_port.h"

namespace tool {

// An RS-485 line behind a transparent Ethernet converter: the bytes of a
// TCP connection are the line's, at the one setting the converter is
// configured for, which it cannot be told. The connection stays open from
// one record to the next, as a serial port does.
//
// A transfer drops what arrived since the last one, writes the frame with
// Nagle's algorithm off, awaits the reply for the frame's time on the line
// and the record's time-out, and ends it where the framing says, or at the
// gap, which is never below kMinGap: the network and the converter's own
// packing delay bytes by more than a serial port does.
//
// Owns its socket. Not thread-safe: the channel runs one operation at a
// time.
class TcpLine : public BusletLine {
 public:
  static constexpr char kScheme[] = "tcp://";
  static constexpr std::chrono::milliseconds kMinGap{50};
  // A connect waits no longer than this, nor past the record's deadline.
  static constexpr std::chrono::milliseconds kConnectLimit{3000};

  // Whether `device` is a tcp:// address rather than a device path.
  static bool IsAddress(const std::string& device);
  // HOST and PORT of tcp://HOST:PORT (HOST a name, an IPv4 address or an
  // IPv6 address in brackets, PORT 1 to 65535, nothing after it); false
  // when it is not one.
  static bool ParseAddress(const std::string& device, std::string* host,
                           std::uint16_t* port);

  // `options.devicePath` a valid address, `options.converterLine` set.
  explicit TcpLine(const SerialPortOptions& options);
  ~TcpLine() override;

  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  bool Carries(const SerialLineSettings& settings) const override;
  // Connects, with TCP keep-alive. kMissing when the converter refuses,
  // cannot be reached or does not answer in time; kFailed otherwise.
  SerialStatus Open(std::chrono::steady_clock::time_point deadline,
                    std::string* detail) override;
  bool IsOpen() const override;
  void Close() override;
  // kFailed, the connection closed, when the converter closed it or it
  // failed; kBadSettings at settings other than the converter's.
  SerialTransfer Transfer(
      const SerialLineSettings& settings,
      const std::vector<std::uint8_t>& frame, int timeoutMs,
      const ReplyFraming& framing,
      std::chrono::steady_clock::time_point deadline) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Reads what has arrived, without waiting, and drops it.
  SerialStatus DropStaleInput(std::string* detail);
  SerialStatus Write(const std::vector<std::uint8_t>& frame,
                     Clock::time_point deadline, std::string* detail);
  // Waits until `until` for bytes and appends them: kOk, kSilent when none
  // came, kFailed when the connection ended.
  SerialStatus ReadUntil(Clock::time_point until,
                         std::vector<std::uint8_t>* bytes, std::string* detail);
  SerialStatus Fail(const std::string& what, std::string* detail);
  std::chrono::microseconds Gap(const SerialLineSettings& settings) const;

  std::string host_;
  std::uint16_t port_ = 0;
  const SerialLineSettings line_;
  const int gapMs_;
  Poco::Net::StreamSocket socket_;
  bool open_ = false;
  // No frame is written before this: the silence between frames after a
  // reply that its framing ended.
  Clock::time_point quietUntil_{};
};

}  // namespace tool

#endif  // TOOL_BUSLET_TCP_LINE_H_
