/*
 * Builds the altered device answers and malformed reply records that the fault modes send.
 * ExceptionAnswer and OtherAddressAnswer first try to read the frame as CompoWay/F through
 * CompowayFrameText. Otherwise they treat it as Modbus RTU and reseal it with AppendModbusCrc. The
 * record-level faults start from a properly encoded Rs485ReplyRecord, then cut it short, overwrite
 * its length field, or replace it with seeded random bytes.
 */
#include "rs485_stand_in/fault_replies.h"

#include <cstddef>
#include <optional>
#include <random>
#include <string>

#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_reply_record.h"
#include "rs485_stand_in/compoway_frame.h"
#include "rs485_stand_in/modbus_crc.h"

namespace stand_in {
namespace {

constexpr uint8_t kExceptionBit = 0x80;
constexpr std::size_t kCrcSize = 2;

// Field positions in a CompoWay/F request text: node number (2),
// sub-address (2), SID (1), MRC (2), SRC (2).
constexpr std::size_t kNodeSize = 2;
// Node number and sub-address together, copied unchanged into an error answer.
constexpr std::size_t kNodeAndSubAddressSize = 4;
// MRC and SRC start after the node number, sub-address and SID: 2 + 2 + 1.
constexpr std::size_t kRequestCodesOffset = 5;
constexpr std::size_t kRequestCodesSize = 4;
constexpr char kErrorEndCode[] = "0F";
constexpr char kUnsupportedCommand[] = "0401";
// Two decimal digits give node numbers 00 to 99, so NextNode counts modulo 100.
constexpr int kNodeNumbers = 100;

std::vector<uint8_t> WithModbusCrc(std::vector<uint8_t> body) {
  AppendModbusCrc(&body);
  return body;
}

bool IsTwoDigits(const std::string& text) {
  return text.size() == kNodeSize && text[0] >= '0' && text[0] <= '9' &&
         text[1] >= '0' && text[1] <= '9';
}

// Gives "43" for "42" and "00" for "99". Nodes that are not exactly two digits give "00".
std::string NextNode(const std::string& node) {
  if (!IsTwoDigits(node)) return "00";
  const int next = ((node[0] - '0') * 10 + (node[1] - '0') + 1) % kNodeNumbers;
  return std::string{static_cast<char>('0' + next / 10),
                     static_cast<char>('0' + next % 10)};
}

}  // namespace

std::vector<uint8_t> ExceptionAnswer(const std::vector<uint8_t>& request) {
  if (const std::optional<std::string> text = CompowayFrameText(request)) {
    // A request text too short to hold MRC and SRC gets four '0' characters in their place.
    std::string codes =
        text->size() >= kRequestCodesOffset + kRequestCodesSize
            ? text->substr(kRequestCodesOffset, kRequestCodesSize)
            : std::string(kRequestCodesSize, '0');
    return MakeCompowayFrame(text->substr(0, kNodeAndSubAddressSize) +
                             kErrorEndCode + codes + kUnsupportedCommand);
  }
  // Missing bytes read as 0. The answer is the address, the function with its top bit set and the
  // exception code, sealed with a CRC.
  const uint8_t address = request.empty() ? 0 : request[0];
  const uint8_t function = request.size() < 2 ? 0 : request[1];
  return WithModbusCrc({address, static_cast<uint8_t>(function | kExceptionBit),
                        kFaultExceptionCode});
}

std::vector<uint8_t> OtherAddressAnswer(const std::vector<uint8_t>& answer) {
  // Only the node digits change; the rest of the text is kept, and MakeCompowayFrame computes a
  // fresh BCC.
  if (const std::optional<std::string> text = CompowayFrameText(answer)) {
    return MakeCompowayFrame(
        NextNode(text->substr(0, kNodeSize)) +
        (text->size() > kNodeSize ? text->substr(kNodeSize) : std::string()));
  }
  std::vector<uint8_t> other = answer;
  if (other.empty()) return other;
  ++other[0];
  // With two bytes or fewer there is no body before a CRC, so only the address changes. Otherwise
  // the old CRC is dropped and a new one is appended over the changed body.
  if (other.size() > kCrcSize) {
    other.resize(other.size() - kCrcSize);
    AppendModbusCrc(&other);
  }
  return other;
}

std::vector<uint8_t> TruncatedReplyRecord(const std::vector<uint8_t>& frame) {
  tool::Rs485ReplyRecord reply;
  reply.frame = frame;
  std::vector<uint8_t> bytes = reply.Encode();
  // Counts the bytes after the header. A 5-byte frame keeps 3, a 2-byte frame keeps 1 and a 1-byte
  // frame keeps 0, so any non-empty frame arrives short of what its length field announces.
  const std::size_t sent = bytes.size() - tool::record::kReplyFrameOffset;
  const std::size_t kept = sent <= 1 ? 0 : (sent + 1) / 2;
  bytes.resize(tool::record::kReplyFrameOffset + kept);
  return bytes;
}

std::vector<uint8_t> LengthFieldReplyRecord(const std::vector<uint8_t>& frame,
                                            int16_t length) {
  tool::Rs485ReplyRecord reply;
  reply.frame = frame;
  std::vector<uint8_t> bytes = reply.Encode();
  // Only the length field is overwritten. The int16_t is stored as its two's-complement uint16_t,
  // so -1 goes out as 0xFFFF, while the frame bytes after it stay as encoded.
  tool::record::StoreUint16(bytes.data() + tool::record::kReplyLengthOffset,
                            static_cast<uint16_t>(length));
  return bytes;
}

std::vector<uint8_t> RandomReplyRecord(uint32_t seed, uint32_t record) {
  // The engine's output sequence and seed_seq's mixing are fixed by the
  // standard, unlike the distributions, so the bytes do not depend on the
  // library.
  std::seed_seq seeds{seed, record};
  std::mt19937 engine(seeds);
  // The first draw picks the length, from 0 to kReplyRecordSize inclusive. Each later draw gives
  // one byte, of which only the low eight bits are kept.
  std::vector<uint8_t> bytes(engine() % (tool::record::kReplyRecordSize + 1));
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(engine());
  return bytes;
}

}  // namespace stand_in
