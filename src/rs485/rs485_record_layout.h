#ifndef TOOL_RS485_RS485_RECORD_LAYOUT_H_
#define TOOL_RS485_RS485_RECORD_LAYOUT_H_

#include <cstdint>

namespace tool {

// The two records exchanged with the RS-485 communication service, one of
// each per connection. The gateway's service reads and writes exactly these
// offsets; every multi-byte field is little-endian.
namespace record {

// Access record: always this long, zero where no field is named.
inline constexpr int kAccessRecordSize = 4285;
inline constexpr int kLengthOffset = 0;       // 4 bytes, kAccessRecordSize
inline constexpr int kPortIndexOffset = 8;    // 4 bytes, channel number - 1
inline constexpr int kHeaderFlagOffset = 12;  // 1 byte, always 1
inline constexpr int kChannelNoOffset = 64;   // 4 bytes, 1 to 3
inline constexpr int kBaudCodeOffset = 68;    // 1 byte
inline constexpr int kPortParamsOffset = 69;  // 7-byte port-parameter block
inline constexpr int kAddressOffset = 69;     // 1 byte, always 1
inline constexpr int kFormatOffset = 70;      // 1 byte, the line's data format
inline constexpr int kTimeoutOffset = 71;     // 2 bytes, line time-out in ms
inline constexpr int kDelimiterOffset = 73;   // 1 byte
inline constexpr int kDelimiterByteOffset = 74;  // 1 byte
inline constexpr int kWaitTimeOffset = 75;       // 1 byte
inline constexpr int kPortParamsSize = kWaitTimeOffset + 1 - kPortParamsOffset;
// The kind byte: kKindPortSetting or kKindCommand.
inline constexpr int kFrameFlagOffset = 286;
inline constexpr std::uint8_t kKindPortSetting = 0;
inline constexpr std::uint8_t kKindCommand = 1;
inline constexpr int kCommandOffset = 287;  // 2-byte frame length, then frame
inline constexpr int kFrameOffset = kCommandOffset + 2;
inline constexpr int kMaxCommandBytes = kAccessRecordSize - kCommandOffset;
inline constexpr int kMaxFrameBytes = kAccessRecordSize - kFrameOffset;

// Reply record: what the service writes before it closes the connection.
inline constexpr int kReplyRecordSize = 13739;
inline constexpr int kStatusOffset = 64;       // 4 bytes, signed, 0 = ok
inline constexpr int kReplyLengthOffset = 68;  // 2 bytes, signed
inline constexpr int kReplyPassOnOffset = 70;  // 1 byte, not interpreted
inline constexpr int kReplyFrameOffset = 71;
// The longest frame whose bytes still lie inside the reply record.
inline constexpr int kMaxReplyFrameBytes = kReplyRecordSize - kReplyFrameOffset;

inline void StoreUint32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void StoreUint16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::int32_t LoadInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) |
                                   static_cast<std::uint32_t>(at[1]) << 8 |
                                   static_cast<std::uint32_t>(at[2]) << 16 |
                                   static_cast<std::uint32_t>(at[3]) << 24);
}

inline std::uint32_t LoadUint32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(LoadInt32(at));
}

inline std::uint16_t LoadUint16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | static_cast<std::uint16_t>(at[1])
                                                << 8);
}

inline std::int16_t LoadInt16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(LoadUint16(at));
}

}  // namespace record
}  // namespace tool

#endif  // TOOL_RS485_RS485_RECORD_LAYOUT_H_
