#ifndef TOOL_RS485_RS485_REPLY_RECORD_H_
#define TOOL_RS485_RS485_REPLY_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tool {

// One reply record, what the communication service writes on a connection
// before it closes it. Plain data; copy freely. Encode and Decode keep no
// state and are safe from any thread.
struct Rs485ReplyRecord {
  static constexpr std::int32_t kStatusSuccess = 0;
  static constexpr std::int32_t kStatusNoAnswer = 1;   // no device, or silent
  static constexpr std::int32_t kStatusBadRecord = 2;  // bad frame length

  std::int32_t status = kStatusSuccess;  // offset 64, signed
  std::uint8_t passOn = 0;  // offset 70, not interpreted by the client
  // The frame received from the device: its length at offset 68 (signed
  // 16-bit), its bytes from offset 71.
  std::vector<std::uint8_t> frame;

  // 71 + frame bytes, a frame longer than record::kMaxReplyFrameBytes cut to
  // that length.
  std::vector<std::uint8_t> Encode() const;

  // The record in the first `size` bytes at `bytes`; empty when `size` is
  // below 71, the length field is negative, or the frame would reach beyond
  // `size` or beyond record::kReplyRecordSize. A client that reads into a
  // zero-filled buffer of kReplyRecordSize passes the whole buffer.
  static std::optional<Rs485ReplyRecord> Decode(const std::uint8_t* bytes,
                                                std::size_t size);
};

}  // namespace tool

#endif  // TOOL_RS485_RS485_REPLY_RECORD_H_
