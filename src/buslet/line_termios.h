#ifndef TOOL_BUSLET_LINE_TERMIOS_H_
#define TOOL_BUSLET_LINE_TERMIOS_H_

#include <termios.h>

#include <string>

#include "buslet/serial_line_settings.h"

namespace tool {

// The termios side of a serial line: raw mode, and the speed and character
// format of SerialLineSettings, written and read back. Only static
// operations; each acts on the descriptor it is given and nothing else.
class LineTermios {
 public:
  enum class Outcome {
    kApplied,   // the port runs at the settings now
    kUnusable,  // no termios form, refused, or read back different
    kFailed,    // the port failed; `*error` holds errno
  };

  virtual ~LineTermios() = default;

  // Raw mode without flow control: no echo, line editing, signals or
  // translation, 8 data bits, the receiver on, modem lines ignored, and
  // reads that return what is there (poll does the waiting).
  static void MakeRaw(termios* attributes);

  // Sets `settings` on the tty `fd` and reads them back. A pseudo-terminal
  // (`pseudoTerminal`) is checked for speed and stop bits only: it keeps no
  // character size or parity. `*detail` gets the reason unless kApplied;
  // for kFailed it names the call that failed, and `*error` its errno.
  static Outcome Apply(int fd, const SerialLineSettings& settings,
                       bool pseudoTerminal, std::string* detail, int* error);
};

}  // namespace tool

#endif  // TOOL_BUSLET_LINE_TERMIOS_H_
