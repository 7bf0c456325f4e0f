/*
 * Builds CompoWay/F command bytes around ASCII text and judges replies by their end code alone.
 * CreateCommand lays out the length prefix, STX, text, ETX and BCC, then hands the buffer to
 * CommandBytes::Finish for the prefix and the Debug log. CheckReply reads two end-code bytes at a
 * fixed offset into the reply and ignores the rest of it.
 */
#include "protocol/compoway_command.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cstdint>

#include "log/logger_log.h"
#include "protocol/check_sum.h"
#include "protocol/command_bytes.h"
#include "protocol/reply_judgement.h"

namespace tool {
namespace {

constexpr char kTag[] = "CompowayCommand";
constexpr int kLengthBytes = CommandBytes::kLengthBytes;
// A reply's end code: two characters after STX, node number and
// sub-address.
constexpr int kEndCodeStart = ReplyJudgement::kReplyFrameStart + 5;
constexpr unsigned kNormalEndCode = 0x3030;  // "00"

}  // namespace

std::shared_ptr<ByteDataHolder> CompowayCommand::CreateCommand(
    const std::string& text) {
  const std::string name = "CreateCommand";
  LoggerLog::DebugFormat(kTag, "%s data:%s", name, text);
  const int t = static_cast<int>(text.size());
  // The two length bytes plus STX, ETX and BCC: a text of 10 characters needs 15 bytes.
  auto holder = std::make_shared<ByteDataHolder>(t + 5);
  std::uint8_t* frame = holder->GetData() + kLengthBytes;
  frame[0] = kStx;
  std::copy(text.begin(), text.end(), frame + 1);
  frame[t + 1] = kEtx;
  // CalculateBcc receives the t+2 bytes from STX through ETX, and the BCC is stored right after
  // ETX.
  frame[t + 2] = static_cast<std::uint8_t>(
      CheckSum::CalculateBcc(reinterpret_cast<const char*>(frame), t + 2));
  const int frameLength = t + 3;
  CommandBytes::Finish(kTag, name, frameLength, holder.get());
  return holder;
}

bool CompowayCommand::CheckReply(const std::uint8_t* sent, int sentLength,
                                 const ByteDataHolder& reply, int) {
  if (reply.GetSize() < kEndCodeStart + 2) return ReplyJudgement::SizeError();
  const std::uint8_t* end = reply.GetData() + kEndCodeStart;
  // The first character becomes the low byte, so "00" (0x30, 0x30) reads as 0x3030 and "0F" reads
  // as 0x4630.
  const unsigned endCode = end[0] | unsigned{end[1]} << 8;
  if (LoggerLog::IsDebugEnabled()) {
    LoggerLog::Debug(
        ReplyJudgement::kTag,
        Poco::format("### %s send_data:%s, recv_data:%s, EndCode:0x%04x",
                     std::string("CheckReceivedDataForCompoWayF"),
                     ByteDataHolder::ToHexString(sent, sentLength),
                     reply.ToHexString(), endCode));
  }
  ReplyJudgement::LogReceivedData(reply);
  return endCode == kNormalEndCode;
}

std::string CompowayCommand::AddressField(const std::string& addressText) {
  return addressText;
}

}  // namespace tool
