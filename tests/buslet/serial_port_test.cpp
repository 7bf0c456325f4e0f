// Drives SerialPort against the stand-in's device models at the far end of
// pseudo-terminals. Time bounds are loose (sanitizers, emulation): they
// check which of two things came first, not how fast the port is.
#include "buslet/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rs485_stand_in/compoway_frame.h"
#include "rs485_stand_in/fixed_device.h"
#include "rs485_stand_in/km50_device.h"
#include "rs485_stand_in/modbus_crc.h"
#include "rs485_stand_in/weather_sensor_device.h"
#include "support/pty_device.h"

namespace tool {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::PtyDevice;

// Default settings, which the weather sensor below hears as 9600 baud 8N1.
const SerialLineSettings k9600;

Bytes Framed(Bytes body) {
  stand_in::AppendModbusCrc(&body);
  return body;
}

// A weather sensor's probe and a register reply of another device.
const Bytes kProbe = Framed({0x01, 0x46, 0x05});
// Function 0x03 is not the probe's 0x46, so framing chosen from kProbe cannot end this reply by
// its form, and it ends at the gap.
const Bytes kReply = Framed({0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78});

// A descriptor of its own for `path`, closed on destruction.
struct Descriptor {
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK makes reads
  // return at once when nothing is waiting.
  explicit Descriptor(const std::string& path)
      : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Descriptor() { ::close(fd); }
  int fd;
};

// A fresh directory, removed with what is left in it on destruction.
struct TempDirectory {
  // mkdtemp fills in the XXXXXX in place. If it fails, path stays empty.
  TempDirectory() {
    char name[] = "/tmp/serial_port_test_XXXXXX";
    if (::mkdtemp(name) != nullptr) path = name;
  }
  ~TempDirectory() { std::filesystem::remove_all(path); }
  std::string path;
};

class SerialPortTest : public ::testing::Test {
 protected:
  // The fixture's pty answers kProbe with kReply, and tests that need another device build a pty
  // of their own.
  SerialPortTest() : pty_(std::make_unique<stand_in::FixedDevice>(kReply)) {}

  // An open port on the pty's slave.
  std::unique_ptr<SerialPort> OpenPort(SerialPortOptions options = {}) {
    // An empty path means the fixture's own pty.
    if (options.devicePath.empty()) options.devicePath = pty_.SlavePath();
    auto port = std::make_unique<SerialPort>(options);
    std::string detail;
    EXPECT_EQ(port->Open(&detail), SerialStatus::kOk) << detail;
    return port;
  }

  // Framing is chosen from the frame itself, so a reply whose form it knows can end before the
  // gap. The 10 s deadline lies beyond every time-out used, so the time-out decides.
  static SerialTransfer Run(SerialPort& port, const Bytes& frame,
                            const SerialLineSettings& settings = k9600,
                            int timeoutMs = 2000) {
    return port.Transfer(settings, frame, timeoutMs,
                         ReplyFraming::ForRequest(frame),
                         Clock::now() + std::chrono::seconds(10));
  }

  PtyDevice pty_;
};

// A pty keeps the speed, CSTOPB, PARODD and INPCK as set but always reads
// back CS8 without PARENB: data bits cannot be seen, parity shows as INPCK.
struct LineCase {
  SerialLineSettings settings;
  // The speed the pty must report for both output and input.
  speed_t speed;
  // True when INPCK is set, the only sign of parity the pty keeps.
  bool parity;
  bool odd;
  bool twoStopBits;
};

class SerialPortLineTest : public SerialPortTest,
                           public ::testing::WithParamInterface<LineCase> {};

TEST_P(SerialPortLineTest, SettingsReachTheLine) {
  const LineCase& line = GetParam();
  auto port = OpenPort();
  const SerialTransfer exchange = Run(*port, kProbe, line.settings);
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  const termios seen = pty_.SlaveTermios();
  EXPECT_EQ(::cfgetospeed(&seen), line.speed);
  EXPECT_EQ(::cfgetispeed(&seen), line.speed);
  EXPECT_EQ((seen.c_iflag & INPCK) != 0, line.parity);
  EXPECT_EQ((seen.c_cflag & PARODD) != 0, line.odd);
  EXPECT_EQ((seen.c_cflag & CSTOPB) != 0, line.twoStopBits);
  // Neither hardware flow control nor mark/space parity may be left on.
  EXPECT_EQ(seen.c_cflag & (CRTSCTS | CMSPAR), 0u);
  // Software flow control must be off too, or the bytes 0x11 and 0x13 in data would be taken as
  // XON and XOFF.
  EXPECT_EQ(seen.c_iflag & (IXON | IXOFF), 0u);
}

// The data bits in these cases (7, 5 and 6) cannot be checked, since the pty always reads back
// CS8.
INSTANTIATE_TEST_SUITE_P(
    Lines, SerialPortLineTest,
    ::testing::Values(
        LineCase{{9600, 8, 1, SerialParity::kNone}, B9600, false, false, false},
        LineCase{
            {19200, 7, 1, SerialParity::kEven}, B19200, true, false, false},
        LineCase{{4800, 8, 2, SerialParity::kOdd}, B4800, true, true, true},
        LineCase{
            {115200, 5, 1, SerialParity::kNone}, B115200, false, false, false},
        LineCase{{1200, 6, 2, SerialParity::kEven}, B1200, true, false, true}));

TEST_F(SerialPortTest, SettingsAreAppliedOnlyWhenTheyChange) {
  auto port = OpenPort();
  ASSERT_EQ(Run(*port, kProbe).status, SerialStatus::kOk);
  // Another holder changes the speed behind the port's back.
  Descriptor other(pty_.SlavePath());
  termios changed = pty_.SlaveTermios();
  ::cfsetspeed(&changed, B1200);
  // Speed is changed through a second descriptor, so the port's cached settings no longer match
  // the device.
  ASSERT_EQ(::tcsetattr(other.fd, TCSANOW, &changed), 0);

  ASSERT_EQ(Run(*port, kProbe).status, SerialStatus::kOk);
  termios seen = pty_.SlaveTermios();
  // Still 1200 shows the port compared the new settings with the last ones it applied, not with
  // the device, and wrote nothing.
  EXPECT_EQ(::cfgetospeed(&seen), B1200) << "same settings set again";

  const SerialLineSettings faster{19200, 8, 1, SerialParity::kNone};
  ASSERT_EQ(Run(*port, kProbe, faster).status, SerialStatus::kOk);
  seen = pty_.SlaveTermios();
  EXPECT_EQ(::cfgetospeed(&seen), B19200);
}

TEST_F(SerialPortTest, SettingsWithoutTermiosFormAreRefusedAndPortStays) {
  auto port = OpenPort();
  for (const SerialLineSettings& bad :
       {SerialLineSettings{12345, 8, 1, SerialParity::kNone},
        SerialLineSettings{9600, 9, 1, SerialParity::kNone},
        SerialLineSettings{9600, 8, 3, SerialParity::kNone}}) {
    // A rate with no termios speed, 9 data bits and 3 stop bits are refused before anything
    // reaches the line.
    EXPECT_EQ(Run(*port, kProbe, bad).status, SerialStatus::kBadSettings);
  }
  EXPECT_TRUE(port->IsOpen());
  EXPECT_TRUE(pty_.Requests().empty()) << "nothing sent on a refused line";
  EXPECT_EQ(Run(*port, kProbe).status, SerialStatus::kOk);
}

TEST_F(SerialPortTest, DeviceHearsTheLineThePortSet) {
  // Answers only at 9600 baud, 8N1, as the sensor's own settings say.
  stand_in::WeatherSensorDevice sensor(1, 2, 0, 0);
  // This pty answers through the sensor model, which here echoes the probe back as its reply.
  PtyDevice pty(&sensor);
  auto port = OpenPort({pty.SlavePath()});
  const SerialTransfer heard = Run(*port, kProbe);
  ASSERT_EQ(heard.status, SerialStatus::kOk) << heard.detail;
  EXPECT_EQ(heard.reply, kProbe);
  const SerialLineSettings other{19200, 8, 1, SerialParity::kNone};
  // At 19200 the sensor hears nothing it understands, so the 200 ms time-out runs out with no
  // reply.
  EXPECT_EQ(Run(*port, kProbe, other, 200).status, SerialStatus::kSilent);
}

TEST_F(SerialPortTest, ReplyIsGatheredFromChunks) {
  PtyDevice::Behaviour chunks;
  chunks.chunkSize = 2;
  chunks.chunkPause = milliseconds(20);
  pty_.SetBehaviour(chunks);
  // The fourth option is the gap. Its 300 ms outlasts the 20 ms pauses between two-byte chunks, so
  // the chunks join into one reply.
  auto port = OpenPort({pty_.SlavePath(), SerialDirection::kAuto, false, 300});
  const SerialTransfer exchange = Run(*port, kProbe);
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  EXPECT_EQ(exchange.reply, kReply);
  EXPECT_EQ(pty_.Requests(), std::vector<Bytes>{kProbe});
}

TEST_F(SerialPortTest, GapEndsTheReply) {
  PtyDevice::Behaviour chunks;
  chunks.chunkSize = 3;
  chunks.chunkPause = milliseconds(800);
  pty_.SetBehaviour(chunks);
  // A 50 ms gap is far shorter than the 800 ms pause, so the reply ends after the first three-byte
  // chunk.
  auto port = OpenPort({pty_.SlavePath(), SerialDirection::kAuto, false, 50});
  const SerialTransfer exchange = Run(*port, kProbe);
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  EXPECT_EQ(exchange.reply, Bytes(kReply.begin(), kReply.begin() + 3));
  EXPECT_LT(exchange.total, milliseconds(800));
}

TEST_F(SerialPortTest, GarbageBeforeTheFrameIsPartOfTheReply) {
  PtyDevice::Behaviour noisy;
  noisy.garbage = {0xFF, 0x00, 0x02, 0x03};
  pty_.SetBehaviour(noisy);
  auto port = OpenPort();
  const SerialTransfer exchange = Run(*port, kProbe);
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  Bytes expected = noisy.garbage;
  expected.insert(expected.end(), kReply.begin(), kReply.end());
  // Bytes arriving ahead of the reply are kept, not stripped. Only what comes before sending is
  // dropped.
  EXPECT_EQ(exchange.reply, expected);
}

TEST_F(SerialPortTest, StaleInputIsDroppedBeforeSending) {
  auto port = OpenPort();
  // These bytes reach the slave before any request is made.
  pty_.Send({0xAA, 0xBB});
  Descriptor watcher(pty_.SlavePath());
  pollfd input{watcher.fd, POLLIN, 0};
  // Waits until the stale bytes are readable on the slave, so they are surely queued when the
  // transfer starts. The reply then shows they were dropped.
  ASSERT_EQ(::poll(&input, 1, 2000), 1) << "the stale bytes never arrived";
  const SerialTransfer exchange = Run(*port, kProbe);
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  EXPECT_EQ(exchange.reply, kReply);
}

TEST_F(SerialPortTest, AdapterEchoIsDropped) {
  PtyDevice::Behaviour echoing;
  echoing.echo = true;
  pty_.SetBehaviour(echoing);
  // The third option tells the port to expect each frame echoed back before the reply.
  auto port = OpenPort({pty_.SlavePath(), SerialDirection::kAuto, true, 0});
  const SerialTransfer exchange = Run(*port, kProbe);
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  EXPECT_EQ(exchange.reply, kReply);

  // The echo alone is no reply.
  echoing.silent = true;
  pty_.SetBehaviour(echoing);
  // With only the echo coming back, the port must not take it as a reply, and reports silence.
  EXPECT_EQ(Run(*port, kProbe, k9600, 200).status, SerialStatus::kSilent);

  // No echo is the adapter's fault, told long before the time-out; the
  // port stays open for the next try.
  echoing.echo = false;
  pty_.SetBehaviour(echoing);
  const SerialTransfer unechoed = Run(*port, kProbe, k9600, 5000);
  EXPECT_EQ(unechoed.status, SerialStatus::kEchoMissing);
  // The missing echo has to be reported well before the 5000 ms time-out, so the port waits for
  // the echo on a shorter bound of its own.
  EXPECT_LT(unechoed.total, milliseconds(4000));
  EXPECT_TRUE(port->IsOpen());
}

TEST_F(SerialPortTest, SilenceIsReportedAfterTheTimeout) {
  PtyDevice::Behaviour silent;
  silent.silent = true;
  pty_.SetBehaviour(silent);
  auto port = OpenPort();
  const SerialTransfer exchange = Run(*port, kProbe, k9600, 300);
  EXPECT_EQ(exchange.status, SerialStatus::kSilent);
  EXPECT_GE(exchange.total, milliseconds(300));
  EXPECT_LT(exchange.total, milliseconds(3000));
  // The detail names the time-out that ran out.
  EXPECT_NE(exchange.detail.find("300 ms"), std::string::npos)
      << exchange.detail;
  EXPECT_TRUE(port->IsOpen());

  // The deadline cuts the time-out short.
  const Clock::time_point start = Clock::now();
  // A deadline 200 ms away ends the wait long before the 5000 ms time-out.
  EXPECT_EQ(port->Transfer(k9600, kProbe, 5000, ReplyFraming::AtGap(),
                           start + milliseconds(200))
                .status,
            SerialStatus::kSilent);
  EXPECT_LT(Clock::now() - start, milliseconds(3000));
}

TEST_F(SerialPortTest, CompowayReplyEndsAtItsCheckByte) {
  stand_in::Km50Device km50(stand_in::Km50Protocol::kCompoWay, 1, 3, 6);
  PtyDevice pty(&km50);
  // The 2000 ms gap is longer than the 1500 ms allowed below, so only the frame's end, its check
  // byte after ETX, can end the reply in time.
  auto port = OpenPort({pty.SlavePath(), SerialDirection::kAuto, false, 2000});
  const SerialTransfer exchange =
      Run(*port, stand_in::MakeCompowayFrame("0100008011234"));
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  EXPECT_EQ(exchange.reply, stand_in::MakeCompowayFrame("010000080100001234"));
  EXPECT_LT(exchange.total, milliseconds(1500));
}

TEST_F(SerialPortTest, ModbusReplyStartingWithStxWaitsForTheGap) {
  // Slave address 2 is the STX byte, so the reply begins like a CompoWay/F frame. Framing chosen
  // from the Modbus request must not treat it as one, so it waits the full 400 ms gap.
  const Bytes fromSlave2 = Framed({0x02, 0x03, 0x02, 0x00, 0x03});
  PtyDevice pty(std::make_unique<stand_in::FixedDevice>(fromSlave2));
  auto port = OpenPort({pty.SlavePath(), SerialDirection::kAuto, false, 400});
  const SerialTransfer exchange =
      Run(*port, Framed({0x02, 0x03, 0x00, 0x00, 0x00, 0x01}));
  ASSERT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
  EXPECT_EQ(exchange.reply, fromSlave2);
  EXPECT_GE(exchange.total, milliseconds(400));
}

TEST_F(SerialPortTest, VanishedPortFailsAndOpensAgainWhenBack) {
  TempDirectory directory;
  const std::string link = directory.path + "/ttyRS485";
  PtyDevice pty(std::make_unique<stand_in::FixedDevice>(kReply));
  // The port opens through a symlink, so the pty can vanish and reappear under the same name.
  pty.LinkAt(link);
  SerialPort port({link});
  std::string detail;
  ASSERT_EQ(port.Open(&detail), SerialStatus::kOk) << detail;
  ASSERT_EQ(Run(port, kProbe).status, SerialStatus::kOk);

  pty.Vanish();
  const SerialTransfer lost = Run(port, kProbe);
  // The lost device fails the transfer and closes the port. A new Open reports the path as
  // missing.
  EXPECT_EQ(lost.status, SerialStatus::kFailed);
  EXPECT_FALSE(lost.detail.empty());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Open(&detail), SerialStatus::kMissing) << detail;

  pty.Reappear();
  ASSERT_EQ(port.Open(&detail), SerialStatus::kOk) << detail;
  const SerialTransfer back = Run(port, kProbe);
  EXPECT_EQ(back.status, SerialStatus::kOk) << back.detail;
  EXPECT_EQ(back.reply, kReply);

  // Replaced while open: the old descriptor leads nowhere.
  pty.Vanish();
  pty.Reappear();
  // The open descriptor still points at the old pty, so the transfer fails even though the path
  // exists again.
  EXPECT_EQ(Run(port, kProbe).status, SerialStatus::kFailed);

  // Gone while a reply is awaited: the hang-up ends the wait.
  PtyDevice::Behaviour silent;
  silent.silent = true;
  pty.SetBehaviour(silent);
  ASSERT_EQ(port.Open(&detail), SerialStatus::kOk) << detail;
  // Removes the pty 200 ms into a 5000 ms wait. The hang-up must end the wait, not the time-out.
  std::thread vanish([&pty] {
    std::this_thread::sleep_for(milliseconds(200));
    pty.Vanish();
  });
  const SerialTransfer hungUp = Run(port, kProbe, k9600, 5000);
  vanish.join();
  EXPECT_EQ(hungUp.status, SerialStatus::kFailed);
  EXPECT_LT(hungUp.total, milliseconds(4000));
  EXPECT_FALSE(port.IsOpen());
}

// Another program holds the port, by its lock (as pyserial's exclusive open
// takes it) or by the tty's exclusive mode (which root's open passes): it
// keeps its unread input and its mode through two tries to open the port.
class SerialPortHeldTest : public SerialPortTest,
                           public ::testing::WithParamInterface<bool> {};

TEST_P(SerialPortHeldTest, PortIsLeftAsTheHolderHasIt) {
  const bool exclusive = GetParam();
  Descriptor held(pty_.SlavePath());
  // qemu-user does not pass TIOCGEXCL on: there nobody can see the mode.
  int mode = -1;
  // Whether TIOCGEXCL works decides both the skip and the later check of the mode.
  const bool modeSeen = ::ioctl(held.fd, TIOCGEXCL, &mode) == 0;
  if (exclusive && !modeSeen) GTEST_SKIP() << "no TIOCGEXCL here";
  // true takes the tty's exclusive mode, false takes an flock lock.
  ASSERT_EQ(exclusive ? ::ioctl(held.fd, TIOCEXCL)
                      : ::flock(held.fd, LOCK_EX | LOCK_NB),
            0);
  const Bytes unread = {0x11, 0x22, 0x33};
  pty_.Send(unread);
  pollfd input{held.fd, POLLIN, 0};
  // Waits until the bytes are readable, so the later read proves the failed opens left them
  // unread.
  ASSERT_EQ(::poll(&input, 1, 2000), 1);
  SerialPort port({pty_.SlavePath()});
  std::string detail;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Two tries, so a first failed open that flushed or changed the port would show on the second.
    EXPECT_EQ(port.Open(&detail), SerialStatus::kBusy) << detail;
  }
  if (modeSeen) {
    ASSERT_EQ(::ioctl(held.fd, TIOCGEXCL, &mode), 0);
    // The holder's exclusive mode is unchanged: set if it was set, still clear if only the lock
    // was held.
    EXPECT_EQ(mode != 0, exclusive);
  }
  Bytes read(8);
  // read returns -1 on error. Clamping to 0 makes that an empty vector, which fails the comparison
  // instead of resizing to a huge size.
  read.resize(std::max<ssize_t>(0, ::read(held.fd, read.data(), read.size())));
  EXPECT_EQ(read, unread);
}

INSTANTIATE_TEST_SUITE_P(LockOrExclusiveMode, SerialPortHeldTest,
                         ::testing::Bool());

TEST_F(SerialPortTest, HeldOrMissingPortIsNotOpened) {
  Descriptor holder(pty_.SlavePath());
  ASSERT_EQ(::flock(holder.fd, LOCK_EX | LOCK_NB), 0);
  SerialPort port({pty_.SlavePath()});
  std::string detail;
  EXPECT_EQ(port.Open(&detail), SerialStatus::kBusy);
  EXPECT_FALSE(detail.empty());
  EXPECT_FALSE(port.IsOpen());
  ::flock(holder.fd, LOCK_UN);
  EXPECT_EQ(port.Open(&detail), SerialStatus::kOk) << detail;
  // The open port holds the device's lock itself, so a second SerialPort on the same path is busy.
  EXPECT_EQ(SerialPort({pty_.SlavePath()}).Open(&detail), SerialStatus::kBusy)
      << "a second port on the same device";

  SerialPort missing({"/dev/serial_port_test_no_such_tty"});
  EXPECT_EQ(missing.Open(&detail), SerialStatus::kMissing);
  // A port that never opened fails the transfer at once, even with a deadline of now.
  EXPECT_EQ(
      missing.Transfer(k9600, kProbe, 100, ReplyFraming::AtGap(), Clock::now())
          .status,
      SerialStatus::kFailed);
}

TEST_F(SerialPortTest, PortsRunInParallel) {
  constexpr milliseconds kDelay(500);
  PtyDevice::Behaviour slow;
  slow.replyDelay = kDelay;
  std::vector<std::unique_ptr<PtyDevice>> ptys;
  std::vector<std::unique_ptr<SerialPort>> ports;
  for (int i = 0; i < 3; ++i) {
    ptys.push_back(std::make_unique<PtyDevice>(
        std::make_unique<stand_in::FixedDevice>(kReply)));
    ptys.back()->SetBehaviour(slow);
    ports.push_back(OpenPort({ptys.back()->SlavePath()}));
  }
  std::vector<SerialTransfer> exchanges(3);
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    // Each thread writes only its own slot, and the vector was sized beforehand, so no element
    // moves while the threads run.
    threads.emplace_back([&, i] { exchanges[i] = Run(*ports[i], kProbe); });
  }
  for (std::thread& thread : threads) thread.join();
  const Clock::duration elapsed = Clock::now() - start;
  for (const SerialTransfer& exchange : exchanges) {
    EXPECT_EQ(exchange.status, SerialStatus::kOk) << exchange.detail;
    EXPECT_GE(exchange.total, kDelay);
  }
  // Three 500 ms replies in under 1000 ms means the transfers overlapped rather than running one
  // after another.
  EXPECT_LT(elapsed, 2 * kDelay) << "one after another would take 3";
}

}  // namespace
}  // namespace tool
