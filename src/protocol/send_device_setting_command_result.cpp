/*
 * Runs the null and size checks that do not depend on the protocol, then hands the reply to the
 * backend's checkReply with the stored compare length.
 */
#include "protocol/send_device_setting_command_result.h"

#include "protocol/reply_judgement.h"

namespace tool {

SendDeviceSettingCommandResult::SendDeviceSettingCommandResult(
    const ProtocolBackend& backend, const std::uint8_t* sent, int sentLength,
    int modbusCompareLength)
    : backend_(&backend),
      sent_(sent),
      sentLength_(sentLength),
      modbusCompareLength_(modbusCompareLength) {}

bool SendDeviceSettingCommandResult::CheckReceivedData(
    const std::shared_ptr<ByteDataHolder>& reply) const {
  if (sent_ == nullptr || !reply) return ReplyJudgement::DataNull();
  // Each side must hold more than its prefix (the 2-byte length, plus the extra byte in the
  // reply), so the backend always finds at least one frame byte.
  if (sentLength_ <= ReplyJudgement::kSentFrameStart ||
      reply->GetSize() <= ReplyJudgement::kReplyFrameStart) {
    return ReplyJudgement::SizeError();
  }
  return backend_->checkReply(sent_, sentLength_, *reply, modbusCompareLength_);
}

}  // namespace tool
