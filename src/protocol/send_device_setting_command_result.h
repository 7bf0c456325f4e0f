#ifndef TOOL_PROTOCOL_SEND_DEVICE_SETTING_COMMAND_RESULT_H_
#define TOOL_PROTOCOL_SEND_DEVICE_SETTING_COMMAND_RESULT_H_

#include <cstdint>
#include <memory>

#include "protocol/protocol_backend.h"
#include "rs485/byte_data_holder.h"

namespace tool {

// Judges whether a device's reply answers the command bytes that were
// sent: the shared checks of data and size, then the judgement of the
// protocol's backend. Logs what it compared. Used for one reply, on one
// thread.
class SendDeviceSettingCommandResult {
 public:
  // `sent`: the `sentLength` command bytes that were sent (2-byte length,
  // frame), null when there are none; they must remain live while this
  // object is used. `backend` is the protocol the device was spoken to in;
  // a Modbus reply must repeat `modbusCompareLength` bytes of its frame.
  SendDeviceSettingCommandResult(const ProtocolBackend& backend,
                                 const std::uint8_t* sent, int sentLength,
                                 int modbusCompareLength);
  virtual ~SendDeviceSettingCommandResult() = default;

  // True when `reply` (2-byte length, one uninterpreted byte, frame; empty
  // when no reply came) answers the command. A missing, empty or too short
  // reply or command is false; nothing is read past either.
  bool CheckReceivedData(const std::shared_ptr<ByteDataHolder>& reply) const;

 private:
  const ProtocolBackend* const backend_;
  const std::uint8_t* const sent_;
  const int sentLength_;
  const int modbusCompareLength_;
};

}  // namespace tool

#endif  // TOOL_PROTOCOL_SEND_DEVICE_SETTING_COMMAND_RESULT_H_
