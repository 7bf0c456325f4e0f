// The bytes of the stand-in's faulty replies, frame by frame and record by
// record.
#include "rs485_stand_in/fault_replies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "rs485/rs485_record_layout.h"
#include "rs485_stand_in/compoway_frame.h"
#include "rs485_stand_in/modbus_crc.h"

namespace stand_in {
namespace {

using Bytes = std::vector<uint8_t>;

// The reply's frame starts after this header; the status at offset 64 and the length at 68 to 69
// both lie inside it.
constexpr std::size_t kReplyHeaderSize = tool::record::kReplyFrameOffset;
constexpr std::size_t kMaxReplySize = tool::record::kReplyRecordSize;

// Appends the Modbus CRC, so each expected frame carries a valid check value.
Bytes Framed(Bytes body) {
  AppendModbusCrc(&body);
  return body;
}

// The weather sensor's probe of slave 10 and the KM50's echoback test of
// node 01 with its normal answer.
const Bytes kProbe = {0x0a, 0x46, 0x05, 0xa3, 0xa1};
const Bytes kEchoback = MakeCompowayFrame("0100008011234");
const Bytes kEchobackAnswer = MakeCompowayFrame("010000080100001234");

// Copies the 4-byte status at offset 64 in host byte order; memcpy avoids an unaligned read.
int32_t Status(const Bytes& record) {
  int32_t status;
  std::memcpy(&status, record.data() + 64, 4);
  return status;
}

// Little-endian 16-bit length at 68 to 69, cast to signed so that 0xFFFF reads as -1.
int16_t LengthField(const Bytes& record) {
  return static_cast<int16_t>(record[68] | record[69] << 8);
}

TEST(ExceptionAnswerTest, ModbusRequestGetsExceptionOfItsFunction) {
  // The function byte gets 0x80 added, so 0x46 becomes 0xc6 and 0x08 becomes 0x88. A lone address
  // byte gets function 0x80, and an empty request gets address 0.
  EXPECT_EQ(ExceptionAnswer(kProbe), (Bytes{0x0a, 0xc6, 0x04, 0x03, 0xa1}));
  EXPECT_EQ(ExceptionAnswer(Framed({0x11, 0x08, 0x00, 0x00, 0x12, 0x34})),
            Framed({0x11, 0x88, kFaultExceptionCode}));
  EXPECT_EQ(ExceptionAnswer({0x05}), Framed({0x05, 0x80, 0x04}));
  EXPECT_EQ(ExceptionAnswer({}), Framed({0x00, 0x80, 0x04}));
}

TEST(ExceptionAnswerTest, CompowayRequestGetsEndCode0FWithARightBcc) {
  EXPECT_EQ(CompowayFrameText(ExceptionAnswer(kEchoback)), "01000F08010401");
  EXPECT_EQ(
      CompowayFrameText(ExceptionAnswer(MakeCompowayFrame("0500030050700"))),
      "05000F30050401");
  // Too short to carry request codes.
  EXPECT_EQ(CompowayFrameText(ExceptionAnswer(MakeCompowayFrame("01"))),
            "010F00000401");
}

TEST(OtherAddressAnswerTest, ModbusAnswerComesFromTheNextAddress) {
  const Bytes other = OtherAddressAnswer(kProbe);
  // Address 0x0a becomes 0x0b; the frame keeps only address, function and first data byte, and a
  // fresh CRC replaces the old two check bytes.
  EXPECT_EQ(other, Framed({0x0b, 0x46, 0x05}));
  EXPECT_TRUE(HasValidModbusCrc(other));
  // Address 0xff wraps to 0x00.
  EXPECT_EQ(OtherAddressAnswer(Framed({0xff, 0x46, 0x05})),
            Framed({0x00, 0x46, 0x05}));
  // Too short for a check value: only the address changes.
  EXPECT_EQ(OtherAddressAnswer({0x01, 0x02}), (Bytes{0x02, 0x02}));
  EXPECT_EQ(OtherAddressAnswer({}), Bytes());
}

TEST(OtherAddressAnswerTest, CompowayAnswerComesFromTheNextNode) {
  // Node 01 becomes 02 and 99 wraps to 00; a node that is not two digits, as x1 or a lone 7,
  // becomes 00.
  EXPECT_EQ(CompowayFrameText(OtherAddressAnswer(kEchobackAnswer)),
            "020000080100001234");
  EXPECT_EQ(
      CompowayFrameText(OtherAddressAnswer(MakeCompowayFrame("9900000801"))),
      "0000000801");
  EXPECT_EQ(CompowayFrameText(OtherAddressAnswer(MakeCompowayFrame("x1000"))),
            "00000");
  EXPECT_EQ(CompowayFrameText(OtherAddressAnswer(MakeCompowayFrame("7"))),
            "00");
}

TEST(TruncatedReplyRecordTest, AnnouncesTheWholeFrameAndCarriesHalf) {
  const Bytes record = TruncatedReplyRecord(kProbe);
  ASSERT_EQ(record.size(), kReplyHeaderSize + 3);
  EXPECT_EQ(Status(record), 0);
  EXPECT_EQ(LengthField(record), 5);
  EXPECT_EQ(Bytes(record.begin() + kReplyHeaderSize, record.end()),
            Bytes(kProbe.begin(), kProbe.begin() + 3));

  // A 5-byte frame is announced as 5 and carries 3, a 21-byte one is announced as 21 and carries
  // 11, and a 1-byte frame carries none.
  const Bytes even = TruncatedReplyRecord(kEchobackAnswer);
  EXPECT_EQ(LengthField(even), 21);
  EXPECT_EQ(even.size(), kReplyHeaderSize + 11);

  const Bytes two = TruncatedReplyRecord({0x01, 0x02});
  EXPECT_EQ(two.size(), kReplyHeaderSize + 1);
  const Bytes one = TruncatedReplyRecord({0x01});
  EXPECT_EQ(one.size(), kReplyHeaderSize);
  EXPECT_EQ(LengthField(one), 1);
  const Bytes none = TruncatedReplyRecord({});
  EXPECT_EQ(none.size(), kReplyHeaderSize);
  EXPECT_EQ(LengthField(none), 0);
}

TEST(LengthFieldReplyRecordTest, WritesTheFieldAsGivenBeforeTheWholeFrame) {
  // Values on both ends of the int16 range, zero, and one below the real size of 5; the field is
  // written as given while the frame stays whole.
  for (const int16_t length :
       {int16_t{-1}, int16_t{20000}, int16_t{-32768}, int16_t{0}, int16_t{4}}) {
    SCOPED_TRACE(length);
    const Bytes record = LengthFieldReplyRecord(kProbe, length);
    ASSERT_EQ(record.size(), kReplyHeaderSize + kProbe.size());
    EXPECT_EQ(Status(record), 0);
    EXPECT_EQ(LengthField(record), length);
    EXPECT_EQ(Bytes(record.begin() + kReplyHeaderSize, record.end()), kProbe);
  }
  const Bytes record = LengthFieldReplyRecord(kProbe, -1);
  // In two's complement, -1 is written as the low and high bytes 0xff 0xff.
  EXPECT_EQ(record[68], 0xff);
  EXPECT_EQ(record[69], 0xff);
}

TEST(RandomReplyRecordTest, SameBytesForSameSeedAndRecordOnEveryRun) {
  // Pinned: the engine and its seeding are fixed by the C++ standard.
  const Bytes first = RandomReplyRecord(1, 0);
  // Record 0 of seed 1 is 3494 bytes and record 1 is 7296 bytes, so the record number feeds the
  // engine as well as the seed.
  ASSERT_EQ(first.size(), 3494u);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 4),
            (Bytes{0x39, 0x43, 0x4c, 0x82}));
  EXPECT_EQ(RandomReplyRecord(1, 0), first);
  EXPECT_EQ(RandomReplyRecord(1, 1).size(), 7296u);
  EXPECT_NE(RandomReplyRecord(2, 0), first);
  // Fifty records of seed 7 sample the bound that no random record exceeds kReplyRecordSize.
  for (uint32_t record = 0; record < 50; ++record) {
    EXPECT_LE(RandomReplyRecord(7, record).size(), kMaxReplySize);
  }
}

}  // namespace
}  // namespace stand_in
