#ifndef TOOL_PROTOCOL_SETTING_RANGE_H_
#define TOOL_PROTOCOL_SETTING_RANGE_H_

#include "rs485/send_device_setting_command_result.h"

namespace tool {

// The values, `min` to `max`, that one of a device's settings can take.
// Constant data.
struct SettingRange {
  int min;
  int max;

  constexpr bool Contains(int value) const {
    return value >= min && value <= max;
  }
};

// The device addresses each protocol carries, by the protocol number of the
// requests: CompoWay/F node numbers, and Modbus slave addresses without the
// broadcast address 0, which no device answers.
inline constexpr SettingRange kProtocolAddressRanges[] = {
    {0, 99},   // SendDeviceSettingCommandResult::kCompowayF
    {1, 247},  // SendDeviceSettingCommandResult::kModbus
};
static_assert(SendDeviceSettingCommandResult::kCompowayF == 0 &&
                  SendDeviceSettingCommandResult::kModbus == 1,
              "kProtocolAddressRanges is indexed by the protocol number");

// The addresses of the protocol that `checkKind` judges replies by: every
// kind but CompoWay/F's is Modbus.
constexpr SettingRange AddressRangeOf(int checkKind) {
  return checkKind == SendDeviceSettingCommandResult::kCompowayF
             ? kProtocolAddressRanges
                   [SendDeviceSettingCommandResult::kCompowayF]
             : kProtocolAddressRanges[SendDeviceSettingCommandResult::kModbus];
}

}  // namespace tool

#endif  // TOOL_PROTOCOL_SETTING_RANGE_H_
