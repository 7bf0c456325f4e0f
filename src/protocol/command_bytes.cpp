/*
 * Completes built command bytes by writing the frame length as a two-byte, low-byte-first prefix,
 * and logs them at Debug only.
 */
#include "protocol/command_bytes.h"

#include <Poco/Format.h>

#include <cstdint>

#include "log/logger_log.h"

namespace tool {

void CommandBytes::Finish(const char* tag, const std::string& operation,
                          int frameLength, ByteDataHolder* command) {
  // A 300-byte frame (0x12C) gives 0x2C then 0x01; lengths above 65535 lose their high bits.
  command->GetData()[0] = static_cast<std::uint8_t>(frameLength & 0xFF);
  command->GetData()[1] = static_cast<std::uint8_t>((frameLength >> 8) & 0xFF);
  if (LoggerLog::IsDebugEnabled()) {
    LoggerLog::Debug(
        tag, Poco::format("%s command:%s", operation, command->ToHexString()));
  }
}

}  // namespace tool
