#ifndef TOOL_SETLET_DEVICE_SETTINGS_H_
#define TOOL_SETLET_DEVICE_SETTINGS_H_

#include <string>

#include "protocol/protocol_backend.h"
#include "rs485/port_com_params.h"

// A device's place and line settings in the services' own numbering, and
// what those numbers mean on the wire. The meanings come from the shared
// tables in rs485/device_line_tables.h. Plain values and pure functions:
// safe from any thread.
namespace tool::setlet {

enum class Service { kSkylet, kWattlet };

// The KM50's protocols by the number the services' items and replies give
// them.
inline constexpr int kCompoway = kCompowayF.checkKind;
inline constexpr int kModbus = kModbusRtu.checkKind;

struct DeviceSettings {
  int channel = 0;
  int address = 0;
  // Skylet's baud-rate setting, or Wattlet's baud code.
  int baud = 0;
  int param = 0;
  // Wattlet only.
  int protocol = kCompoway;
};

bool operator==(const DeviceSettings& a, const DeviceSettings& b);

const char* ServiceName(Service service);  // "skylet", "wattlet"
const char* ProtocolName(int protocol);    // "compoway", "modbus"

// How many baud and param settings the service's device has: valid
// settings are 0 to the count less one.
int BaudSettingCount(Service service);
int ParamSettingCount(Service service);

// Bits per second of a valid baud setting; the line codes of a valid param.
int BaudRate(Service service, int baud);
PortComParams LineParams(Service service, int param);

// "8E1": data bits, parity and stop bits.
std::string FrameText(const PortComParams& params);

// "channel 1, address 3, 9600 baud 8E1 (baud setting 2, param 2)"; the
// settings must be valid.
std::string Describe(Service service, const DeviceSettings& settings);

// The scan's line time-out for one probe at these line settings: the
// check's request and the device's reply on the wire, plus 50 ms, within
// the 100 to 500 ms the default allows.
int DefaultLineTimeoutMs(Service service, const DeviceSettings& line);

}  // namespace tool::setlet

#endif  // TOOL_SETLET_DEVICE_SETTINGS_H_
