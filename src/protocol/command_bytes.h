#ifndef TOOL_PROTOCOL_COMMAND_BYTES_H_
#define TOOL_PROTOCOL_COMMAND_BYTES_H_

#include <string>

#include "rs485/byte_data_holder.h"

namespace tool {

// What the frame builders of all protocols share: the command bytes of a
// frame are its length in two bytes, least significant first, followed by
// the frame. Stateless; safe from any thread.
class CommandBytes {
 public:
  virtual ~CommandBytes() = default;

  // Where the frame starts in the command bytes.
  static constexpr int kLengthBytes = 2;

  // Writes `frameLength` into the first two bytes of `command`, which must
  // hold them, and logs the command bytes at Debug as "`operation`
  // command:" + their hexadecimal text under `tag`.
  static void Finish(const char* tag, const std::string& operation,
                     int frameLength, ByteDataHolder* command);
};

}  // namespace tool

#endif  // TOOL_PROTOCOL_COMMAND_BYTES_H_
