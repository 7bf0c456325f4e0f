/*
 * Builds SerialLineSettings from either of two forms, a baud-rate code with a format byte or text
 * such as "9600 8N1", and derives character and inter-frame times from them. Both parsers return
 * no value for anything they cannot fully map, so a caller never gets partly filled settings. The
 * rates come from kBaudRatesByCode, and FromText accepts only a rate that appears in that table.
 */
#include "buslet/serial_line_settings.h"

#include <cstddef>
#include <iterator>

#include "rs485/device_line_tables.h"

namespace tool {
namespace {

// Stop bits indexed by format bits 2-3 shifted down; 0 marks an unknown code.
constexpr int kStopBits[] = {1, 0, 2, 0};

// Parity indexed by format bits 4-5 shifted down; empty marks an unknown code.
constexpr std::optional<SerialParity> kParities[] = {
    SerialParity::kNone, SerialParity::kEven, std::nullopt, SerialParity::kOdd};

// Format bits 0-1 hold the data-bit code.
constexpr std::uint8_t kDataBitsMask = 0x03;
// Format layout: bits 0-1 hold the data code, 2-3 the stop code and 4-5 the parity code; bits 6-7
// are reserved and must be zero.
constexpr int kStopBitsShift = 2;
constexpr int kParityShift = 4;
constexpr std::uint8_t kFieldMask = 0x03;
constexpr std::uint8_t kReservedBits = 0xC0;

constexpr int kMicrosecondsPerSecond = 1000000;

struct ParityLetter {
  char letter;
  SerialParity parity;
};

constexpr ParityLetter kParityLetters[] = {
    {'N', SerialParity::kNone},
    {'E', SerialParity::kEven},
    {'O', SerialParity::kOdd},
};

}  // namespace

// For example, format 0x13 gives data code 3, stop field 0 (1 stop bit) and parity field 1 (even).
// A stop field of 1 or 3, a parity field of 2, a set reserved bit or a baud code past the table
// gives no value.
std::optional<SerialLineSettings> SerialLineSettings::FromCodes(
    std::uint8_t baudCode, std::uint8_t format) {
  if (baudCode >= std::size(kBaudRatesByCode) ||
      (format & kReservedBits) != 0) {
    return std::nullopt;
  }
  const int stopBits = kStopBits[(format >> kStopBitsShift) & kFieldMask];
  const std::optional<SerialParity> parity =
      kParities[(format >> kParityShift) & kFieldMask];
  if (stopBits == 0 || !parity) return std::nullopt;

  SerialLineSettings settings;
  settings.baudRate = kBaudRatesByCode[baudCode];
  settings.dataBits = kDataBitsByCode[format & kDataBitsMask];
  settings.stopBits = stopBits;
  settings.parity = *parity;
  return settings;
}

std::optional<SerialLineSettings> SerialLineSettings::FromText(
    const std::string& text) {
  const std::size_t space = text.find(' ');
  // Requires exactly one space followed by three characters (data bits, parity letter, stop bits);
  // "9600 8N1" has its space at 4 and length 8.
  if (space == std::string::npos || text.size() != space + 4) {
    return std::nullopt;
  }
  SerialLineSettings settings;
  const std::string baud = text.substr(0, space);
  // The rate text must equal a table rate's decimal form exactly, so "09600" leaves 0 and is
  // refused.
  settings.baudRate = 0;
  for (int rate : kBaudRatesByCode) {
    if (baud == std::to_string(rate)) settings.baudRate = rate;
  }
  const char* frame = text.c_str() + space + 1;
  // Digits are read by subtraction; a non-digit yields a value outside 5 to 8 or 1 to 2 and is
  // refused below.
  settings.dataBits = frame[0] - '0';
  settings.stopBits = frame[2] - '0';
  std::optional<SerialParity> parity;
  for (const ParityLetter& entry : kParityLetters) {
    if (frame[1] == entry.letter) parity = entry.parity;
  }
  if (settings.baudRate == 0 || settings.dataBits < 5 ||
      settings.dataBits > 8 || !parity ||
      (settings.stopBits != 1 && settings.stopBits != 2)) {
    return std::nullopt;
  }
  settings.parity = *parity;
  return settings;
}

int SerialLineSettings::CharacterMicroseconds() const {
  // A zero or negative rate gives 0 instead of a division by it.
  if (baudRate <= 0) return 0;
  const int bits =
      1 + dataBits + (parity == SerialParity::kNone ? 0 : 1) + stopBits;
  // Start bit, data bits, parity bit and stop bits, rounded up: 9600 baud 8N1 is 10 bits, and
  // (10000000 + 9599) / 9600 = 1042 microseconds.
  return (bits * kMicrosecondsPerSecond + baudRate - 1) / baudRate;
}

int SerialLineSettings::InterFrameMicroseconds() const {
  // 3.5 character times, the Modbus RTU silence that ends a frame: 1042 * 7 / 2 = 3647 at 9600
  // 8N1.
  return CharacterMicroseconds() * 7 / 2;
}

bool SerialLineSettings::operator==(const SerialLineSettings& other) const {
  return baudRate == other.baudRate && dataBits == other.dataBits &&
         stopBits == other.stopBits && parity == other.parity;
}

bool SerialLineSettings::operator!=(const SerialLineSettings& other) const {
  return !(*this == other);
}

}  // namespace tool
