#ifndef TOOL_RS485_RS485_ACCESS_RECORD_H_
#define TOOL_RS485_RS485_ACCESS_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

// The 7-byte port-parameter block of an access record (record offset 69):
// how the communication service drives the line of one channel. Plain data;
// copy freely.
struct Rs485PortParams {
  std::uint8_t address = 0;  // byte 69
  // Byte 70: data-bit code in bits 0-1, stop-bit code in bits 2-3, parity
  // code in bits 4-5.
  std::uint8_t format = 0;
  std::uint16_t timeoutMs = 0;     // bytes 71-72, little-endian
  std::uint8_t delimiter = 0;      // 73
  std::uint8_t delimiterByte = 0;  // 74
  std::uint8_t waitTime = 0;       // 75

  // Writes the record::kPortParamsSize bytes at `block`, which points at
  // record offset 69. `block` must not be null.
  void EncodeInto(std::uint8_t* block) const;
  // Reads the record::kPortParamsSize bytes at `block` (record offset 69).
  static Rs485PortParams Decode(const std::uint8_t* block);
};

// One access record, the only thing a client sends on a connection to the
// communication service, decoded field by field. Plain data; copy freely.
// Encode and Decode keep no state and are safe from any thread.
struct Rs485AccessRecord {
  // The kind byte (offset 286): 0 port setting, 1 command.
  enum class Kind { kInvalid, kPortSetting, kCommand };

  Kind kind = Kind::kInvalid;
  std::size_t bytesRead = 0;      // how many bytes Decode was given
  std::uint32_t lengthField = 0;  // offset 0; 0 when fewer than 4 arrived
  std::uint32_t portIndex = 0;    // offset 8, channel number - 1
  std::uint32_t channelNo = 0;    // offset 64
  std::uint8_t baudCode = 0;      // offset 68
  Rs485PortParams params;
  // Command records only: the length field at offset 287 as sent, and from
  // offset 289 that many frame bytes when they fit the record (at most
  // record::kMaxFrameBytes), else none.
  std::uint16_t frameLength = 0;
  std::vector<std::uint8_t> frame;

  // Never fails: a record that is short, long, has a wrong length field or
  // an unknown kind byte decodes as kInvalid, with bytesRead and lengthField
  // filled in as far as they arrived (and the other fields when the record
  // is whole and only its kind byte is unknown). `bytes` may be null when
  // `size` is 0.
  static Rs485AccessRecord Decode(const std::uint8_t* bytes, std::size_t size);

  // The full record::kAccessRecordSize bytes: length field
  // kAccessRecordSize (whatever lengthField holds), the header flag 1, the
  // fields above and zeros elsewhere. Command records carry frameLength as
  // it is, so that a record can announce more than it holds, and the frame
  // bytes that fit; kInvalid writes kind byte 0xFF, which decodes as
  // kInvalid again.
  std::vector<std::uint8_t> Encode() const;
};

}  // namespace tool

#endif  // TOOL_RS485_RS485_ACCESS_RECORD_H_
