/*
 * Unit tests of the protocol layer: CRC-16 and BCC check bytes, Modbus and CompoWay/F frames built
 * from hex text, and the hex and integer conversions beneath them. They also cover the zero-filled
 * Poco::format fields that request templates use, FrameList, and how
 * SendDeviceSettingCommandResult judges a reply under each protocol backend. Frames are compared
 * as plain byte vectors read out of a ByteDataHolder by Bytes. The judgement tests run in
 * ComServiceTest so that the messages the result logs can be checked.
 */
#include <Poco/Format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/check_sum.h"
#include "protocol/compoway_command.h"
#include "protocol/frame_list.h"
#include "protocol/hex_util.h"
#include "protocol/modbus_command.h"
#include "protocol/protocol_backend.h"
#include "protocol/send_device_setting_command_result.h"
#include "protocol/string_util.h"
#include "rs485/com_service_test.h"

namespace tool {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::uint8_t> Bytes(const ByteDataHolder& holder) {
  return {holder.GetData(), holder.GetData() + holder.GetSize()};
}

std::vector<std::uint8_t> Command(const std::string& hexText) {
  const auto command = ModbusCommand::CreateCommand(hexText);
  // An empty vector marks a text that CreateCommand refused, so a comparison with a real frame
  // fails.
  return command ? Bytes(*command) : std::vector<std::uint8_t>{};
}

TEST(CheckSumTest, Crc16OfTheCheckDigitsIsStoredLowByteFirst) {
  const std::string digits = "123456789";
  // "123456789" is the standard CRC check input; its CRC-16/Modbus value 0x4B37 appears low byte
  // first.
  EXPECT_THAT(Bytes(*CheckSum::CalculateCrc16(digits.data(), digits.size())),
              ElementsAre(0x37, 0x4B));
  EXPECT_THAT(Bytes(*CheckSum::CalculateCrc16(nullptr, 0)),
              ElementsAre(0xFF, 0xFF));
  // A Modbus exception reply: its function byte has the top bit set, which
  // a signed char (x86) would carry into the high bits and an unsigned one
  // (ARM) would not. The check bytes are C0 F1 either way.
  const char exception[] = {0x01, static_cast<char>(0x83), 0x02};
  EXPECT_THAT(Bytes(*CheckSum::CalculateCrc16(exception, 3)),
              ElementsAre(0xC0, 0xF1));
}

TEST(CheckSumTest, BccSkipsTheFirstByteAndMasksTheTopBit) {
  const char one[] = {0x41};
  // A single byte is skipped entirely, leaving 0.
  EXPECT_EQ(CheckSum::CalculateBcc(one, 1), 0);
  const char frame[] = {0x02, static_cast<char>(0x81), 0x30, 0x03};
  // 0x81 ^ 0x30 ^ 0x03 would be 0xB2; the expected 0x32 has the top bit cleared.
  EXPECT_EQ(CheckSum::CalculateBcc(frame, 4), 0x01 ^ 0x30 ^ 0x03);
}

TEST(ModbusCommandTest, CommandBytesAreLengthRequestAndCrc) {
  // Two length bytes, low first, count the request and its CRC: 3 + 2 = 5 here, and 6 + 2 = 8 for
  // the next frame.
  EXPECT_THAT(Command("014605"),
              ElementsAre(0x05, 0x00, 0x01, 0x46, 0x05, 0xD2, 0x63));
  EXPECT_THAT(
      Command("010800010000"),
      ElementsAre(0x08, 0x00, 0x01, 0x08, 0x00, 0x01, 0x00, 0x00, 0xB1, 0xCB));
  // A trailing odd character is dropped.
  EXPECT_EQ(Command("0146051"), Command("014605"));
  // An empty text still gives a frame: length 2 for the CRC alone, whose value is the empty
  // input's 0xFFFF.
  EXPECT_THAT(Command(""), ElementsAre(0x02, 0x00, 0xFF, 0xFF));
  // A pair above 7F becomes a byte with the top bit set, whatever the sign
  // of char.
  EXPECT_THAT(Command("018302"),
              ElementsAre(0x05, 0x00, 0x01, 0x83, 0x02, 0xC0, 0xF1));
}

TEST(ModbusCommandTest, PairsAreReadAsStrtolReadsThem) {
  // Each two-character pair must convert fully: "1g", "x1" and the blank pair "  " each make
  // CreateCommand return null.
  EXPECT_EQ(ModbusCommand::CreateCommand("011g"), nullptr);
  EXPECT_EQ(ModbusCommand::CreateCommand("x101"), nullptr);
  EXPECT_EQ(ModbusCommand::CreateCommand("01  "), nullptr);
  // A blank or a sign before one digit still makes a number.
  EXPECT_EQ(Command(" 1-1")[2], 0x01);
  // Indexes 2 and 3 are the request bytes after the two length bytes; "-1" is stored as its low
  // byte 0xFF.
  EXPECT_EQ(Command(" 1-1")[3], 0xFF);
}

std::vector<std::uint8_t> Compoway(const std::string& text) {
  return Bytes(*CompowayCommand::CreateCommand(text));
}

TEST(CompowayCommandTest, FrameIsLengthStxTextEtxAndBcc) {
  // Length 0x10 = 16 counts STX, the 13 text characters, ETX and the BCC; the two length bytes are
  // not counted.
  EXPECT_THAT(
      Compoway("0100008011234"),
      ElementsAre(0x10, 0x00, 0x02, 0x30, 0x31, 0x30, 0x30, 0x30, 0x30, 0x38,
                  0x30, 0x31, 0x31, 0x32, 0x33, 0x34, 0x03, 0x3F));
  EXPECT_THAT(
      Compoway("0100030050700"),
      ElementsAre(0x10, 0x00, 0x02, 0x30, 0x31, 0x30, 0x30, 0x30, 0x33, 0x30,
                  0x30, 0x35, 0x30, 0x37, 0x30, 0x30, 0x03, 0x33));
  // Only the end of the frame is compared here: ETX followed by the BCC.
  const auto apply = Compoway("0100030050400");
  EXPECT_THAT(std::vector<std::uint8_t>(apply.end() - 2, apply.end()),
              ElementsAre(0x03, 0x30));
  const auto write = Compoway(
      "010000202C00000128001"
      "00000005");
  // The text has 29 characters: 2 length bytes + STX + 29 + ETX + BCC = 34, and the length field
  // holds 34 - 2 = 32, i.e. 0x20.
  ASSERT_EQ(write.size(), 34u);
  EXPECT_THAT(std::vector<std::uint8_t>(write.begin(), write.begin() + 3),
              ElementsAre(0x20, 0x00, 0x02));
  EXPECT_THAT(std::vector<std::uint8_t>(write.end() - 2, write.end()),
              ElementsAre(0x03, 0x4E));
  // An empty text gives STX, ETX and a BCC of 0x03, since the BCC skips STX and covers ETX alone.
  EXPECT_THAT(Compoway(""), ElementsAre(0x03, 0x00, 0x02, 0x03, 0x03));
}

TEST(HexUtilTest, CapacityAndPartialConversion) {
  char out[2] = {0, 0};
  // Three bytes do not fit in two: the result is -1, and the buffer stays untouched.
  EXPECT_EQ(HexUtil::HexStringToBytes("010203", out, 2), -1);
  EXPECT_THAT(out, ElementsAre(0, 0));
  EXPECT_EQ(HexUtil::HexStringToBytes("7fzz", out, 2), -2);
  EXPECT_EQ(out[0], 0x7F);  // pairs before the bad one stay written
  // Only whole pairs count: three characters make one byte.
  EXPECT_EQ(HexUtil::GetByteLength("abc"), 1);
  EXPECT_EQ(HexUtil::IntToHexText(10), "a");
  EXPECT_EQ(HexUtil::IntToHexText(0x1F0), "1f0");
}

TEST(StringUtilTest, ConvertsLikeStrtolAndFlagsLeftovers) {
  struct Case {
    const char* text;
    int value;
    bool error;
  };
  // As with strtol at base 0, a leading 0 means octal and 0x means hex, so "010" is 8. Leftover
  // characters, no digits or an out-of-range value set the error to -1. The value is clamped to
  // INT_MAX or INT_MIN, and for "12ab" the digits read so far are kept.
  const Case cases[] = {
      {"010", 8, false},
      {"0x1A", 26, false},
      {"17", 17, false},
      {"", 0, true},
      {"abc", 0, true},
      {"12ab", 12, true},
      {"99999999999", INT_MAX, true},
      {"-99999999999", INT_MIN, true},
      // The 32-bit edges, where a 32-bit long (the gateway's) itself
      // overflows and a 64-bit one does not.
      {"2147483647", INT_MAX, false},
      {"2147483648", INT_MAX, true},
      {"-2147483648", INT_MIN, false},
      {"-2147483649", INT_MIN, true},
      {"0xffffffff", INT_MAX, true},
      {"4294967296", INT_MAX, true},
  };
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_EQ(StringUtil::StringToInt(c.text, &error), c.value) << c.text;
    EXPECT_EQ(error == -1, c.error) << c.text;
  }
  // An explicit base 10 reads "010" as ten.
  EXPECT_EQ(StringUtil::StringToInt("010", nullptr, 10), 10);
  EXPECT_EQ(StringUtil::StringToInt("12ab"), 12);  // null error pointer
}

// The request templates rely on Poco::format's "%0Ns": the field
// right-aligned in N characters, filled with '0', never cut.
TEST(RequestTemplateFormatTest, FieldsAreZeroFilledAndNeverCut) {
  const std::string a = "a", one = "1", ten = "10", none = "";
  EXPECT_EQ(Poco::format("%02s4605", a), "0a4605");
  // A wider field is kept whole: "1f0" stays three characters.
  EXPECT_EQ(Poco::format("%02s4605", std::string("1f0")), "1f04605");
  EXPECT_EQ(Poco::format("%02s4606%02s%02s", one, ten, none), "0146061000");
  // Widths other than 2 fill the same way: "5" becomes "05" and "a" becomes "0000000a".
  EXPECT_EQ(Poco::format("%02s10%04s000204%08s", std::string("5"),
                         std::string("f012"), a),
            "0510f0120002040000000a");
  EXPECT_EQ(Poco::format("%s", std::string("x")), "x");
}

TEST(FrameListTest, ListsPointAtOwnedCopiesInOrder) {
  FrameList frames;
  {
    // Both commands are destroyed at the block's end, so the data read below must be the list's
    // own copies.
    const auto first = ModbusCommand::CreateCommand("014605");
    const auto second = ModbusCommand::CreateCommand("010800010000");
    frames.Add(*first);
    frames.Add(*second);
  }
  const auto datalist = frames.GetDataList();
  EXPECT_THAT(frames.GetSizeList(), ElementsAre(7, 10));
  ASSERT_EQ(datalist.size(), 2u);
  EXPECT_THAT(std::vector<std::uint8_t>(datalist[0], datalist[0] + 7),
              ElementsAreArray(Command("014605")));
}

using JudgementTest = testing::ComServiceTest;
using ByteVector = std::vector<std::uint8_t>;

// The weather sensor's replies repeat three request bytes.
bool Judge(const ProtocolBackend& backend, const ByteVector& sent,
           const ByteVector& reply) {
  auto holder = std::make_shared<ByteDataHolder>(reply.size());
  std::copy(reply.begin(), reply.end(), holder->GetData());
  return SendDeviceSettingCommandResult(backend, sent.data(), sent.size(), 3)
      .CheckReceivedData(holder);
}

TEST_F(JudgementTest, MissingOrTooShortDataIsAnError) {
  EXPECT_FALSE(SendDeviceSettingCommandResult(kModbusRtu, nullptr, 0, 3)
                   .CheckReceivedData(std::make_shared<ByteDataHolder>(6)));
  const ByteVector sent = {5, 0, 1, 0x46, 5};
  EXPECT_FALSE(SendDeviceSettingCommandResult(kCompowayF, sent.data(), 5, 3)
                   .CheckReceivedData(nullptr));
  EXPECT_THAT(LoggedMessages(),
              Contains("SendDeviceSettingCommandResult Received Error [data "
                       "null]"));
  // A sent frame of only its two length bytes, and a three-byte reply, are both rejected.
  EXPECT_FALSE(Judge(kModbusRtu, {5, 0}, {3, 0, 0, 1, 0x46, 5}));
  EXPECT_FALSE(Judge(kModbusRtu, sent, {3, 0, 0}));
  EXPECT_THAT(LoggedMessages(),
              Contains("SendDeviceSettingCommandResult Received Error [size "
                       "error]"));
}

TEST_F(JudgementTest, EachProtocolJudgesItsOwnWay) {
  const ByteVector modbus = {5, 0, 0x01, 0x46, 0x05, 0xD2, 0x63};
  //                      length  STX  node "01" sub "00" end code   MRC
  const ByteVector compoway = {5, 0, 0x02, 0x30, 0x31, 0x03, 0x00};
  // Replies start with two length bytes and one more zero byte before the frame; ok and bad differ
  // only in the middle byte of their last three.
  const ByteVector head = {9, 0, 0, 0x02, 0x30, 0x31, 0x30, 0x30};
  ByteVector ok = head, bad = head;
  ok.insert(ok.end(), {0x30, 0x30, 0x30});
  bad.insert(bad.end(), {0x30, 0x46, 0x30});
  const struct {
    const ProtocolBackend* backend;
    ByteVector sent;
    ByteVector reply;
    bool answered;
  } cases[] = {
      // A Modbus reply must repeat the first request bytes.
      {&kModbusRtu, modbus, {5, 0, 0, 0x01, 0x46, 0x05, 0x00, 0x00}, true},
      {&kModbusRtu, modbus, {5, 0, 0, 0x01, 0x46, 0x06, 0x00, 0x00}, false},
      {&kModbusRtu, modbus, {5, 0, 0, 0x01, 0xC6, 0x05, 0x00, 0x00}, false},
      // Passes the size test but ends before the compared bytes.
      {&kModbusRtu, modbus, {2, 0, 0, 0x01, 0x46}, false},
      // A CompoWay/F reply is judged by its end code.
      {&kCompowayF, compoway, bad, false},
      {&kCompowayF, compoway, ByteVector(ok.begin(), ok.begin() + 9), false},
      {&kCompowayF, compoway, ok, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Judge(*c.backend, c.sent, c.reply), c.answered)
        << ::testing::PrintToString(c.reply);
  }
  const auto messages = LoggedMessages();
  // The first Modbus reply is logged as hex text, length and header bytes included.
  EXPECT_THAT(messages, Contains("SendDeviceSettingCommandResult Received Data "
                                 "[0500000146050000]"));
  EXPECT_THAT(messages, Contains(::testing::EndsWith("EndCode:0x4630")));
}

TEST(ProtocolBackendTest, NumbersOtherThanCompowayFAreModbus) {
  // Only 0 selects CompoWay/F; 1, 2 and the negative -1 all fall back to Modbus RTU.
  EXPECT_EQ(&ProtocolBackendFor(0), &kCompowayF);
  for (int checkKind : {1, 2, -1}) {
    EXPECT_EQ(&ProtocolBackendFor(checkKind), &kModbusRtu) << checkKind;
  }
}

}  // namespace
}  // namespace tool
