#ifndef TOOL_PROTOCOL_MODBUS_COMMAND_H_
#define TOOL_PROTOCOL_MODBUS_COMMAND_H_

#include <cstdint>
#include <memory>
#include <string>

#include "rs485/byte_data_holder.h"

namespace tool {

// Modbus RTU: builds the command bytes of a request and judges a reply.
// The operations of the kModbusRtu backend (ProtocolBackend). Stateless;
// safe from any thread.
class ModbusCommand {
 public:
  virtual ~ModbusCommand() = default;

  // The request that `hexText` spells (slave address, function code, data;
  // two hexadecimal characters per byte, a trailing odd character dropped)
  // as command bytes: the frame length (request + CRC) in two bytes, least
  // significant first, the request, then its CRC-16, low byte first. Empty,
  // with an Error log line, when the text is not hexadecimal.
  static std::shared_ptr<ByteDataHolder> CreateCommand(
      const std::string& hexText);

  // True when the reply frame in `reply` repeats the first `compareLength`
  // bytes of the request frame in the `sentLength` command bytes at `sent`
  // (slave address, function code, then data bytes; an exception reply
  // never does). A reply or command too short to hold them is a size
  // error. The reply's CRC is not examined.
  static bool CheckReply(const std::uint8_t* sent, int sentLength,
                         const ByteDataHolder& reply, int compareLength);

  // The slave address that `addressText` holds, read as C reads a number
  // (base 0), in lower-case hexadecimal digits without leading zeros.
  static std::string AddressField(const std::string& addressText);
};

}  // namespace tool

#endif  // TOOL_PROTOCOL_MODBUS_COMMAND_H_
