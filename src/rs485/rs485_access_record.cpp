/*
 * Converts access records between their fixed byte layout and Rs485AccessRecord. Decode first
 * checks the byte count and the announced length, then reads the header fields, the port-parameter
 * block through Rs485PortParams::Decode, the kind byte and, for commands, the frame. Encode writes
 * the same offsets into a zero-filled buffer. The kKinds table serves as the mapping in both
 * directions.
 */
#include "rs485/rs485_access_record.h"

#include <algorithm>

#include "rs485/rs485_record_layout.h"

namespace tool {
namespace {

// Offsets inside the port-parameter block.
constexpr int kBlockAddress =
    record::kAddressOffset - record::kPortParamsOffset;
constexpr int kBlockFormat = record::kFormatOffset - record::kPortParamsOffset;
constexpr int kBlockTimeout =
    record::kTimeoutOffset - record::kPortParamsOffset;
constexpr int kBlockDelimiter =
    record::kDelimiterOffset - record::kPortParamsOffset;
constexpr int kBlockDelimiterByte =
    record::kDelimiterByteOffset - record::kPortParamsOffset;
constexpr int kBlockWaitTime =
    record::kWaitTimeOffset - record::kPortParamsOffset;

// Any byte but the two known kinds decodes as kInvalid.
constexpr std::uint8_t kInvalidKindByte = 0xFF;

// One row of the two-way kind mapping: KindOf searches by byte and KindByte by kind, so a row
// added to kKinds serves both directions.
struct KindEntry {
  Rs485AccessRecord::Kind kind;
  std::uint8_t byte;
};

constexpr KindEntry kKinds[] = {
    {Rs485AccessRecord::Kind::kPortSetting, record::kKindPortSetting},
    {Rs485AccessRecord::Kind::kCommand, record::kKindCommand},
};

// kInvalid has no row, so an unmatched byte decodes as kInvalid and kInvalid encodes as
// kInvalidKindByte.
Rs485AccessRecord::Kind KindOf(std::uint8_t byte) {
  for (const KindEntry& entry : kKinds) {
    if (entry.byte == byte) return entry.kind;
  }
  return Rs485AccessRecord::Kind::kInvalid;
}

std::uint8_t KindByte(Rs485AccessRecord::Kind kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.kind == kind) return entry.byte;
  }
  return kInvalidKindByte;
}

}  // namespace

void Rs485PortParams::EncodeInto(std::uint8_t* block) const {
  block[kBlockAddress] = address;
  block[kBlockFormat] = format;
  record::StoreUint16(block + kBlockTimeout, timeoutMs);
  block[kBlockDelimiter] = delimiter;
  block[kBlockDelimiterByte] = delimiterByte;
  block[kBlockWaitTime] = waitTime;
}

Rs485PortParams Rs485PortParams::Decode(const std::uint8_t* block) {
  Rs485PortParams params;
  params.address = block[kBlockAddress];
  params.format = block[kBlockFormat];
  params.timeoutMs = record::LoadUint16(block + kBlockTimeout);
  params.delimiter = block[kBlockDelimiter];
  params.delimiterByte = block[kBlockDelimiterByte];
  params.waitTime = block[kBlockWaitTime];
  return params;
}

Rs485AccessRecord Rs485AccessRecord::Decode(const std::uint8_t* bytes,
                                            std::size_t size) {
  Rs485AccessRecord result;
  result.bytesRead = size;
  // The length field is read whenever its four bytes arrived, so a short record still reports what
  // it announced; otherwise it stays 0.
  if (size >= record::kLengthOffset + 4) {
    result.lengthField = record::LoadUint32(bytes + record::kLengthOffset);
  }
  // A record of the right size that announces another length, or the reverse, returns here with
  // kind still kInvalid.
  if (size != record::kAccessRecordSize ||
      result.lengthField != record::kAccessRecordSize) {
    return result;
  }
  result.portIndex = record::LoadUint32(bytes + record::kPortIndexOffset);
  result.channelNo = record::LoadUint32(bytes + record::kChannelNoOffset);
  result.baudCode = bytes[record::kBaudCodeOffset];
  result.params = Rs485PortParams::Decode(bytes + record::kPortParamsOffset);
  result.kind = KindOf(bytes[record::kFrameFlagOffset]);
  if (result.kind == Kind::kCommand) {
    result.frameLength = record::LoadUint16(bytes + record::kCommandOffset);
    // A frameLength beyond kMaxFrameBytes would read past the record, so frame stays empty while
    // frameLength keeps the announced value.
    if (result.frameLength <= record::kMaxFrameBytes) {
      const std::uint8_t* frame = bytes + record::kFrameOffset;
      result.frame.assign(frame, frame + result.frameLength);
    }
  }
  return result;
}

std::vector<std::uint8_t> Rs485AccessRecord::Encode() const {
  std::vector<std::uint8_t> bytes(record::kAccessRecordSize, 0);
  std::uint8_t* at = bytes.data();
  // The length written is always kAccessRecordSize, whatever lengthField holds, so Encode's output
  // passes Decode's size check.
  record::StoreUint32(at + record::kLengthOffset, record::kAccessRecordSize);
  record::StoreUint32(at + record::kPortIndexOffset, portIndex);
  at[record::kHeaderFlagOffset] = 1;
  record::StoreUint32(at + record::kChannelNoOffset, channelNo);
  at[record::kBaudCodeOffset] = baudCode;
  params.EncodeInto(at + record::kPortParamsOffset);
  at[record::kFrameFlagOffset] = KindByte(kind);
  if (kind == Kind::kCommand) {
    record::StoreUint16(at + record::kCommandOffset, frameLength);
    // At most kMaxFrameBytes bytes are copied, so an oversized frame cannot overrun the buffer.
    const std::size_t count = std::min<std::size_t>(
        frame.size(), static_cast<std::size_t>(record::kMaxFrameBytes));
    std::copy_n(frame.begin(), count, at + record::kFrameOffset);
  }
  return bytes;
}

}  // namespace tool
