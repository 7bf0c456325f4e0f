#ifndef TOOL_TOOLS_RS485_STAND_IN_LINE_SETTINGS_H_
#define TOOL_TOOLS_RS485_STAND_IN_LINE_SETTINGS_H_

#include <cstdint>

#include "rs485/rs485_access_record.h"

namespace stand_in {

// How the line of one channel is to be driven, as the client's last
// port-setting record said: its baud code and port-parameter block, kept raw
// so that a device model can check the codes it expects and the record log
// shows what arrived. Plain data.
struct LineSettings {
  uint8_t baudCode = 0;
  tool::Rs485PortParams params;

  static LineSettings Of(const tool::Rs485AccessRecord& record) {
    return {record.baudCode, record.params};
  }
};

}  // namespace stand_in

#endif  // TOOL_TOOLS_RS485_STAND_IN_LINE_SETTINGS_H_
