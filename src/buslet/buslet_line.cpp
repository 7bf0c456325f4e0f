/*
 * Chooses the line type from the device path's prefix: the RFC 2217 scheme first, then a TCP
 * address, and otherwise a serial port.
 */
#include "buslet/buslet_line.h"

#include "buslet/rfc2217_line.h"
#include "buslet/serial_port.h"
#include "buslet/tcp_line.h"

namespace tool {

std::unique_ptr<BusletLine> BusletLine::Make(const SerialPortOptions& options) {
  if (options.devicePath.rfind(Rfc2217Line::kScheme, 0) == 0) {
    return std::make_unique<Rfc2217Line>(options);
  }
  if (TcpLine::IsAddress(options.devicePath)) {
    return std::make_unique<TcpLine>(options);
  }
  return std::make_unique<SerialPort>(options);
}

// Accepts any settings unless a subclass overrides it.
bool BusletLine::Carries(const SerialLineSettings&) const { return true; }

}  // namespace tool
