#ifndef TOOL_BUSLET_TCP_LINE_H_
#define TOOL_BUSLET_TCP_LINE_H_

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <cstdint>
#include <functional>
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
// Rfc2217Line builds on it through the protected hooks: what follows the
// connect, the line settings, the dropping of stale input, and the coding
// of the bytes on the connection.
//
// Owns its socket. Not thread-safe: the channel runs one operation at a
// time.
class TcpLine : public BusletLine {
 public:
  static constexpr char kScheme[] = "tcp://";
  static constexpr std::chrono::milliseconds kMinGap{50};
  // A connect waits no longer than this, nor past the record's deadline.
  static constexpr std::chrono::milliseconds kConnectLimit{3000};

  // Whether `device` names a converter (tcp:// or rfc2217://) rather than
  // a device path.
  static bool IsAddress(const std::string& device);
  // HOST and PORT of SCHEME://HOST:PORT for either scheme (HOST a name, an
  // IPv4 address or an IPv6 address in brackets, PORT 1 to 65535, nothing
  // after it); false when it is not one.
  static bool ParseAddress(const std::string& device, std::string* host,
                           std::uint16_t* port);

  // `options.devicePath` a valid address; `options.converterLine` set for
  // a transparent converter.
  explicit TcpLine(const SerialPortOptions& options);
  ~TcpLine() override;

  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  bool Carries(const SerialLineSettings& settings) const override;
  // Connects, with TCP keep-alive, then Start. kMissing when the converter
  // refuses, cannot be reached or does not answer in time; kFailed
  // otherwise.
  SerialStatus Open(std::chrono::steady_clock::time_point deadline,
                    std::string* detail) override;
  bool IsOpen() const override;
  void Close() override;
  // kFailed, the connection closed, when it ended or failed; kBadSettings
  // at settings the line cannot take.
  SerialTransfer Transfer(
      const SerialLineSettings& settings,
      const std::vector<std::uint8_t>& frame, int timeoutMs,
      const ReplyFraming& framing,
      std::chrono::steady_clock::time_point deadline) override;

 protected:
  using Clock = std::chrono::steady_clock;

  // After the connect: kOk, or the status Open returns.
  virtual SerialStatus Start(Clock::time_point deadline, std::string* detail);
  // Puts the line at `settings` before a frame: kOk, kBadSettings, or
  // kFailed.
  virtual SerialStatus ApplySettings(const SerialLineSettings& settings,
                                     Clock::time_point deadline,
                                     std::string* detail);
  // Drops what arrived since the last transfer.
  virtual SerialStatus DropStaleInput(Clock::time_point deadline,
                                      std::string* detail);
  // The bytes that carry `frame` on the connection.
  virtual std::vector<std::uint8_t> Encode(
      const std::vector<std::uint8_t>& frame) const;
  // Appends the line's bytes among `size` received bytes to `data`.
  virtual void Decode(const std::uint8_t* bytes, std::size_t size,
                      std::vector<std::uint8_t>* data);

  // Sends `bytes` by `deadline`.
  SerialStatus Send(const std::vector<std::uint8_t>& bytes,
                    Clock::time_point deadline, std::string* detail);
  // Bytes to send at the next chance, from Decode.
  void Queue(const std::vector<std::uint8_t>& bytes);
  // Receives and decodes into `data` until `done` holds (kOk) or `until`
  // (kSilent); kFailed, the connection closed, when it ended or failed.
  SerialStatus Pump(Clock::time_point until, const std::function<bool()>& done,
                    std::vector<std::uint8_t>* data, std::string* detail);

 private:
  // Prepares the line for a frame: the settings, then stale input dropped;
  // opens the connection again once when the converter closed it.
  SerialStatus Prepare(const SerialLineSettings& settings,
                       Clock::time_point deadline, std::string* detail);
  SerialStatus Fail(const std::string& what, std::string* detail);
  std::chrono::microseconds Gap(const SerialLineSettings& settings) const;

  std::string host_;
  std::uint16_t port_ = 0;
  const SerialLineSettings line_;
  const int gapMs_;
  Poco::Net::StreamSocket socket_;
  bool open_ = false;
  // The converter ended the connection (rather than it failing).
  bool endedByPeer_ = false;
  std::vector<std::uint8_t> queued_;
  // No frame is written before this: the silence between frames after a
  // reply that its framing ended.
  Clock::time_point quietUntil_{};
};

}  // namespace tool

#endif  // TOOL_BUSLET_TCP_LINE_H_
