#ifndef TOOL_BUSLET_BUSLET_LINE_H_
#define TOOL_BUSLET_BUSLET_LINE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "buslet/reply_framing.h"
#include "buslet/serial_line_settings.h"

namespace tool {

struct SerialPortOptions;

// What one open, transfer or check of a line came to; the channel turns it
// into a reply status.
enum class SerialStatus {
  kOk,
  kSilent,
  kMissing,
  kBusy,
  kFailed,
  kBadSettings,
  // The adapter did not read back the whole frame in time; the port stays
  // open.
  kEchoMissing,
  // The driver has no RS-485 mode for the kernel direction; the port is
  // closed, and opening it again would fail the same way.
  kNoRs485Mode,
};

// The outcome of one transfer, with its times for the caller's log.
struct SerialTransfer {
  SerialStatus status = SerialStatus::kFailed;
  std::vector<std::uint8_t> reply;         // the bytes that came back when kOk
  std::string detail;                      // why, when not kOk, or how it ended
  std::chrono::microseconds writeTime{0};  // until the frame was sent
  std::chrono::microseconds firstByteWait{0};  // from sent to first byte
  std::chrono::microseconds total{0};
};

// One channel's RS-485 line as the channel drives it: opened when a record
// needs it, one transfer of a request frame and its reply at a time, closed
// when it fails. A serial port (SerialPort) or a converter on the network
// (TcpLine, Rfc2217Line); the channel keeps the line settings, the statuses and
// the back-off, the line the bytes and their times.
//
// Not thread-safe: the channel runs one operation at a time.
class BusletLine {
 public:
  // The line that `options.devicePath` names: an Rfc2217Line for
  // rfc2217://HOST:PORT, a TcpLine for tcp://HOST:PORT (the settings have
  // checked the address), else a SerialPort.
  static std::unique_ptr<BusletLine> Make(const SerialPortOptions& options);

  virtual ~BusletLine() = default;

  // Whether records at `settings` can be carried at all. A line that cannot
  // change its settings answers the others at once, untouched.
  virtual bool Carries(const SerialLineSettings& settings) const;

  // Opens the line, waiting no later than `deadline`. kOk; kMissing when
  // there is nothing to open or reach; kBusy when another program holds
  // it; kNoRs485Mode (serial ports); kFailed otherwise. `detail` (may be
  // null) gets the reason.
  virtual SerialStatus Open(std::chrono::steady_clock::time_point deadline,
                            std::string* detail) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;

  // Sends `frame` at `settings` and collects the reply, which `framing`
  // may end before the gap; bytes beyond a reply so ended are dropped.
  // kOk with the reply; kSilent when no byte came within `timeoutMs` of the
  // frame having left for the line; kBadSettings when the line cannot be
  // put at `settings`; kFailed when the line is not open or fails, and it
  // is then closed. Never waits past `deadline`.
  virtual SerialTransfer Transfer(
      const SerialLineSettings& settings,
      const std::vector<std::uint8_t>& frame, int timeoutMs,
      const ReplyFraming& framing,
      std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace tool

#endif  // TOOL_BUSLET_BUSLET_LINE_H_
