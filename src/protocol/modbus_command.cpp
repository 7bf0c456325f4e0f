/*
 * Builds Modbus command bytes from hexadecimal text and judges replies by comparing their leading
 * bytes with the sent frame. CreateCommand converts the text into the buffer after the length
 * prefix and appends the CRC-16 from CheckSum. It then lets CommandBytes::Finish write the prefix
 * and log. CheckReply needs compareLength bytes in both the reply and the sent command bytes.
 */
#include "protocol/modbus_command.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cstdint>

#include "log/logger_log.h"
#include "protocol/check_sum.h"
#include "protocol/command_bytes.h"
#include "protocol/hex_util.h"
#include "protocol/reply_judgement.h"
#include "protocol/string_util.h"

namespace tool {
namespace {

constexpr char kTag[] = "ModbusCommand";
constexpr int kLengthBytes = CommandBytes::kLengthBytes;
constexpr int kCrcBytes = 2;

}  // namespace

std::shared_ptr<ByteDataHolder> ModbusCommand::CreateCommand(
    const std::string& hexText) {
  const std::string name = "CreateCommand";
  LoggerLog::DebugFormat(kTag, "%s data:%s", name, hexText);
  const int n = HexUtil::GetByteLength(hexText);
  // With n = 6 request bytes the buffer holds 10: the prefix, the request and the CRC.
  auto holder = std::make_shared<ByteDataHolder>(n + kLengthBytes + kCrcBytes);
  char* request = reinterpret_cast<char*>(holder->GetData()) + kLengthBytes;
  // A failed conversion returns null rather than an empty holder, so callers must check for null.
  if (HexUtil::HexStringToBytes(hexText, request, holder->GetSize()) != 0) {
    LoggerLog::Error(kTag, name + " Data conversion failure." + hexText);
    return nullptr;
  }
  const auto crc = CheckSum::CalculateCrc16(request, n);
  // The first two bytes of CheckSum's result go directly after the request, in the order it gives
  // them.
  std::copy(crc->GetData(), crc->GetData() + kCrcBytes,
            holder->GetData() + kLengthBytes + n);
  const int frameLength = n + kCrcBytes;
  CommandBytes::Finish(kTag, name, frameLength, holder.get());
  return holder;
}

bool ModbusCommand::CheckReply(const std::uint8_t* sent, int sentLength,
                               const ByteDataHolder& reply, int compareLength) {
  const int k = compareLength;
  if (reply.GetSize() < ReplyJudgement::kReplyFrameStart + k ||
      sentLength < ReplyJudgement::kSentFrameStart + k) {
    return ReplyJudgement::SizeError();
  }
  if (LoggerLog::IsDebugEnabled()) {
    LoggerLog::Debug(ReplyJudgement::kTag,
                     Poco::format("### %s send_data:%s, recv_data:%s",
                                  std::string("CheckReceivedDataForModbus"),
                                  ByteDataHolder::ToHexString(sent, sentLength),
                                  reply.ToHexString()));
  }
  const std::uint8_t* frame =
      reply.GetData() + ReplyJudgement::kReplyFrameStart;
  // Only the first compareLength bytes are compared, so with compareLength 0 any reply long enough
  // passes.
  const bool same =
      std::equal(frame, frame + k, sent + ReplyJudgement::kSentFrameStart);
  ReplyJudgement::LogReceivedData(reply);
  return same;
}

std::string ModbusCommand::AddressField(const std::string& addressText) {
  return HexUtil::IntToHexText(StringUtil::StringToInt(addressText));
}

}  // namespace tool
