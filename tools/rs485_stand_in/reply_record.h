#ifndef TOOL_TOOLS_RS485_STAND_IN_REPLY_RECORD_H_
#define TOOL_TOOLS_RS485_STAND_IN_REPLY_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_reply_record.h"

namespace stand_in {

// Bytes before the received frame: 64 unread, status, frame length and one
// byte that the client passes on.
constexpr std::size_t kReplyHeaderSize = tool::record::kReplyFrameOffset;
// The client's receive buffer; a longer reply would not fit.
constexpr std::size_t kMaxReplySize = tool::record::kReplyRecordSize;
constexpr std::size_t kMaxReplyFrameLength = tool::record::kMaxReplyFrameBytes;

// Reply status values the stand-in sends.
constexpr int32_t kStatusSuccess = tool::Rs485ReplyRecord::kStatusSuccess;
// No device, or the device was silent.
constexpr int32_t kStatusNoAnswer = tool::Rs485ReplyRecord::kStatusNoAnswer;
constexpr int32_t kStatusBadFrameLength =
    tool::Rs485ReplyRecord::kStatusBadRecord;

// What to send back on one connection. The connection handler fills it from
// the device's answer and only then encodes it, so that a step in between
// can change what the client receives.
struct ReplyRecord {
  int32_t status = kStatusSuccess;
  uint8_t passOn = 0;  // byte 70, not interpreted by the client
  std::vector<uint8_t> frame;
};

// The reply's bytes on the wire: kReplyHeaderSize + frame length, with a
// frame longer than kMaxReplyFrameLength cut to that length.
std::vector<uint8_t> EncodeReplyRecord(const ReplyRecord& reply);

}  // namespace stand_in

#endif  // TOOL_TOOLS_RS485_STAND_IN_REPLY_RECORD_H_
