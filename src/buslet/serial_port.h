#ifndef TOOL_BUSLET_SERIAL_PORT_H_
#define TOOL_BUSLET_SERIAL_PORT_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buslet/buslet_line.h"
#include "buslet/reply_framing.h"
#include "buslet/serial_line_settings.h"

namespace tool {

// Who switches an RS-485 adapter between sending and receiving.
enum class SerialDirection {
  kAuto,    // the adapter switches itself
  kKernel,  // the driver's RS-485 mode, RTS raised while sending
  kRts,     // this port raises RTS around each write
};

// The options of a channel's line: a serial port, or a converter reached
// by TCP (BusletLine::Make tells them apart by the device).
struct SerialPortOptions {
  // A device path, or tcp://HOST:PORT for a transparent converter.
  std::string devicePath;
  SerialDirection direction = SerialDirection::kAuto;
  // The adapter reads back what it sends; the echo is dropped.
  bool echo = false;
  // Silence that ends a reply; 0 stands for 3.5 characters at the line
  // speed, never less than 10 ms (a converter's: TcpLine::kMinGap).
  int gapMs = 0;
  // The line settings a transparent converter is configured for; records
  // at others are not carried. Empty for a serial port.
  std::optional<SerialLineSettings> converterLine{};
};

// One serial port that carries request frames to devices and their replies
// back: writes a frame, waits until it is on the wire and collects the reply
// until the framing it is handed says the reply is complete, or a silence of
// the gap. It knows bytes and time, not protocols.
//
// Owns the port's file descriptor and its lock; closes both on destruction.
// Not thread-safe: the caller runs one operation per port at a time.
// Different ports are independent. Waits only inside Transfer, with poll
// and explicit time-outs.
class SerialPort : public BusletLine {
 public:
  // How long after the frame has left the port its echo may take: what a
  // USB adapter's latency timer and the scheduler add, whatever the
  // record's time-out.
  static constexpr std::chrono::milliseconds kEchoMargin{100};

  explicit SerialPort(SerialPortOptions options);
  ~SerialPort() override;

  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device path without becoming its controlling terminal, locks
  // it (flock and TIOCEXCL), puts it in raw mode and, for the kernel
  // direction, turns on the driver's RS-485 mode. Returns kOk; kMissing when
  // the path or its device does not exist; kBusy when another program holds
  // the port (its lock or its exclusive mode), which is then left exactly
  // as it was: no flush, no change of its modes; kNoRs485Mode when the
  // kernel direction is asked of a driver without it; kFailed otherwise,
  // the port staying closed. `detail` (may be null) gets the reason.
  SerialStatus Open(std::string* detail);
  // The same; opening a port does not wait.
  SerialStatus Open(std::chrono::steady_clock::time_point deadline,
                    std::string* detail) override;
  bool IsOpen() const override;
  void Close() override;

  // Sends `frame` at `settings` and collects the reply, which `framing`
  // may end before the gap. Returns kOk with the reply; kSilent when no
  // byte came within `timeoutMs` of the frame being sent; with echo on,
  // kEchoMissing when the echo is not back whole within kEchoMargin of the
  // frame having been sent; kBadSettings when the settings have no termios
  // form or the port refuses them or reads them back different (see
  // LineTermios::Apply); kFailed when the port is not open, fails, hangs
  // up, or its device file is gone or replaced -- the port is then closed
  // and can be opened again. Never waits past `deadline`: a write or drain
  // that has not ended by then is kFailed, a reply still arriving is
  // returned as it is.
  SerialTransfer Transfer(
      const SerialLineSettings& settings,
      const std::vector<std::uint8_t>& frame, int timeoutMs,
      const ReplyFraming& framing,
      std::chrono::steady_clock::time_point deadline) override;

 private:
  using Clock = std::chrono::steady_clock;

  // The phases of a transfer, in order; each fills `transfer`'s detail on
  // a failure.
  // The device file still the one opened, the line at `settings`, stale
  // input dropped, RTS raised for the rts direction.
  SerialStatus Prepare(const SerialLineSettings& settings,
                       SerialTransfer* transfer);
  // The frame written and out of the driver, RTS dropped again.
  SerialStatus WriteAndDrain(const std::vector<std::uint8_t>& frame,
                             int characterMicroseconds,
                             Clock::time_point deadline,
                             SerialTransfer* transfer);
  // Reads back and drops the adapter's echo of `size` bytes.
  SerialStatus DropEcho(std::size_t size, Clock::time_point deadline,
                        SerialTransfer* transfer);
  // The first bytes of the reply, within `timeout`.
  SerialStatus AwaitFirstByte(std::chrono::milliseconds timeout,
                              Clock::time_point deadline,
                              SerialTransfer* transfer);
  // The rest of the reply, until `framing` says it is complete or the gap.
  // A reply that `framing` ended keeps the line quiet for `interFrame`
  // after it.
  SerialStatus ReadToEnd(const ReplyFraming& framing,
                         std::chrono::microseconds gap,
                         std::chrono::microseconds interFrame,
                         Clock::time_point deadline, SerialTransfer* transfer);

  // What an error number on the open port means; closes it on a failure.
  SerialStatus Fail(const std::string& what, int error, std::string* detail);
  // kFailed when the path no longer leads to the device that was opened.
  SerialStatus CheckDeviceFile(std::string* detail);
  SerialStatus ApplySettings(const SerialLineSettings& settings,
                             std::string* detail);
  SerialStatus DropStaleInput(std::string* detail);
  SerialStatus SetRts(bool raised, std::string* detail);
  SerialStatus Write(const std::vector<std::uint8_t>& frame,
                     Clock::time_point deadline, std::string* detail);
  // Waits until `frameEnd` (the frame's own time from the start of the
  // write) and the driver's output queue is empty.
  SerialStatus WaitSent(Clock::time_point frameEnd, int characterMicroseconds,
                        Clock::time_point deadline, std::string* detail);
  // Appends whatever is readable to `*bytes`, up to `limit` bytes in all.
  SerialStatus ReadAvailable(std::vector<std::uint8_t>* bytes,
                             std::size_t limit, std::string* detail);
  // Waits for input until `until`: kOk when some is readable, kSilent when
  // the time ran out, kFailed when the port failed.
  SerialStatus WaitReadable(Clock::time_point until, std::string* detail);
  std::chrono::microseconds Gap(const SerialLineSettings& settings) const;

  const SerialPortOptions options_;
  int fd_ = -1;
  // The opened device, to notice it being removed or replaced.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  // The device is a pseudo-terminal, which keeps no size or parity.
  bool pseudoTerminal_ = false;
  // The settings last applied; empty until the first transfer after Open.
  std::optional<SerialLineSettings> applied_;
  // No frame is written before this: a reply ended by its framing, not by
  // the gap, leaves the line the silence between frames.
  Clock::time_point quietUntil_{};
};

}  // namespace tool

#endif  // TOOL_BUSLET_SERIAL_PORT_H_
