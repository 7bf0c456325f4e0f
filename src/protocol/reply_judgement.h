#ifndef TOOL_PROTOCOL_REPLY_JUDGEMENT_H_
#define TOOL_PROTOCOL_REPLY_JUDGEMENT_H_

#include "rs485/byte_data_holder.h"

namespace tool {

// What the reply judgements of all protocols share: where the frame starts
// in the command bytes and in the reply bytes, and the log lines, which
// are all written under the tag kTag whichever protocol judges. Stateless;
// safe from any thread.
class ReplyJudgement {
 public:
  virtual ~ReplyJudgement() = default;

  static constexpr char kTag[] = "SendDeviceSettingCommandResult";
  // After the 2-byte frame length.
  static constexpr int kSentFrameStart = 2;
  // After the 2-byte frame length and one uninterpreted byte.
  static constexpr int kReplyFrameStart = 3;

  // Log "Received Error [data null]" or "Received Error [size error]" at
  // Error; return false, the verdict.
  static bool DataNull();
  static bool SizeError();

  // Logs "Received Data [" + the reply's hexadecimal text + "]" at Info.
  static void LogReceivedData(const ByteDataHolder& reply);
};

}  // namespace tool

#endif  // TOOL_PROTOCOL_REPLY_JUDGEMENT_H_
