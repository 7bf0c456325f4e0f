/*
 * Drives one Linux serial port through request and reply exchanges. Open claims the device with a
 * nonblocking open, a check for another holder's exclusive mode, flock and TIOCEXCL, then makes it
 * raw and, for the kernel direction, turns on the driver's RS-485 mode. It also records the device
 * number and inode. Transfer runs its phases in order, each only after the one before returned
 * kOk: Prepare, WriteAndDrain, DropEcho when echo is on, AwaitFirstByte and ReadToEnd. Each wait
 * is bounded by the caller's deadline, and a hard failure closes the descriptor through Fail, so a
 * later Open starts over with applied_ reset.
 */
#include "buslet/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/major.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>

#include "buslet/line_termios.h"

namespace tool {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The default gap: the silence between two frames, never below this.
constexpr microseconds kMinGap = milliseconds(10);

// The wait between two looks at a draining output queue, at least.
constexpr microseconds kMinDrainStep = milliseconds(1);

// The largest single read() call; ReadAvailable loops, so this only sets how many bytes one call
// may return.
constexpr std::size_t kReadChunk = 256;

// Turns an errno value into readable text for the detail messages.
std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Errors meaning the path, or the device behind it, is not there: Open reports them as kMissing,
// and CheckDeviceFile as a device file gone rather than as a stat failure.
bool IsMissing(int error) {
  return error == ENOENT || error == ENODEV || error == ENXIO ||
         error == ENOTDIR;
}

// Whole microseconds, truncated, for the timing fields of SerialTransfer.
template <typename Duration>
microseconds ToMicros(Duration duration) {
  return std::chrono::duration_cast<microseconds>(duration);
}

// poll() on one descriptor until `until`: the returned events, 0 when the
// time ran out, -1 with errno on an error.
int PollUntil(int fd, short events, Clock::time_point until) {
  // The time left is computed again on each pass, so a signal that interrupts ppoll with EINTR
  // does not stretch the total wait.
  for (;;) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // ppoll takes seconds and nanoseconds apart: 1.25 s left gives {1, 250000000}.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds)
                .count())};
    pollfd entry{fd, events, 0};
    const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
    // revents is returned as it is, so callers also see POLLERR, POLLHUP and POLLNVAL beside the
    // events asked for.
    if (ready > 0) return entry.revents;
    if (ready < 0 && errno != EINTR) return -1;
  }
}

}  // namespace

SerialPort::SerialPort(SerialPortOptions options)
    : options_(std::move(options)) {}

// Closing the descriptor also releases its flock and clears the exclusive mode.
SerialPort::~SerialPort() { Close(); }

SerialStatus SerialPort::Open(std::string* detail) {
  std::string scratch;
  // A null detail is allowed; messages then go to a local string.
  if (detail == nullptr) detail = &scratch;
  // Reopening first drops any earlier descriptor, with its locks and its cached settings.
  Close();
  const std::string& path = options_.devicePath;
  // O_NONBLOCK makes read and write return EAGAIN instead of blocking, which Write and
  // ReadAvailable rely on.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    *detail = "open " + path + ": " + ErrorText(error);
    if (IsMissing(error)) return SerialStatus::kMissing;
    return error == EBUSY ? SerialStatus::kBusy : SerialStatus::kFailed;
  }
  // Until the port is ours, a failure closes the descriptor and nothing
  // else: Close() would flush the tty and clear its exclusive mode, throwing
  // away input that the program holding the port has not read yet.
  const auto giveBack = [&](const std::string& what, int error,
                            SerialStatus status) {
    ::close(fd);
    *detail = what + " " + path + ": " + ErrorText(error);
    return status;
  };
  // Root passes another program's TIOCEXCL at open, so it is asked for.
  int exclusive = 0;
  // A driver that cannot answer the query is not taken as held; the flock and TIOCEXCL below still
  // keep other programs out.
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    return giveBack("exclusive mode held by another program on", EBUSY,
                    SerialStatus::kBusy);
  }
  // flock is advisory and only keeps out programs that lock the same way; EWOULDBLOCK from LOCK_NB
  // means one of them holds the port now.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    return giveBack(
        "lock", error,
        error == EWOULDBLOCK ? SerialStatus::kBusy : SerialStatus::kFailed);
  }
  // From here, further non-root opens of the device fail with EBUSY until Close clears the mode.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    return giveBack(
        "TIOCEXCL", error,
        error == EBUSY ? SerialStatus::kBusy : SerialStatus::kFailed);
  }
  // Ours from here: every failure below closes it with Close().
  fd_ = fd;

  termios raw{};
  if (::tcgetattr(fd_, &raw) != 0) {
    return Fail("tcgetattr " + path, errno, detail);
  }
  // Only raw mode here; speed and character format are set per transfer in ApplySettings.
  LineTermios::MakeRaw(&raw);
  if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
    return Fail("tcsetattr " + path, errno, detail);
  }

  // The kernel raises RTS for each send; clearing SER_RS485_RTS_AFTER_SEND keeps RTS low while the
  // port receives.
  if (options_.direction == SerialDirection::kKernel) {
    serial_rs485 rs485{};
    // Keeps the driver's delays; a driver without the query starts from none.
    if (::ioctl(fd_, TIOCGRS485, &rs485) != 0) rs485 = serial_rs485{};
    rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs485.flags &= ~SER_RS485_RTS_AFTER_SEND;
    if (::ioctl(fd_, TIOCSRS485, &rs485) != 0) {
      const int error = errno;
      // Fail has already closed the port and filled detail; only the returned status changes for a
      // driver without RS-485 mode.
      const SerialStatus status = Fail("TIOCSRS485 " + path, error, detail);
      // A driver without the mode: ENOTTY from the tty layer, EINVAL or
      // EOPNOTSUPP from a serial driver that refuses it, ENOSYS from an
      // emulator that does not pass the request on.
      return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP ||
                     error == ENOSYS
                 ? SerialStatus::kNoRs485Mode
                 : status;
    }
  }

  // The device number and inode let CheckDeviceFile notice a new device node appearing at the same
  // path.
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return Fail("fstat " + path, errno, detail);
  device_ = status.st_rdev;
  // Unix98 pty slaves occupy a range of majors; LineTermios::Apply gets this flag with each change
  // of settings.
  pseudoTerminal_ =
      S_ISCHR(status.st_mode) &&
      major(status.st_rdev) >= UNIX98_PTY_SLAVE_MAJOR &&
      major(status.st_rdev) < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
  inode_ = status.st_ino;
  // Forces the first transfer to apply its settings, even when they match those of an earlier
  // open.
  applied_.reset();
  detail->clear();
  return SerialStatus::kOk;
}

// Fits the BusletLine interface; the deadline has no use here.
SerialStatus SerialPort::Open(Clock::time_point, std::string* detail) {
  return Open(detail);
}

bool SerialPort::IsOpen() const { return fd_ >= 0; }

// Does nothing on a closed port, because fd_ is then -1.
void SerialPort::Close() {
  if (fd_ < 0) return;
  // Exclusive mode outlives this descriptor while another one is open.
  ::ioctl(fd_, TIOCNXCL);
  // Output still queued (a write given up) would hold close() until the
  // driver's closing wait ends.
  ::tcflush(fd_, TCIOFLUSH);
  ::close(fd_);
  fd_ = -1;
  // Cleared so the next Open applies the settings again instead of trusting the cache.
  applied_.reset();
}

SerialTransfer SerialPort::Transfer(const SerialLineSettings& settings,
                                    const std::vector<std::uint8_t>& frame,
                                    int timeoutMs, const ReplyFraming& framing,
                                    Clock::time_point deadline) {
  // total includes the quiet wait, since start is taken before it.
  const Clock::time_point start = Clock::now();
  SerialTransfer transfer;
  // Before stale input is dropped: what the line still brings meanwhile
  // goes with it.
  if (start < quietUntil_) {
    // The sleep never passes the deadline; if quietUntil_ lies beyond it, the later phases find no
    // time left and end the transfer.
    std::this_thread::sleep_until(std::min(quietUntil_, deadline));
  }
  // Each phase runs only if every phase before it returned kOk; the first other status is what the
  // transfer reports.
  SerialStatus status = Prepare(settings, &transfer);
  if (status == SerialStatus::kOk) {
    status = WriteAndDrain(frame, settings.CharacterMicroseconds(), deadline,
                           &transfer);
  }
  if (status == SerialStatus::kOk && options_.echo) {
    status = DropEcho(frame.size(), deadline, &transfer);
  }
  if (status == SerialStatus::kOk) {
    status = AwaitFirstByte(std::chrono::milliseconds(std::max(timeoutMs, 0)),
                            deadline, &transfer);
  }
  if (status == SerialStatus::kOk) {
    // The gap ends the reply when framing cannot, and interFrame is the quiet kept after a reply
    // that framing ended.
    status = ReadToEnd(framing, Gap(settings),
                       microseconds(settings.InterFrameMicroseconds()),
                       deadline, &transfer);
  }
  transfer.status = status;
  transfer.total = ToMicros(Clock::now() - start);
  return transfer;
}

SerialStatus SerialPort::Prepare(const SerialLineSettings& settings,
                                 SerialTransfer* transfer) {
  std::string* detail = &transfer->detail;
  // A transfer on a closed port fails without touching the device.
  if (fd_ < 0) {
    *detail = "port not open";
    return SerialStatus::kFailed;
  }
  // Checked first, so settings are never written to a device other than the one opened.
  SerialStatus status = CheckDeviceFile(detail);
  if (status == SerialStatus::kOk) status = ApplySettings(settings, detail);
  // Input is dropped after the settings change, so bytes received at the old speed never reach the
  // reply.
  if (status == SerialStatus::kOk) status = DropStaleInput(detail);
  if (status == SerialStatus::kOk &&
      options_.direction == SerialDirection::kRts) {
    // RTS goes up before the write, so the transceiver already drives the line when the first bit
    // leaves.
    status = SetRts(true, detail);
  }
  return status;
}

SerialStatus SerialPort::WriteAndDrain(const std::vector<std::uint8_t>& frame,
                                       int characterMicroseconds,
                                       Clock::time_point deadline,
                                       SerialTransfer* transfer) {
  std::string* detail = &transfer->detail;
  const Clock::time_point writeStart = Clock::now();
  // The frame's time on the wire, counted from the start of the write: 8 bytes at 9600 8N1 take
  // 1042 µs each, so they end 8336 µs later.
  const Clock::time_point frameEnd =
      writeStart + microseconds(static_cast<std::int64_t>(frame.size()) *
                                characterMicroseconds);
  SerialStatus status = Write(frame, deadline, detail);
  if (status == SerialStatus::kOk) {
    status = WaitSent(frameEnd, characterMicroseconds, deadline, detail);
  }
  if (status == SerialStatus::kOk &&
      options_.direction == SerialDirection::kRts) {
    // RTS drops only after WaitSent saw the last character leave; dropping it sooner would cut off
    // the frame's tail.
    status = SetRts(false, detail);
  }
  if (status == SerialStatus::kOk) {
    // writeTime is set only on success and spans the write, the drain and the RTS drop.
    transfer->writeTime = ToMicros(Clock::now() - writeStart);
  }
  return status;
}

SerialStatus SerialPort::DropEcho(std::size_t size, Clock::time_point deadline,
                                  SerialTransfer* transfer) {
  std::string* detail = &transfer->detail;
  // The echo comes back while the frame leaves, so it is due when the
  // frame has been sent: one that does not come is the adapter's or the
  // wiring's fault, not the device's, whatever the record's time-out.
  const Clock::time_point echoUntil =
      std::min(Clock::now() + kEchoMargin, deadline);
  std::vector<std::uint8_t> echo;
  // At most the echo's size is read, so a reply right behind the echo stays in the driver for
  // AwaitFirstByte.
  while (echo.size() < size) {
    // One end time holds for every pass: the whole echo must arrive by it, not each byte within
    // its own margin.
    SerialStatus status = WaitReadable(echoUntil, detail);
    if (status == SerialStatus::kSilent) {
      *detail = "echo missing: only " + std::to_string(echo.size()) + " of " +
                std::to_string(size) + " sent bytes came back within " +
                std::to_string(kEchoMargin.count()) + " ms";
      return SerialStatus::kEchoMissing;
    }
    if (status == SerialStatus::kOk) {
      status = ReadAvailable(&echo, size, detail);
    }
    if (status != SerialStatus::kOk) return status;
  }
  return SerialStatus::kOk;
}

SerialStatus SerialPort::AwaitFirstByte(milliseconds timeout,
                                        Clock::time_point deadline,
                                        SerialTransfer* transfer) {
  std::string* detail = &transfer->detail;
  const Clock::time_point waitStart = Clock::now();
  // The time-out counts from after the drain and the echo, that is, from the frame having left.
  const Clock::time_point until = std::min(waitStart + timeout, deadline);
  // A readable event with nothing to read leaves the reply empty, and the loop waits again until
  // `until`.
  while (transfer->reply.empty()) {
    SerialStatus status = WaitReadable(until, detail);
    // The message names the deadline when the deadline, not the time-out, ended the wait, as with
    // a 1000 ms time-out and 300 ms left before the deadline.
    if (status == SerialStatus::kSilent) {
      *detail = until == deadline ? "no reply before the deadline"
                                  : "no reply within " +
                                        std::to_string(timeout.count()) + " ms";
    }
    if (status == SerialStatus::kOk) {
      // Takes everything readable now, so these first bytes may already be a whole reply for
      // ReadToEnd to check.
      status = ReadAvailable(&transfer->reply, SIZE_MAX, detail);
    }
    if (status != SerialStatus::kOk) return status;
  }
  // The time from the end of sending to the first read that returned data.
  transfer->firstByteWait = ToMicros(Clock::now() - waitStart);
  return SerialStatus::kOk;
}

SerialStatus SerialPort::ReadToEnd(const ReplyFraming& framing,
                                   microseconds gap, microseconds interFrame,
                                   Clock::time_point deadline,
                                   SerialTransfer* transfer) {
  std::string* detail = &transfer->detail;
  for (;;) {
    // A nonzero length means framing found a whole reply in the bytes received so far.
    const std::size_t complete = framing.CompleteLength(transfer->reply);
    if (complete != 0) {
      // What came after the reply is no part of it; the next transfer
      // drops whatever is left of it.
      transfer->reply.resize(complete);
      // The device may still be at the end of its frame for the line: the
      // next frame keeps the silence between frames that Modbus RTU asks.
      quietUntil_ = Clock::now() + interFrame;
      return SerialStatus::kOk;
    }
    // The gap starts over after each batch of bytes, so only silence for the whole gap ends the
    // reply: 10 ms at 9600 8N1 with gapMs 0.
    const Clock::time_point gapEnd = Clock::now() + gap;
    SerialStatus status = WaitReadable(std::min(gapEnd, deadline), detail);
    // Silence for a whole gap is a normal end: kOk with whatever arrived, even if framing would
    // call it incomplete.
    if (status == SerialStatus::kSilent) {
      // Clears any detail left from an earlier wait; the note is set only when the deadline, not
      // the gap, cut the wait short.
      detail->clear();
      if (gapEnd > deadline) *detail = "reply cut at the deadline";
      return SerialStatus::kOk;
    }
    if (status == SerialStatus::kOk) {
      status = ReadAvailable(&transfer->reply, SIZE_MAX, detail);
    }
    if (status != SerialStatus::kOk) return status;
  }
}

SerialStatus SerialPort::Fail(const std::string& what, int error,
                              std::string* detail) {
  *detail = what + ": " + ErrorText(error);
  // After a kFailed from here the descriptor is gone, and callers must not use fd_ again before
  // another Open.
  Close();
  return SerialStatus::kFailed;
}

SerialStatus SerialPort::CheckDeviceFile(std::string* detail) {
  struct stat status {};
  if (::stat(options_.devicePath.c_str(), &status) != 0) {
    const int error = errno;
    // A stat failure other than a missing path is reported with its error text; a missing path
    // gets its own message below.
    if (!IsMissing(error)) {
      return Fail("stat " + options_.devicePath, error, detail);
    }
    *detail = "device file " + options_.devicePath + " gone";
    // The port is closed here too, so the caller's next Open finds the new device or reports it
    // missing.
    Close();
    return SerialStatus::kFailed;
  }
  // Either number differing means the path now leads to another device or to a recreated node.
  if (status.st_rdev != device_ || status.st_ino != inode_) {
    *detail = "device file " + options_.devicePath + " replaced";
    Close();
    return SerialStatus::kFailed;
  }
  return SerialStatus::kOk;
}

SerialStatus SerialPort::ApplySettings(const SerialLineSettings& settings,
                                       std::string* detail) {
  // Transfers that repeat the same settings skip the termios calls.
  if (applied_ && *applied_ == settings) return SerialStatus::kOk;
  // Unknown until read back: a refused or partial change is tried again.
  applied_.reset();
  int error = 0;
  switch (LineTermios::Apply(fd_, settings, pseudoTerminal_, detail, &error)) {
    case LineTermios::Outcome::kApplied:
      applied_ = settings;
      return SerialStatus::kOk;
    // Unusable settings leave the port open: a record at other settings may still use it.
    case LineTermios::Outcome::kUnusable:
      return SerialStatus::kBadSettings;
    case LineTermios::Outcome::kFailed:
      break;
  }
  // Apply's detail becomes the prefix, and Fail appends the text of `error`.
  return Fail(*detail, error, detail);
}

SerialStatus SerialPort::DropStaleInput(std::string* detail) {
  // After the flush, the read takes whatever arrived since, until read reports EAGAIN.
  if (::tcflush(fd_, TCIFLUSH) != 0) return Fail("tcflush", errno, detail);
  std::vector<std::uint8_t> stale;
  return ReadAvailable(&stale, SIZE_MAX, detail);
}

SerialStatus SerialPort::SetRts(bool raised, std::string* detail) {
  int bits = TIOCM_RTS;
  // TIOCMBIS sets and TIOCMBIC clears only the bits given, here RTS alone.
  if (::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
    return Fail(raised ? "raise RTS" : "drop RTS", errno, detail);
  }
  return SerialStatus::kOk;
}

SerialStatus SerialPort::Write(const std::vector<std::uint8_t>& frame,
                               Clock::time_point deadline,
                               std::string* detail) {
  std::size_t written = 0;
  while (written < frame.size()) {
    const ssize_t count =
        ::write(fd_, frame.data() + written, frame.size() - written);
    // Partial writes are normal on a nonblocking tty; the loop goes on from the first byte not yet
    // written.
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) return Fail("write", errno, detail);
    // EAGAIN or a zero count means the output buffer is full, so it waits for room, but no later
    // than the deadline.
    const int events = PollUntil(fd_, POLLOUT, deadline);
    if (events < 0) return Fail("poll", errno, detail);
    if (events == 0) {
      *detail = "write of " + std::to_string(written) + " of " +
                std::to_string(frame.size()) +
                " bytes not done by the deadline";
      // A write stuck at the deadline closes the port, and Close flushes the rest still queued.
      Close();
      return SerialStatus::kFailed;
    }
    if ((events & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return Fail("write", EIO, detail);
    }
  }
  return SerialStatus::kOk;
}

SerialStatus SerialPort::WaitSent(Clock::time_point frameEnd,
                                  int characterMicroseconds,
                                  Clock::time_point deadline,
                                  std::string* detail) {
  const auto late = [&] {
    *detail = "frame not sent by the deadline";
    Close();
    return SerialStatus::kFailed;
  };
  // A frame that cannot have left by the deadline fails at once instead of sleeping into it.
  if (frameEnd > deadline) return late();
  std::this_thread::sleep_until(frameEnd);
  const microseconds character(characterMicroseconds);
  bool queued = false;
  for (;;) {
    int pending = 0;
    // TIOCOUTQ gives the number of bytes still in the driver's output queue.
    if (::ioctl(fd_, TIOCOUTQ, &pending) != 0) {
      // A driver without an output queue to ask: the frame time is all.
      if (errno == ENOTTY || errno == EINVAL) return SerialStatus::kOk;
      return Fail("TIOCOUTQ", errno, detail);
    }
    if (pending <= 0) break;
    queued = true;
    if (Clock::now() >= deadline) return late();
    // Sleeps about as long as the queued bytes take, but never less than 1 ms: 3 bytes at 1042 µs
    // sleep 3126 µs.
    const microseconds step = std::max(character * pending, kMinDrainStep);
    std::this_thread::sleep_until(std::min(Clock::now() + step, deadline));
  }
  // The queue empties when the last character enters the shift register.
  if (queued) {
    // One more character covers the one still shifting out; it is skipped when the queue was
    // already empty at frameEnd.
    if (Clock::now() + character > deadline) return late();
    std::this_thread::sleep_for(character);
  }
  return SerialStatus::kOk;
}

SerialStatus SerialPort::ReadAvailable(std::vector<std::uint8_t>* bytes,
                                       std::size_t limit, std::string* detail) {
  std::uint8_t chunk[kReadChunk];
  // The limit counts the vector's whole size, bytes already in it included.
  while (bytes->size() < limit) {
    const ssize_t count =
        ::read(fd_, chunk, std::min(sizeof chunk, limit - bytes->size()));
    if (count > 0) {
      bytes->insert(bytes->end(), chunk, chunk + count);
      continue;
    }
    // A zero count or EAGAIN means nothing more is readable now; both return kOk and leave the
    // waiting to the caller.
    if (count == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) break;
    return Fail("read", errno, detail);
  }
  return SerialStatus::kOk;
}

SerialStatus SerialPort::WaitReadable(Clock::time_point until,
                                      std::string* detail) {
  const int events = PollUntil(fd_, POLLIN, until);
  if (events < 0) return Fail("poll", errno, detail);
  if (events == 0) return SerialStatus::kSilent;
  // POLLNVAL means the descriptor itself is invalid, reported as EBADF.
  if ((events & POLLNVAL) != 0) return Fail("poll", EBADF, detail);
  // A hangup gets its own message and closes the port.
  if ((events & POLLHUP) != 0) {
    *detail = "port hung up";
    Close();
    return SerialStatus::kFailed;
  }
  if ((events & POLLERR) != 0) return Fail("poll", EIO, detail);
  return SerialStatus::kOk;
}

microseconds SerialPort::Gap(const SerialLineSettings& settings) const {
  // A configured gapMs wins even below 10 ms; the 3.5-character default is raised to 10 ms, so at
  // 1200 baud 8N1 it stays about 29 ms.
  if (options_.gapMs > 0) return milliseconds(options_.gapMs);
  const microseconds gap(settings.InterFrameMicroseconds());
  return std::max(gap, kMinGap);
}

}  // namespace tool
