#include "buslet/reply_framing.h"

#include <algorithm>

#include "protocol/check_sum.h"
#include "protocol/compoway_command.h"

namespace tool {
namespace {

constexpr std::uint8_t kStx = CompowayCommand::kStx;
constexpr std::uint8_t kEtx = CompowayCommand::kEtx;

// The text of a CompoWay/F frame is printable ASCII.
constexpr std::uint8_t kFirstText = 0x20;
constexpr std::uint8_t kLastText = 0x7E;

// Address, function, CRC: the shortest Modbus RTU frame.
constexpr std::size_t kMinModbusFrame = 4;
constexpr std::size_t kCrcSize = 2;
constexpr std::uint8_t kExceptionBit = 0x80;
// Address, function | 0x80, exception code, CRC.
constexpr std::size_t kExceptionLength = 5;

// The replies whose length the request fixes, by function code; 0 stands
// for the request's own length (the reply echoes it).
struct ReplyLength {
  std::uint8_t function;
  std::size_t length;
};

constexpr ReplyLength kReplyLengths[] = {
    {0x06, 0},  // Write Single Register: the request echoed
    {0x08, 0},  // Diagnostics: the request echoed
    {0x10, 8},  // Write Multiple Registers: address, count
    {0x46, 0},  // the weather sensor's settings: the request echoed
};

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

// Whether the first `length` bytes end in their Modbus CRC.
bool CrcChecks(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  if (length < kMinModbusFrame || bytes.size() < length) return false;
  const auto crc =
      CheckSum::CalculateCrc16(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<unsigned>(length - kCrcSize));
  return crc->Equals(bytes.data() + length - kCrcSize, kCrcSize);
}

// An STX, later an ETX and the byte after it.
std::size_t CompowayEnd(const std::vector<std::uint8_t>& reply) {
  const auto stx = std::find(reply.begin(), reply.end(), kStx);
  if (stx == reply.end()) return 0;
  const auto etx = std::find(stx + 1, reply.end(), kEtx);
  if (etx == reply.end() || reply.end() - etx < 2) return 0;
  return static_cast<std::size_t>(etx - reply.begin()) + 2;
}

}  // namespace

ReplyFraming ReplyFraming::ForRequest(
    const std::vector<std::uint8_t>& request) {
  if (IsCompowayRequest(request)) return ReplyFraming(Rule::kCompowayEnd, 0, 0);
  if (!CrcChecks(request, request.size())) return AtGap();
  const std::uint8_t function = request[1];
  std::size_t length = 0;
  for (const ReplyLength& entry : kReplyLengths) {
    if (entry.function == function) {
      length = entry.length == 0 ? request.size() : entry.length;
    }
  }
  return ReplyFraming(Rule::kModbusLength, function, length);
}

ReplyFraming ReplyFraming::AtGap() { return ReplyFraming(Rule::kGap, 0, 0); }

std::size_t ReplyFraming::CompleteLength(
    const std::vector<std::uint8_t>& reply) const {
  switch (rule_) {
    case Rule::kGap:
      return 0;
    case Rule::kCompowayEnd:
      return CompowayEnd(reply);
    case Rule::kModbusLength:
      break;
  }
  if (reply.size() < 2) return 0;
  const std::size_t length =
      reply[1] == (function_ | kExceptionBit) ? kExceptionLength : length_;
  // A reply that does not check at its length is left to the gap: it may
  // be another form than the one expected, or a device's garbage.
  return length != 0 && CrcChecks(reply, length) ? length : 0;
}

}  // namespace tool
