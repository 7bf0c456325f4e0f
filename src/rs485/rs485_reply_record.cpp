/*
 * Converts a reply record to and from bytes. Encode writes the status, the length, the
 * uninterpreted byte and the frame. Decode accepts a buffer only when its signed length field
 * keeps the frame inside both the given size and the record size.
 */
#include "rs485/rs485_reply_record.h"

#include <algorithm>
#include <cstdint>

#include "rs485/rs485_record_layout.h"

namespace tool {

// With the cap at 13739 - 71 = 13668, every length Encode writes reads back as non-negative in
// Decode.
static_assert(record::kMaxReplyFrameBytes <= INT16_MAX,
              "the frame length field is a signed 16-bit value");

std::vector<std::uint8_t> Rs485ReplyRecord::Encode() const {
  // An overlong frame is cut to the cap, and the stored length matches the bytes that are copied.
  const std::size_t length = std::min(
      frame.size(), static_cast<std::size_t>(record::kMaxReplyFrameBytes));
  std::vector<std::uint8_t> bytes(record::kReplyFrameOffset + length, 0);
  std::uint8_t* at = bytes.data();
  record::StoreUint32(at + record::kStatusOffset,
                      static_cast<std::uint32_t>(status));
  record::StoreUint16(at + record::kReplyLengthOffset,
                      static_cast<std::uint16_t>(length));
  at[record::kReplyPassOnOffset] = passOn;
  std::copy_n(frame.begin(), length, at + record::kReplyFrameOffset);
  return bytes;
}

std::optional<Rs485ReplyRecord> Rs485ReplyRecord::Decode(
    const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size < record::kReplyFrameOffset) {
    return std::nullopt;
  }
  const int length = record::LoadInt16(bytes + record::kReplyLengthOffset);
  // Negative lengths are clamped before the conversion, so the sum cannot wrap into a huge size_t
  // before the check below rejects them.
  const std::size_t end = std::size_t{record::kReplyFrameOffset} +
                          static_cast<std::size_t>(std::max(length, 0));
  // Example with a full 13739-byte buffer: length 13668 ends exactly at 13739 and is accepted,
  // while 13669 is rejected.
  if (length < 0 || end > size || end > record::kReplyRecordSize) {
    return std::nullopt;
  }
  Rs485ReplyRecord reply;
  reply.status = record::LoadInt32(bytes + record::kStatusOffset);
  reply.passOn = bytes[record::kReplyPassOnOffset];
  reply.frame.assign(bytes + record::kReplyFrameOffset, bytes + end);
  return reply;
}

}  // namespace tool
