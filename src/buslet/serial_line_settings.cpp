#include "buslet/serial_line_settings.h"

#include <cstddef>
#include <iterator>

namespace tool {
namespace {

// Baud rates indexed by baud code.
constexpr int kBaudRates[] = {1200,  2400,  4800,  9600,
                              19200, 38400, 57600, 115200};

// Data bits indexed by format bits 0-1.
constexpr int kDataBits[] = {5, 6, 7, 8};

// Stop bits indexed by format bits 2-3 shifted down; 0 marks an unknown code.
constexpr int kStopBits[] = {1, 0, 2, 0};

// Parity indexed by format bits 4-5 shifted down; empty marks an unknown code.
constexpr std::optional<SerialParity> kParities[] = {
    SerialParity::kNone, SerialParity::kEven, std::nullopt, SerialParity::kOdd};

constexpr std::uint8_t kDataBitsMask = 0x03;
constexpr int kStopBitsShift = 2;
constexpr int kParityShift = 4;
constexpr std::uint8_t kFieldMask = 0x03;
constexpr std::uint8_t kReservedBits = 0xC0;

constexpr int kMicrosecondsPerSecond = 1000000;

}  // namespace

std::optional<SerialLineSettings> SerialLineSettings::FromCodes(
    std::uint8_t baudCode, std::uint8_t format) {
  if (baudCode >= std::size(kBaudRates) || (format & kReservedBits) != 0) {
    return std::nullopt;
  }
  const int stopBits = kStopBits[(format >> kStopBitsShift) & kFieldMask];
  const std::optional<SerialParity> parity =
      kParities[(format >> kParityShift) & kFieldMask];
  if (stopBits == 0 || !parity) return std::nullopt;

  SerialLineSettings settings;
  settings.baudRate = kBaudRates[baudCode];
  settings.dataBits = kDataBits[format & kDataBitsMask];
  settings.stopBits = stopBits;
  settings.parity = *parity;
  return settings;
}

int SerialLineSettings::CharacterMicroseconds() const {
  if (baudRate <= 0) return 0;
  const int bits =
      1 + dataBits + (parity == SerialParity::kNone ? 0 : 1) + stopBits;
  return (bits * kMicrosecondsPerSecond + baudRate - 1) / baudRate;
}

bool SerialLineSettings::operator==(const SerialLineSettings& other) const {
  return baudRate == other.baudRate && dataBits == other.dataBits &&
         stopBits == other.stopBits && parity == other.parity;
}

bool SerialLineSettings::operator!=(const SerialLineSettings& other) const {
  return !(*this == other);
}

}  // namespace tool
