/*
 * Translates SerialLineSettings into termios flags and speeds for a tty descriptor, and puts a
 * port into raw mode. Apply looks up the baud rate and data bits in the two tables and builds the
 * control flags. It writes them over the port's current attributes, then reads them back, so a
 * driver that silently keeps another speed or format is reported as kUnusable. MakeRaw only edits
 * a termios the caller has read; it writes nothing to the port itself.
 */
#include "buslet/line_termios.h"

#include <errno.h>

#include <system_error>

namespace tool {
namespace {

// The termios speed of each baud rate the port drives.
struct Speed {
  int baudRate;
  speed_t speed;
};
// Only these eight rates have a termios form here; any other rate, such as 300 or 230400, makes
// Apply answer kUnusable.
constexpr Speed kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// The termios character size of each number of data bits.
struct CharacterSize {
  int dataBits;
  tcflag_t size;
};
constexpr CharacterSize kCharacterSizes[] = {
    {5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// The control flags this port decides; the others stay as the driver has
// them.
constexpr tcflag_t kLineFlags =
    CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CLOCAL | CREAD;

// Linear search; nullptr when the rate is not in kSpeeds, and likewise in FindCharacterSize for
// data bits outside 5 to 8.
const Speed* FindSpeed(int baudRate) {
  for (const Speed& entry : kSpeeds) {
    if (entry.baudRate == baudRate) return &entry;
  }
  return nullptr;
}

const CharacterSize* FindCharacterSize(int dataBits) {
  for (const CharacterSize& entry : kCharacterSizes) {
    if (entry.dataBits == dataBits) return &entry;
  }
  return nullptr;
}

}  // namespace

// Clearing kLineFlags before setting CS8, CLOCAL and CREAD also drops CSTOPB, the parity flags and
// CRTSCTS, so the port is left at 8N1 without hardware flow control until Apply sets the line;
// IXON and IXOFF are cleared among the input flags. VMIN and VTIME of 0 make read return at once
// with whatever is buffered, even nothing.
void LineTermios::MakeRaw(termios* attributes) {
  attributes->c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP |
                           INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  attributes->c_oflag &= ~OPOST;
  attributes->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  attributes->c_cflag &= ~kLineFlags;
  attributes->c_cflag |= CS8 | CLOCAL | CREAD;
  attributes->c_cc[VMIN] = 0;
  attributes->c_cc[VTIME] = 0;
}

LineTermios::Outcome LineTermios::Apply(int fd,
                                        const SerialLineSettings& settings,
                                        bool pseudoTerminal,
                                        std::string* detail, int* error) {
  // Copies errno first, before building the detail string could change it.
  const auto failed = [&](const char* call) {
    *error = errno;
    *detail = call;
    return Outcome::kFailed;
  };
  const Speed* speed = FindSpeed(settings.baudRate);
  const CharacterSize* size = FindCharacterSize(settings.dataBits);
  if (speed == nullptr || size == nullptr ||
      (settings.stopBits != 1 && settings.stopBits != 2)) {
    *detail = "no such line: " + std::to_string(settings.baudRate) + " baud, " +
              std::to_string(settings.dataBits) + " data bits, " +
              std::to_string(settings.stopBits) + " stop bits";
    return Outcome::kUnusable;
  }
  // For 8E2 this becomes CS8 | CLOCAL | CREAD | CSTOPB | PARENB, and odd parity adds PARODD.
  // CMSPAR stays cleared, so the parity is never mark or space.
  tcflag_t control = size->size | CLOCAL | CREAD;
  if (settings.stopBits == 2) control |= CSTOPB;
  if (settings.parity != SerialParity::kNone) control |= PARENB;
  if (settings.parity == SerialParity::kOdd) control |= PARODD;

  termios wanted{};
  // Starting from the port's current attributes keeps every flag outside kLineFlags, including the
  // raw mode MakeRaw set.
  if (::tcgetattr(fd, &wanted) != 0) return failed("tcgetattr");
  wanted.c_cflag = (wanted.c_cflag & ~kLineFlags) | control;
  // Input parity checking follows the parity: on for even or odd, off for none.
  if (settings.parity == SerialParity::kNone) {
    wanted.c_iflag &= ~INPCK;
  } else {
    wanted.c_iflag |= INPCK;
  }
  ::cfsetispeed(&wanted, speed->speed);
  ::cfsetospeed(&wanted, speed->speed);
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0) {
    // EINVAL means the driver rejects these values, which is the settings' fault rather than the
    // port's; any other errno counts as a port failure.
    if (errno != EINVAL) return failed("tcsetattr");
    *detail = "tcsetattr: " +
              std::error_code(EINVAL, std::generic_category()).message();
    return Outcome::kUnusable;
  }

  // tcsetattr reports success when it made any of the requested changes, so the attributes are
  // read again and compared.
  termios actual{};
  if (::tcgetattr(fd, &actual) != 0) return failed("tcgetattr");
  // A pseudo-terminal carries bytes, not characters: it always reads back
  // 8 data bits without parity.
  const tcflag_t checked =
      pseudoTerminal ? CSTOPB | PARODD : CSIZE | CSTOPB | PARENB | PARODD;
  // Only the two speeds and the flags in `checked` are compared, not CLOCAL or CREAD. For 9600 8E1
  // on a real tty, a port still at 8N1 lacks PARENB and ends here.
  if (::cfgetispeed(&actual) != speed->speed ||
      ::cfgetospeed(&actual) != speed->speed ||
      (actual.c_cflag & checked) != (control & checked)) {
    *detail = "the port did not take " + std::to_string(settings.baudRate) +
              " baud, " + std::to_string(settings.dataBits) + " data bits, " +
              std::to_string(settings.stopBits) + " stop bits and the parity";
    return Outcome::kUnusable;
  }
  return Outcome::kApplied;
}

}  // namespace tool
