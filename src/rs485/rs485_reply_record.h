#ifndef TOOL_RS485_RS485_REPLY_RECORD_H_
#define TOOL_RS485_RS485_REPLY_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tool {

// The status field of a reply record. 0 and 1 are what the services read
// from every communication service: a device answered, or none did. The
// others tell why the line itself could not carry the record, so that a dead
// adapter never looks like a silent device.
namespace reply_status {

inline constexpr std::int32_t kAnswered = 0;  // the reply frame follows
inline constexpr std::int32_t kSilent = 1;    // no device answered in time
// Wrong length, unknown kind, no such channel, or a frame length beyond the
// record.
inline constexpr std::int32_t kMalformedRecord = 2;
inline constexpr std::int32_t kPortMissing = 3;  // no device, or none set
// Nothing sent: another program holds the port, no time was left for the
// record, or no thread was free.
inline constexpr std::int32_t kPortBusy = 4;
inline constexpr std::int32_t kPortFailed = 5;  // failed during the exchange
inline constexpr std::int32_t kBadLineSettings = 6;  // unknown or refused

}  // namespace reply_status

// One reply record, what the communication service writes on a connection
// before it closes it. Plain data; copy freely. Encode and Decode keep no
// state and are safe from any thread.
struct Rs485ReplyRecord {
  std::int32_t status = reply_status::kAnswered;  // offset 64, signed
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
