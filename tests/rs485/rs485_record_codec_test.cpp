// The codec of the two socket records, shared by the services, the stand-in
// and the serial-port communication service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rs485/device_com_process_access_data.h"
#include "rs485/rs485_access_record.h"
#include "rs485/rs485_device_set_port_params_utility.h"
#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_reply_record.h"

namespace tool {
namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;
using Kind = Rs485AccessRecord::Kind;

// What the services send for channel 2, baud code 7, format 0x1A.
Rs485AccessRecord PortSetting() {
  Rs485AccessRecord record;
  record.kind = Kind::kPortSetting;
  record.portIndex = 1;
  record.channelNo = 2;
  record.baudCode = 7;
  // Encoded as 0x01, 0x1A, 0xF4, 0x01, 0x01, 0x00, 0x02: the 500 takes two bytes, low byte first,
  // as the golden check below shows.
  record.params = {1, 0x1A, 500, 1, 0, 2};
  return record;
}

// Starts from PortSetting so the header fields match. frameBytes and frameLength are separate so
// that a case can announce a length the frame does not carry.
Rs485AccessRecord Command(std::size_t frameBytes, std::uint16_t frameLength) {
  Rs485AccessRecord record = PortSetting();
  record.kind = Kind::kCommand;
  record.frameLength = frameLength;
  for (std::size_t i = 0; i < frameBytes; ++i) {
    // Gives 1, 8, 15 and so on, so a frame copied from a shifted position would not compare equal.
    // Past i = 36 the value wraps modulo 256: i = 37 gives 260, stored as 4.
    record.frame.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  }
  return record;
}

Rs485AccessRecord Decode(const Bytes& bytes) {
  // Every access decode here passes the whole vector, so bytesRead can be compared with the input
  // size.
  return Rs485AccessRecord::Decode(bytes.data(), bytes.size());
}

struct AccessCase {
  std::string name;
  Rs485AccessRecord record;
};

class AccessRoundTripTest : public testing::TestWithParam<AccessCase> {};

TEST_P(AccessRoundTripTest, DecodesWhatWasEncoded) {
  const Rs485AccessRecord& sent = GetParam().record;
  // Every kind, a port setting without a frame included, encodes to the same fixed size.
  const Bytes bytes = sent.Encode();
  ASSERT_EQ(bytes.size(), std::size_t{record::kAccessRecordSize});
  const Rs485AccessRecord got = Decode(bytes);
  EXPECT_EQ(got.kind, sent.kind);
  EXPECT_EQ(got.bytesRead, bytes.size());
  // The length field read back is the record size, whatever frame length the record holds.
  EXPECT_EQ(got.lengthField, std::uint32_t{record::kAccessRecordSize});
  EXPECT_EQ(got.frameLength, sent.frameLength);
  EXPECT_EQ(got.frame, sent.frame);
  // Re-encoding the decoded record gives identical bytes, so a round trip neither loses nor alters
  // a field.
  EXPECT_EQ(got.Encode(), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Records, AccessRoundTripTest,
    testing::Values(AccessCase{"PortSetting", PortSetting()},
                    AccessCase{"Frame", Command(8, 8)},
                    AccessCase{"LongestFrame", Command(3996, 3996)},
                    // Announced beyond the record: decoded without a frame.
                    AccessCase{"LengthBeyondRecord", Command(0, 3997)}),
    [](const testing::TestParamInfo<AccessCase>& info) {
      // Case names become test names, so they must be unique and use only characters that gtest
      // accepts.
      return info.param.name;
    });

TEST(AccessRecordCodecTest, EncodesTheServicesBytes) {
  const Bytes portSetting = PortSetting().Encode();
  // The record starts with its size as a little-endian length field. Changing byte 0 from 0xBD to
  // 0xBE, as WrongLengthField does, makes it read 4286 instead of 4285.
  EXPECT_THAT(Bytes(portSetting.begin(), portSetting.begin() + 13),
              ElementsAre(0xBD, 0x10, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_THAT(
      Bytes(portSetting.begin() + 64, portSetting.begin() + 76),
      ElementsAre(2, 0, 0, 0, 7, 0x01, 0x1A, 0xF4, 0x01, 0x01, 0x00, 0x02));

  // The services' own record for the same fields, a frame added.
  DeviceComProcessAccessData service(1, 7);
  // The services' class writes into its own buffer. The fields are stored at the layout's offsets
  // by hand so that its bytes can be compared with Encode.
  std::uint8_t* buffer = service.GetBuffer();
  RS485DeviceSetPortParamsUtility::SetSetPortParams(
      buffer + record::kPortParamsOffset, 1, 2, 2, 0);
  record::StoreUint32(buffer + record::kChannelNoOffset, 2);
  buffer[record::kBaudCodeOffset] = 7;
  // Byte-for-byte equality ties the codec's layout to the services' record, so moving a field in
  // either one fails here.
  EXPECT_EQ(Bytes(buffer, buffer + service.GetSize()), portSetting);

  const Rs485AccessRecord command = Command(5, 5);
  // The services take the frame with a two-byte length in front, low byte first: 5, 0 for this
  // five-byte frame.
  Bytes commandBytes = {5, 0};
  commandBytes.insert(commandBytes.end(), command.frame.begin(),
                      command.frame.end());
  ASSERT_TRUE(service.SetSendData(1, commandBytes.data(), commandBytes.size()));
  // The same buffer, now holding the frame, must equal the encoded command, so SetSendData and
  // Encode agree on where the length and the frame go.
  EXPECT_EQ(Bytes(buffer, buffer + service.GetSize()), command.Encode());
}

struct InvalidCase {
  std::string name;
  Bytes bytes;
  // The length field the decoder still reports; it is 0 when fewer than four bytes leave it
  // unreadable.
  std::uint32_t lengthField;
};

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

class InvalidAccessTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidAccessTest, DecodesAsInvalid) {
  const Rs485AccessRecord got = Decode(GetParam().bytes);
  // Every malformed input decodes to kInvalid with no frame, yet still reports the bytes it
  // consumed and the length field it saw.
  EXPECT_EQ(got.kind, Kind::kInvalid);
  EXPECT_EQ(got.bytesRead, GetParam().bytes.size());
  EXPECT_EQ(got.lengthField, GetParam().lengthField);
  EXPECT_TRUE(got.frame.empty());
}

// An eight-byte command record that the invalid cases alter. Byte 286 holds the kind: setting it
// to 2, as UnknownKind does, is refused, while the length field still reads 4285.
const Bytes kValid = Command(8, 8).Encode();

INSTANTIATE_TEST_SUITE_P(
    Records, InvalidAccessTest,
    testing::Values(InvalidCase{"Empty", {}, 0},
                    InvalidCase{"NoWholeLengthField", Resized(kValid, 3), 0},
                    InvalidCase{"Short", Resized(kValid, 4284), 4285},
                    InvalidCase{"Long", Resized(kValid, 4286), 4285},
                    InvalidCase{"WrongLengthField", WithByte(kValid, 0, 0xBE),
                                4286},
                    InvalidCase{"UnknownKind", WithByte(kValid, 286, 2), 4285},
                    InvalidCase{"KindOfInvalidRecord",
                                [] {
                                  // A record whose kind is kInvalid still encodes, but decoding
                                  // does not accept it as a valid record.
                                  Rs485AccessRecord invalid = Command(8, 8);
                                  invalid.kind = Kind::kInvalid;
                                  return invalid.Encode();
                                }(),
                                4285}),
    [](const testing::TestParamInfo<InvalidCase>& info) {
      return info.param.name;
    });

// The frame is filled with 0xA5 and passOn is set to 0x77, so both stand out in the golden bytes.
Rs485ReplyRecord Reply(std::int32_t status, std::size_t frameBytes) {
  Rs485ReplyRecord reply;
  reply.status = status;
  reply.passOn = 0x77;
  reply.frame.assign(frameBytes, 0xA5);
  return reply;
}

TEST(ReplyRecordCodecTest, RoundTripAndGoldenHeader) {
  for (const Rs485ReplyRecord& sent :
       {Reply(0, 0), Reply(-2, 3), Reply(1, record::kMaxReplyFrameBytes)}) {
    const Bytes bytes = sent.Encode();
    // The reply record has a variable length: the header up to kReplyFrameOffset, then exactly the
    // frame bytes.
    ASSERT_EQ(bytes.size(), record::kReplyFrameOffset + sent.frame.size());
    const std::optional<Rs485ReplyRecord> got =
        Rs485ReplyRecord::Decode(bytes.data(), bytes.size());
    // Streams the frame size, so a failure shows which of the three replies broke.
    ASSERT_TRUE(got.has_value()) << sent.frame.size();
    EXPECT_EQ(got->status, sent.status);
    EXPECT_EQ(got->passOn, sent.passOn);
    EXPECT_EQ(got->frame, sent.frame);
  }
  const Bytes golden = Reply(-2, 3).Encode();
  // From byte 64: status -2 as a little-endian int32 (FE FF FF FF), the frame length 3 in two
  // bytes, passOn 0x77, then the three frame bytes. The frame therefore starts at byte 71.
  EXPECT_THAT(
      Bytes(golden.begin() + 64, golden.end()),
      ElementsAre(0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0x77, 0xA5, 0xA5, 0xA5));

  // A frame five bytes too long is cut to kMaxReplyFrameBytes on encoding, so the record stays at
  // kReplyRecordSize and the length at byte 68 counts only the bytes kept.
  const Bytes cut = Reply(0, record::kMaxReplyFrameBytes + 5).Encode();
  EXPECT_EQ(cut.size(), std::size_t{record::kReplyRecordSize});
  EXPECT_EQ(record::LoadInt16(cut.data() + 68), record::kMaxReplyFrameBytes);
}

struct RefusedCase {
  std::string name;
  std::size_t size;
  // Written into the length field at byte 68; signed so that -1 can be stored.
  std::int16_t length;
};

class RefusedReplyTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedReplyTest, DecodesToNothing) {
  Bytes bytes(GetParam().size, 0);
  // The length is written only when the buffer reaches past byte 69; smaller buffers stay all
  // zeros.
  if (bytes.size() >= 70) {
    record::StoreUint16(bytes.data() + 68,
                        static_cast<std::uint16_t>(GetParam().length));
  }
  // Decode yields an empty optional for each of these cases rather than a partial reply.
  EXPECT_FALSE(Rs485ReplyRecord::Decode(bytes.data(), bytes.size()));
}

// NoHeader is one byte short of the 71-byte header. FrameBeyondSize announces 10 frame bytes where
// only 80 - 71 = 9 remain. FrameBeyondRecord's 13669 bytes fill its 13740-byte buffer exactly (71
// + 13669), so that refusal comes from the record's own frame limit.
INSTANTIATE_TEST_SUITE_P(
    Records, RefusedReplyTest,
    testing::Values(RefusedCase{"NoHeader", 70, 0},
                    RefusedCase{"NegativeLength", 13739, -1},
                    RefusedCase{"FrameBeyondSize", 80, 10},
                    RefusedCase{"FrameBeyondRecord", 13740, 13669}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
      return info.param.name;
    });

}  // namespace
}  // namespace tool
