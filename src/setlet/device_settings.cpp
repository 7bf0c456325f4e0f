/*
 * Maps the services' baud and param numbers to line meanings through the shared tables, formats
 * them as text, and derives a default scan line time-out from the probe sizes. Baud and param are
 * used as table indexes with no range check here, so callers keep them below the counts that
 * BaudSettingCount and ParamSettingCount give.
 */
#include "setlet/device_settings.h"

#include <algorithm>
#include <iterator>

#include "rs485/device_line_tables.h"

namespace tool::setlet {
namespace {

// The parity code for no parity; FrameText reads 0 as even and any other value as odd.
constexpr int kParityNone = 255;
constexpr int kStopBitsTwo = 2;

// Bytes of the check's probe and of the device's answer on the wire: the
// weather sensor's Modbus probe (function 46h) and its echo, the KM50's
// CompoWay/F echoback test (STX, 13 characters, ETX, BCC) with its answer
// (STX, 18 characters, ETX, BCC), and its Modbus diagnostics echo.
struct ProbeBytes {
  int request;
  int reply;
};
constexpr ProbeBytes kSkyletProbe = {5, 5};
constexpr ProbeBytes kKm50Probes[] = {{16, 21}, {8, 8}};

constexpr int kMarginMs = 50;
constexpr int kMinTimeoutMs = 100;
// The largest line time-out a scan accepts.
constexpr int kMaxTimeoutMs = 500;

}  // namespace

// All five fields are compared, protocol too, even for Skylet, where protocol stays at its
// default.
bool operator==(const DeviceSettings& a, const DeviceSettings& b) {
  return a.channel == b.channel && a.address == b.address && a.baud == b.baud &&
         a.param == b.param && a.protocol == b.protocol;
}

const char* ServiceName(Service service) {
  return service == Service::kSkylet ? "skylet" : "wattlet";
}

const char* ProtocolName(int protocol) {
  return protocol == kCompoway ? "compoway" : "modbus";
}

// Wattlet's count comes from its scan order table, not from a code table.
int BaudSettingCount(Service service) {
  return service == Service::kSkylet
             ? static_cast<int>(std::size(skylet::kBaudrateCodes))
             : static_cast<int>(std::size(wattlet::kScanBaudrateOrder));
}

int ParamSettingCount(Service service) {
  return service == Service::kSkylet
             ? static_cast<int>(std::size(skylet::kSerialParams))
             : static_cast<int>(std::size(wattlet::kSerialParams));
}

// A Skylet setting goes through kBaudrateCodes to a code; a Wattlet baud is already the code.
int BaudRate(Service service, int baud) {
  const int code =
      service == Service::kSkylet ? skylet::kBaudrateCodes[baud] : baud;
  return kBaudRatesByCode[code];
}

PortComParams LineParams(Service service, int param) {
  return service == Service::kSkylet ? skylet::kSerialParams[param]
                                     : wattlet::kSerialParams[param];
}

// Parity 255 with one stop bit, and a data code for 8 bits, gives "8N1".
std::string FrameText(const PortComParams& params) {
  const char parity = params.parity == kParityNone ? 'N'
                      : params.parity == 0         ? 'E'
                                                   : 'O';
  return std::to_string(kDataBitsByCode[params.dataBit]) + parity +
         (params.stopBit == kStopBitsTwo ? "2" : "1");
}

// A Wattlet device reads, for example, "channel 2, CompoWay/F node 5, …", with "baud code" in
// place of "baud setting".
std::string Describe(Service service, const DeviceSettings& settings) {
  std::string text = "channel " + std::to_string(settings.channel) + ", ";
  if (service == Service::kWattlet) {
    text +=
        settings.protocol == kCompoway ? "CompoWay/F node " : "Modbus address ";
  } else {
    text += "address ";
  }
  text += std::to_string(settings.address) + ", " +
          std::to_string(BaudRate(service, settings.baud)) + " baud " +
          FrameText(LineParams(service, settings.param)) + " (baud " +
          (service == Service::kSkylet ? "setting " : "code ") +
          std::to_string(settings.baud) + ", param " +
          std::to_string(settings.param) + ")";
  return text;
}

// A KM50 on CompoWay/F at 9600 baud 8E1 gives 11 bits per byte over 37 bytes, 407 bits, 43 ms on
// the wire, 93 ms with the margin, raised to 100. The same device at 2400 baud 8N1 gives 370 bits,
// 155 ms, and 205 ms in all.
int DefaultLineTimeoutMs(Service service, const DeviceSettings& line) {
  const ProbeBytes bytes =
      service == Service::kSkylet
          ? kSkyletProbe
          : kKm50Probes[line.protocol == kCompoway ? 0 : 1];
  const PortComParams params = LineParams(service, line.param);
  // The leading 1 is the start bit.
  const int bitsPerByte = 1 + kDataBitsByCode[params.dataBit] +
                          (params.parity == kParityNone ? 0 : 1) +
                          (params.stopBit == kStopBitsTwo ? 2 : 1);
  const int bits = (bytes.request + bytes.reply) * bitsPerByte;
  const int rate = BaudRate(service, line.baud);
  // Integer division rounded up, so a time-out never falls short of the wire time.
  const int wireMs = (bits * 1000 + rate - 1) / rate;
  return std::clamp(wireMs + kMarginMs, kMinTimeoutMs, kMaxTimeoutMs);
}

}  // namespace tool::setlet
