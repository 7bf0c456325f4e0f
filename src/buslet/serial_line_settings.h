#ifndef TOOL_BUSLET_SERIAL_LINE_SETTINGS_H_
#define TOOL_BUSLET_SERIAL_LINE_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

enum class SerialParity { kNone, kEven, kOdd };

// How one serial line is driven: speed and character format. A plain value;
// safe to copy between threads.
struct SerialLineSettings {
  int baudRate = 9600;
  int dataBits = 8;
  int stopBits = 1;
  SerialParity parity = SerialParity::kNone;

  // The settings a record's baud code and format byte stand for, or empty
  // for any code outside the tables:
  //   baud code 0..7: 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200;
  //   format bits 0-1: data bits 5..8;
  //   format bits 2-3: 0 one stop bit, 8 two (4 and 12 unknown);
  //   format bits 4-5: 0 no parity, 16 even, 48 odd (32 unknown);
  //   format bits 6-7: must be clear.
  static std::optional<SerialLineSettings> FromCodes(std::uint8_t baudCode,
                                                     std::uint8_t format);
  // The settings of a text such as "9600 8E1": a baud rate of the codes'
  // table, then data bits 5 to 8, parity N, E or O and stop bits 1 or 2;
  // empty for any other text.
  static std::optional<SerialLineSettings> FromText(const std::string& text);

  // Microseconds one character takes on the line (start bit, data bits,
  // parity bit, stop bits), rounded up; 0 when baudRate is not positive.
  int CharacterMicroseconds() const;
  // The silence that separates two Modbus RTU frames: 3.5 characters.
  int InterFrameMicroseconds() const;

  bool operator==(const SerialLineSettings& other) const;
  bool operator!=(const SerialLineSettings& other) const;
};

}  // namespace tool

#endif  // TOOL_BUSLET_SERIAL_LINE_SETTINGS_H_
