#include "rs485_stand_in/access_record.h"

#include <utility>

#include "rs485/rs485_access_record.h"

namespace stand_in {
namespace {

using CodecKind = tool::Rs485AccessRecord::Kind;

struct KindEntry {
  CodecKind codec;
  RecordKind own;
};

constexpr KindEntry kKinds[] = {
    {CodecKind::kPortSetting, RecordKind::kPortSetting},
    {CodecKind::kCommand, RecordKind::kCommand},
};

// A linear search of kKinds. Any codec kind not listed there, the codec's own invalid kind
// included, maps to kInvalid.
RecordKind KindOf(CodecKind kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.codec == kind) return entry.own;
  }
  return RecordKind::kInvalid;
}

}  // namespace

AccessRecord ParseAccessRecord(const std::vector<uint8_t>& bytes) {
  tool::Rs485AccessRecord decoded =
      tool::Rs485AccessRecord::Decode(bytes.data(), bytes.size());
  AccessRecord record;
  record.kind = KindOf(decoded.kind);
  record.bytesRead = decoded.bytesRead;
  record.lengthField = decoded.lengthField;
  record.portIndex = decoded.portIndex;
  record.channel = decoded.channelNo;
  LineSettings& settings = record.settings;
  settings.baudCode = decoded.baudCode;
  settings.address = decoded.params.address;
  settings.format = decoded.params.format;
  settings.timeout = decoded.params.timeoutMs;
  settings.delimiter = decoded.params.delimiter;
  settings.delimiterByte = decoded.params.delimiterByte;
  settings.waitTime = decoded.params.waitTime;
  record.frameLength = decoded.frameLength;
  // The frame is moved last, after every other field of `decoded` has been read.
  record.frame = std::move(decoded.frame);
  return record;
}

}  // namespace stand_in
