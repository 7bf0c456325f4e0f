#include "buslet/reply_framing.h"

#include <algorithm>

#include "protocol/compoway_command.h"

namespace tool {
namespace {

constexpr std::uint8_t kStx = CompowayCommand::kStx;
constexpr std::uint8_t kEtx = CompowayCommand::kEtx;

// The text of a CompoWay/F frame is printable ASCII.
constexpr std::uint8_t kFirstText = 0x20;
constexpr std::uint8_t kLastText = 0x7E;

// STX, printable text, ETX, one BCC byte. A Modbus request to slave 2
// starts with STX as well, but its function code is not printable.
bool IsCompowayRequest(const std::vector<std::uint8_t>& frame) {
  if (frame.size() < 3 || frame.front() != kStx ||
      frame[frame.size() - 2] != kEtx) {
    return false;
  }
  return std::all_of(frame.begin() + 1, frame.end() - 2, [](std::uint8_t byte) {
    return byte >= kFirstText && byte <= kLastText;
  });
}

// An STX, later an ETX and the byte after it.
bool HasCompowayEnd(const std::vector<std::uint8_t>& reply) {
  const auto stx = std::find(reply.begin(), reply.end(), kStx);
  if (stx == reply.end()) return false;
  const auto etx = std::find(stx + 1, reply.end(), kEtx);
  return etx != reply.end() && reply.end() - etx >= 2;
}

}  // namespace

ReplyFraming ReplyFraming::ForRequest(
    const std::vector<std::uint8_t>& request) {
  return ReplyFraming(IsCompowayRequest(request) ? Rule::kCompowayEnd
                                                 : Rule::kGap);
}

ReplyFraming ReplyFraming::AtGap() { return ReplyFraming(Rule::kGap); }

bool ReplyFraming::IsComplete(const std::vector<std::uint8_t>& reply) const {
  return rule_ == Rule::kCompowayEnd && HasCompowayEnd(reply);
}

}  // namespace tool
