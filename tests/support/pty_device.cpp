/*
 * Puts a simulated device on the master side of a pseudo-terminal whose slave the port under test
 * opens. The constructor makes a non-blocking wake pipe, opens the pty with its own slave
 * descriptor in raw mode, and starts Run on a thread. Run gathers bytes until kRequestIdleMs of
 * quiet; Serve then records the request, asks the device for an answer with the current Behaviour
 * and line settings, and writes the answer back through Send and WriteAll. Stop writes one byte to
 * the wake pipe, which ends Run's poll and any Pause, then joins the thread and drains the pipe so
 * that a later Start begins clean. mutex_ guards the descriptors, paths, settings and recorded
 * requests; the thread copies what it needs under the lock and calls the device outside it.
 */
#include "support/pty_device.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tool {
namespace testing {
namespace {

// The silence on the master side that ends a request.
constexpr int kRequestIdleMs = 5;

// The baud code of each termios speed.
struct SpeedCode {
  speed_t speed;
  std::uint8_t code;
};
// Only these eight speeds map to a code; any other output speed leaves baudCode as a default
// LineSettings has it.
constexpr SpeedCode kSpeedCodes[] = {
    {B1200, 0},  {B2400, 1},  {B4800, 2},  {B9600, 3},
    {B19200, 4}, {B38400, 5}, {B57600, 6}, {B115200, 7},
};

// The format-byte data-bit code of each character size.
struct SizeCode {
  tcflag_t size;
  std::uint8_t code;
};
constexpr SizeCode kSizeCodes[] = {{CS5, 0}, {CS6, 1}, {CS7, 2}, {CS8, 3}};

// OR-ed into the format byte after the data-bit code: CS8 with two stop bits and odd parity gives
// 3 | 0x08 | 0x30 = 0x3B.
constexpr std::uint8_t kTwoStopBits = 0x08;
constexpr std::uint8_t kEvenParity = 0x10;
constexpr std::uint8_t kOddParity = 0x30;

}  // namespace

PtyDevice::PtyDevice(stand_in::SimulatedDevice* device) : device_(device) {
  int pipeFds[2];
  // Non-blocking, so that Stop can drain the pipe by reading until read fails instead of blocking.
  EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0)
      << std::strerror(errno);
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  OpenPty();
  Start();
}

PtyDevice::PtyDevice(std::unique_ptr<stand_in::SimulatedDevice> device)
    : PtyDevice(device.get()) {
  // device_ already points at the device and the running thread uses that pointer; moving the
  // unique_ptr into owned_ only keeps the device alive.
  owned_ = std::move(device);
}

PtyDevice::~PtyDevice() {
  // The thread is joined before the descriptors it polls are closed; the pipe is closed last
  // because Stop writes to it.
  Stop();
  ClosePty();
  if (!linkPath_.empty()) ::unlink(linkPath_.c_str());
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string PtyDevice::SlavePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slavePath_;
}

void PtyDevice::LinkAt(const std::string& linkPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new link renamed over the old one: the path never goes missing.
  const std::string fresh = linkPath + ".new";
  ::unlink(fresh.c_str());
  ASSERT_EQ(::symlink(slavePath_.c_str(), fresh.c_str()), 0)
      << fresh << ": " << std::strerror(errno);
  ASSERT_EQ(::rename(fresh.c_str(), linkPath.c_str()), 0)
      << linkPath << ": " << std::strerror(errno);
  linkPath_ = linkPath;
}

void PtyDevice::SetBehaviour(Behaviour behaviour) {
  std::lock_guard<std::mutex> lock(mutex_);
  behaviour_ = std::move(behaviour);
}

void PtyDevice::SetLineSettings(
    std::optional<stand_in::LineSettings> settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  lineSettings_ = settings;
}

termios PtyDevice::SlaveTermios() const {
  std::lock_guard<std::mutex> lock(mutex_);
  termios settings{};
  EXPECT_EQ(::tcgetattr(slave_, &settings), 0) << std::strerror(errno);
  return settings;
}

void PtyDevice::Send(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteAll(bytes);
}

void PtyDevice::Vanish() {
  // The thread is stopped first, so it is no longer polling the master when ClosePty closes it.
  Stop();
  ClosePty();
}

void PtyDevice::Reappear() {
  OpenPty();
  // LinkAt runs again against the new slavePath_ and renames a fresh link over the dangling one.
  if (!linkPath_.empty()) LinkAt(linkPath_);
  Start();
}

std::vector<std::vector<std::uint8_t>> PtyDevice::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void PtyDevice::OpenPty() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0) << "posix_openpt: " << std::strerror(errno);
  char name[64];
  // grantpt and unlockpt must succeed before the slave can be opened; ptsname_r writes the slave's
  // path into the 64-byte buffer.
  ASSERT_TRUE(::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
              ::ptsname_r(master, name, sizeof name) == 0)
      << std::strerror(errno);
  master_ = master;
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave_, 0) << name << ": " << std::strerror(errno);
  // Raw from the start: a cooked slave would echo the device's bytes.
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &raw), 0);
}

void PtyDevice::ClosePty() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both descriptors are reset to -1 below, so a second ClosePty, as after Vanish and then the
  // destructor, closes nothing.
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = -1;
  master_ = -1;
  slavePath_.clear();
}

void PtyDevice::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // If OpenPty failed there is no master and no thread is started, so a later Stop finds thread_
  // unjoinable and returns at once.
  if (master_ >= 0) thread_ = std::thread(&PtyDevice::Run, this);
}

void PtyDevice::Stop() {
  if (!thread_.joinable()) return;
  const char stop = 's';
  EXPECT_EQ(::write(wakeWrite_, &stop, 1), 1);
  thread_.join();
  // Draining the byte keeps the next thread's first poll from returning at once.
  char drained;
  while (::read(wakeRead_, &drained, 1) == 1) {
  }
}

void PtyDevice::Run() {
  int master;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    master = master_;
  }
  std::vector<std::uint8_t> request;
  for (;;) {
    pollfd fds[] = {{master, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // Waits for a request without end, then for the idle that ends it.
    const int ready = ::poll(fds, 2, request.empty() ? -1 : kRequestIdleMs);
    if (ready < 0 && errno == EINTR) continue;
    // Any event on the wake pipe ends the thread, and a partly gathered request is dropped.
    if (ready < 0 || fds[1].revents != 0) return;
    if (ready == 0) {
      Serve(request);
      request.clear();
      continue;
    }
    if ((fds[0].revents & POLLIN) == 0) return;
    std::uint8_t chunk[256];
    const ssize_t count = ::read(master, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    request.insert(request.end(), chunk, chunk + count);
  }
}

void PtyDevice::Serve(const std::vector<std::uint8_t>& request) {
  Behaviour behaviour;
  std::optional<stand_in::LineSettings> line;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    behaviour = behaviour_;
    // Settings given through SetLineSettings take precedence; otherwise they are read from the
    // slave, under the lock because slave_ can change.
    line = lineSettings_ ? lineSettings_ : LineFromTermios();
  }
  // The echo is sent before the device is asked, and it goes out even when the device answers
  // nothing.
  if (behaviour.echo) Send(request);
  const std::optional<std::vector<std::uint8_t>> answer =
      device_->Answer(line, request);
  if (behaviour.silent || !answer) return;
  if (!Pause(behaviour.replyDelay)) return;
  if (!behaviour.garbage.empty()) Send(behaviour.garbage);
  const std::size_t chunkSize =
      behaviour.chunkSize == 0 ? answer->size() : behaviour.chunkSize;
  for (std::size_t at = 0; at < answer->size(); at += chunkSize) {
    if (at > 0 && !Pause(behaviour.chunkPause)) return;
    const auto begin = answer->begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = answer->begin() + static_cast<std::ptrdiff_t>(std::min(
                                           at + chunkSize, answer->size()));
    Send(std::vector<std::uint8_t>(begin, end));
  }
}

bool PtyDevice::Pause(std::chrono::milliseconds pause) {
  if (pause.count() <= 0) return true;
  pollfd wake{wakeRead_, POLLIN, 0};
  // poll returns 0 only on time-out; a wake byte or a poll error gives false.
  return ::poll(&wake, 1, static_cast<int>(pause.count())) == 0;
}

void PtyDevice::WriteAll(const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size() && master_ >= 0) {
    const ssize_t count =
        ::write(master_, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A failing or zero-byte write other than EINTR fails the test once, and the rest of the
      // bytes are dropped.
      ADD_FAILURE() << "write to the pty master: " << std::strerror(errno);
      return;
    }
    written += static_cast<std::size_t>(count);
  }
}

stand_in::LineSettings PtyDevice::LineFromTermios() const {
  stand_in::LineSettings line;
  termios settings{};
  // If tcgetattr fails, the default LineSettings is returned.
  if (::tcgetattr(slave_, &settings) != 0) return line;
  for (const SpeedCode& entry : kSpeedCodes) {
    if (entry.speed == ::cfgetospeed(&settings)) line.baudCode = entry.code;
  }
  for (const SizeCode& entry : kSizeCodes) {
    if (entry.size == (settings.c_cflag & CSIZE))
      line.params.format = entry.code;
  }
  if ((settings.c_cflag & CSTOPB) != 0) line.params.format |= kTwoStopBits;
  // A pty drops PARENB; the port's INPCK tells parity on.
  if ((settings.c_cflag & PARENB) != 0 || (settings.c_iflag & INPCK) != 0) {
    line.params.format |=
        (settings.c_cflag & PARODD) != 0 ? kOddParity : kEvenParity;
  }
  return line;
}

}  // namespace testing
}  // namespace tool
