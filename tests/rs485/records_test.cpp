// The bytes exchanged with the communication service: buffers, access
// records, port parameters and reply holders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "rs485/byte_data_holder.h"
#include "rs485/com_service_test.h"
#include "rs485/device_com_process_access_data.h"
#include "rs485/rs485_access_request.h"
#include "rs485/rs485_device_set_port_params_utility.h"
#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_send_command_request.h"

namespace tool {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;
using Utility = RS485DeviceSetPortParamsUtility;

// Builds a holder of the same size and writes the bytes in through GetData.
std::shared_ptr<ByteDataHolder> Holder(const Bytes& bytes) {
  auto holder = std::make_shared<ByteDataHolder>(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) holder->GetData()[i] = bytes[i];
  return holder;
}

Bytes BytesOf(const ByteDataHolder& holder) {
  return Bytes(holder.GetData(), holder.GetData() + holder.GetSize());
}

// The from..from+count slice of a record's buffer; every caller here keeps it within GetSize.
Bytes RecordBytes(const DeviceComProcessAccessData& data, int from, int count) {
  return Bytes(data.GetBuffer() + from, data.GetBuffer() + from + count);
}

TEST(ByteDataHolderTest, StartsZeroedAndCopiesOnlyWhenAllBytesFit) {
  ByteDataHolder holder(4);
  EXPECT_THAT(BytesOf(holder), ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(ByteDataHolder(0).ToHexString(), "");
  EXPECT_EQ(Holder({0x05, 0x00, 0x01, 0xD2})->ToHexString(), "050001d2");

  const auto source = Holder({1, 2, 3, 4});
  Bytes destination(4, 0xEE);
  // CopyTo refuses a destination smaller than the holder (3 < 4) and then writes nothing, as the
  // unchanged 0xEE bytes show.
  EXPECT_FALSE(source->CopyTo(destination.data(), 3));
  EXPECT_THAT(destination, ElementsAre(0xEE, 0xEE, 0xEE, 0xEE));
  EXPECT_TRUE(source->CopyTo(destination.data(), 4));
  EXPECT_THAT(destination, ElementsAre(1, 2, 3, 4));

  // Equals needs the same size as well as the same bytes.
  EXPECT_TRUE(source->Equals(destination.data(), 4));
  EXPECT_FALSE(source->Equals(destination.data(), 3));
}

TEST(AccessRecordTest, NewRecordHoldsOnlyItsHeader) {
  DeviceComProcessAccessData data(2, 7);
  // A fresh record is kAccessRecordSize zero bytes apart from the header bytes set below, with
  // port index 2 at byte 8; the baud code 7 appears nowhere in the buffer.
  Bytes expected(record::kAccessRecordSize, 0);
  expected[0] = 0xBD;
  expected[1] = 0x10;
  expected[8] = 2;
  expected[12] = 1;
  EXPECT_EQ(RecordBytes(data, 0, data.GetSize()), expected);
  EXPECT_EQ(data.GetSize(), 4285);

  // A byte written after construction, deep in the record, must reach the clone, so Clone copies
  // the whole buffer and not just the header.
  data.GetBuffer()[4000] = 0x5A;
  const auto copy = DeviceComProcessAccessData::Clone(data);
  EXPECT_EQ(copy->GetPortIndex(), 2);
  EXPECT_EQ(copy->GetBaudCode(), 7);
  EXPECT_EQ(RecordBytes(*copy, 0, 4285), RecordBytes(data, 0, 4285));
}

TEST(AccessRecordTest, PortParameterBlockAndEncodings) {
  Bytes block(record::kPortParamsSize);
  Utility::SetSetPortParams(block.data(), 17, 3, 0, 0);
  EXPECT_THAT(block, ElementsAre(0x01, 0x13, 0xF4, 0x01, 0x01, 0x00, 0x02));
  // A null block must be tolerated; the test only needs the call to return.
  Utility::SetSetPortParams(nullptr, 1, 3, 0, 0);

  EXPECT_EQ(Utility::GetDataFormat(3, 2, 255), 11);
  EXPECT_EQ(Utility::GetDataFormat(3, 0, 0), 19);
  EXPECT_EQ(Utility::GetDataFormat(3, 0, 1), 51);
  EXPECT_EQ(Utility::GetDataFormat(2, 2, 1), 58);
  // Unlisted codes encode as 0; codes are cut to 16 bits first.
  EXPECT_EQ(Utility::GetDataFormat(4, 3, 2), 0);
  // Cut to 16 bits, 0x10001 becomes 1; likewise 0x1234 gives its low byte 0x34 as the delimiter.
  EXPECT_EQ(Utility::GetParityCode(0x10001), 48);
  EXPECT_EQ(Utility::GetDelimiterByte(0x1234, 99), 0x34);
  EXPECT_EQ(Utility::GetComWaitTime(10, 1), 2);
  EXPECT_EQ(Utility::GetComWaitTime(10, 0), 125);
  EXPECT_EQ(Utility::GetComWaitTime(100, 0), 255);
}

using SendDataTest = testing::ComServiceTest;

TEST_F(SendDataTest, CommandBytesGoAfterTheFrameFlag) {
  DeviceComProcessAccessData data(0, 1);
  const Bytes command = {0x05, 0x00, 0x01, 0x46, 0x05, 0xD2, 0x63};
  ASSERT_TRUE(data.SetSendData(1, command.data(), command.size()));
  EXPECT_EQ(data.GetBuffer()[69], 1);
  EXPECT_EQ(data.GetBuffer()[286], 1);
  EXPECT_EQ(RecordBytes(data, 287, 7), command);
  EXPECT_EQ(data.GetBuffer()[294], 0);
  // SetSendData logs its address and size, which the fixture's Debug-level logging captures.
  EXPECT_THAT(LoggedMessages(),
              Contains("DeviceComProcessAccessData SetSendData:54 adress:1, "
                       "size:7"));
}

TEST_F(SendDataTest, CommandBytesMustFitTheRecord) {
  DeviceComProcessAccessData data(0, 1);
  // Commands start at byte 287, so 4285 - 287 = 3998 bytes is the longest that fits, ending
  // exactly on the last byte, 4284.
  const Bytes longest(3998, 0xAB);
  ASSERT_TRUE(data.SetSendData(1, longest.data(), longest.size()));
  EXPECT_EQ(data.GetBuffer()[4284], 0xAB);

  DeviceComProcessAccessData untouched(0, 1);
  const Bytes tooLong(3999, 0xAB);
  // One byte more, or a negative size, is refused and leaves the record identical to a fresh one.
  EXPECT_FALSE(untouched.SetSendData(1, tooLong.data(), tooLong.size()));
  EXPECT_FALSE(untouched.SetSendData(1, tooLong.data(), -1));
  EXPECT_EQ(RecordBytes(untouched, 0, 4285),
            RecordBytes(DeviceComProcessAccessData(0, 1), 0, 4285));
}

// The reply holder a command exchange delivers for a reply record.
std::shared_ptr<ByteDataHolder> ReplyFor(int code, int status, int length,
                                         const Bytes& frame = {}) {
  // A reply record with status at byte 64, a 16-bit frame length at 68, a marker byte at 70 and
  // the frame from 71; the holder starts at byte 68, so it holds length + 3 bytes.
  Bytes reply(record::kReplyRecordSize, 0);
  record::StoreUint32(reply.data() + 64, status);
  record::StoreUint16(reply.data() + 68, static_cast<std::uint16_t>(length));
  reply[70] = 0x77;
  std::copy(frame.begin(), frame.end(), reply.begin() + 71);
  RS485SendCommandRequest request("");
  auto future = request.GetFuture();
  // A failed exchange passes no buffer.
  request.OnResult(code, code == 0 ? reply.data() : nullptr);
  request.OnResult(code, reply.data());  // a second outcome changes nothing
  return future.get();
}

TEST(SendCommandRequestTest, ReplyHolderIsLengthByteAndFrame) {
  const Bytes frame = {1, 0x46, 5, 0, 0, 0, 0xAA, 0xBB};
  const auto reply = ReplyFor(0, 0, 8, frame);
  ASSERT_NE(reply, nullptr);
  // Length 8 stored low byte first, then the marker 0x77 and the eight frame bytes: 11 bytes in
  // all.
  EXPECT_THAT(BytesOf(*reply),
              ElementsAre(8, 0, 0x77, 1, 0x46, 5, 0, 0, 0, 0xAA, 0xBB));
  EXPECT_EQ(ReplyFor(0, 0, 0)->GetSize(), 3);
  // 13668 is the largest length accepted, giving 13668 + 3 = 13671 bytes; 13669 is refused below.
  EXPECT_EQ(ReplyFor(0, 0, 13668)->GetSize(), 13671);
}

TEST(SendCommandRequestTest, FailuresAndImpossibleLengthsGiveNoReply) {
  // A non-zero status or result code, a length of -1 (stored as the 16-bit 65535) or one above
  // 13668 each yields nullptr instead of a holder.
  EXPECT_EQ(ReplyFor(0, 1, 8), nullptr);
  EXPECT_EQ(ReplyFor(0, -1, 8), nullptr);
  EXPECT_EQ(ReplyFor(RS485AccessRequest::kConnectFailed, 0, 8), nullptr);
  EXPECT_EQ(ReplyFor(0, 0, -1), nullptr);
  EXPECT_EQ(ReplyFor(0, 0, 13669), nullptr);

  RS485SendCommandRequest dropped("");
  auto future = dropped.GetFuture();
  // A dropped request also completes the future, with nullptr.
  dropped.OnDropped();
  EXPECT_EQ(future.get(), nullptr);
}

}  // namespace
}  // namespace tool
