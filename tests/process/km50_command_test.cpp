// Wattlet's KM50 commands end to end: HTTP requests to the real service,
// whose frames reach a simulated KM50 in the real RS-485 stand-in, in
// CompoWay/F and in Modbus RTU.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process/device_command_test.h"

namespace tool {
namespace testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::string Km50Check(const std::string& channel, const std::string& protocol,
                      const std::string& baudrate, const std::string& address,
                      const std::string& param) {
  return CommandRequest(
      "CheckConnectionForKM50",
      RequestItems({channel, protocol, baudrate, address, param}));
}

// Names no channel or protocol: the update goes to whatever the last successful check connected,
// and without one it is refused with kNoDevice.
std::string Km50Update(const std::string& baudrate, const std::string& address,
                       const std::string& param) {
  return CommandRequest("UpdateSettingsForKM50",
                        RequestItems({baudrate, address, param}));
}

// The CompoWay/F frame of `text` in lower-case hex: STX, text, ETX, BCC.
std::string Framed(const std::string& text) {
  // STX opens the frame but takes no part in the BCC.
  std::string hex = "02";
  unsigned bcc = 0;
  // Room for two hex digits and the NUL; both values printed fit, since c is an unsigned char and
  // bcc stays within 0x7F.
  char byte[3];
  // ETX is appended, so it is both written and folded into the BCC. For Framed("A"), the bytes are
  // 0x41 and 0x03, the BCC is 0x41^0x03 = 0x42, and the result is "02410342".
  for (unsigned char c : text + "\x03") {
    std::snprintf(byte, sizeof byte, "%02x", c);
    hex += byte;
    bcc ^= c & 0x7F;
  }
  std::snprintf(byte, sizeof byte, "%02x", bcc);
  return hex + byte;
}

std::string Command(const std::string& frame) {
  return "command ch=2 frame=" + frame;
}

constexpr char kNoDevice[] = "no device connected: check the device first";

class Km50Test : public DeviceCommandTest {
 protected:
  Km50Test() : DeviceCommandTest(kWattlet) {}
};

TEST_F(Km50Test, CheckInCompowayFramesTheEchobackTest) {
  Start({"2:km50:compoway:1:3:4"});
  EXPECT_EQ(Post(Km50Check("2", "0", "3", "1", "4")), SuccessReply());
  // The node field carries the address text as it came.
  EXPECT_EQ(Post(Km50Check("2", "0", "3", "0x1", "4")), FailureReply());
  // Setting 4: data-bit code 2, parity code 1.
  EXPECT_THAT(Sent(), ElementsAre("port ch=2 baud=3 format=0x32",
                                  Command(Framed("0100008011234")),
                                  "port ch=2 baud=3 format=0x32",
                                  Command(Framed("0x100008011234"))));
}

TEST_F(Km50Test, CheckInModbusSendsTheDiagnosticsEcho) {
  const std::string log = Start({"2:km50:modbus:17:3:4"});
  EXPECT_EQ(Post(Km50Check("2", "1", "3", "17", "4")), SuccessReply());
  // 17 and 18 lead the frames as hex 11 and 12. Only 17 answers, so this check fails and is logged
  // as an error.
  EXPECT_EQ(Post(Km50Check("2", "1", "3", "18", "4")), FailureReply());
  EXPECT_THAT(Sent(), ElementsAre("port ch=2 baud=3 format=0x32",
                                  Command(WithCrc("110800001234")),
                                  "port ch=2 baud=3 format=0x32",
                                  Command(WithCrc("120800001234"))));
  StopInOrder();
  EXPECT_THAT(LogMessages(log), Contains("ERROR CheckConnectionRequestCommand "
                                         "ExecuteSendDeviceCommand."));
}

TEST_F(Km50Test, NoRequestDataOrNoCheckSendsNothing) {
  const std::string log = Start({"2:km50:compoway:1:3:4"});
  EXPECT_EQ(Post(CommandRequest("CheckConnectionForKM50", "")), FailureReply());
  // The empty update gets kNoDevice rather than a complaint about missing items, so the missing
  // connection is caught first; the failed check above connected nothing.
  const std::vector<Refusal> refusals = {
      {CommandRequest("UpdateSettingsForKM50", ""), kNoDevice},
      {Km50Update("3", "10", "4"), kNoDevice},
  };
  PostRefusals(refusals);
  EXPECT_THAT(Records(), IsEmpty());
  StopInOrder();
  ExpectRefusalsLogged(LogMessages(log), "UpdateSettingRequestCommand",
                       refusals);
}

TEST_F(Km50Test, UpdateInCompowayWritesFourSettingsAndMovesTheKm50) {
  Start({"2:km50:compoway:5:3:4"});
  ASSERT_EQ(Post(Km50Check("2", "0", "3", "5", "4")), SuccessReply());
  EXPECT_EQ(Post(Km50Update("3", "10", "4")), SuccessReply());
  const std::vector<std::string> sent = Sent();
  // Records 0-1 are the check's port setting and frame. The rest is the update: a port setting,
  // then six frames, each with the old node "05".
  const std::vector<std::string> update(sent.begin() + 2, sent.end());
  EXPECT_THAT(update, ElementsAreArray(std::vector<std::string>{
                          "port ch=2 baud=3 format=0x32",
                          Command(Framed("0500030050700")),
                          Command(Framed("050000202C000001C800100000001")),
                          Command(Framed("050000202C00000128001"
                                         "0000000a")),
                          Command(Framed("050000202C00000138001"
                                         "00000003")),
                          Command(Framed("050000202C00000168001"
                                         "00000002")),
                          Command(Framed("0500030050400")),
                      }));
  // The update's settings are the connected ones, and the KM50 took them.
  EXPECT_EQ(Post(Km50Update("3", "10", "4")), SuccessReply());
  // Records 0-1 are the check, 2-8 the first update, and 9 the second update's port setting.
  // Record 10 is therefore the second update's first frame, now with node "10".
  EXPECT_EQ(Sent().at(10), Command(Framed("1000030050700")));
  EXPECT_EQ(Post(Km50Check("2", "0", "3", "10", "4")), SuccessReply());
  // The old address 5 no longer answers.
  EXPECT_EQ(Post(Km50Check("2", "0", "3", "5", "4")), FailureReply());
}

TEST_F(Km50Test, UpdateInModbusWritesTheRegisters) {
  Start({"2:km50:modbus:5:3:4"});
  ASSERT_EQ(Post(Km50Check("2", "1", "3", "5", "4")), SuccessReply());
  EXPECT_EQ(Post(Km50Update("3", "10", "4")), SuccessReply());
  const std::vector<std::string> sent = Sent();
  const std::vector<std::string> update(sent.begin() + 2, sent.end());
  EXPECT_THAT(update, ElementsAreArray(std::vector<std::string>{
                          "port ch=2 baud=3 format=0x32",
                          Command(WithCrc("050600000700")),
                          Command(WithCrc("0510f01200020400000001")),
                          Command(WithCrc("0510f0090002040000000a")),
                          Command(WithCrc("0510f00a00020400000003")),
                          Command(WithCrc("0510f00d00020400000002")),
                          Command(WithCrc("050600000400")),
                      }));
  // The KM50 now answers at address 10, so the register writes took effect.
  EXPECT_EQ(Post(Km50Check("2", "1", "3", "10", "4")), SuccessReply());
}

// Each kind of refusal once, in the connected protocol's address range;
// nothing reaches the line, not even a port setting.
TEST_F(Km50Test, UpdatesThatCouldLoseTheKm50AreRefused) {
  const std::string log = Start({"2:km50:compoway:5:3:4"});
  ASSERT_EQ(Post(Km50Check("2", "0", "3", "5", "4")), SuccessReply());
  const std::vector<Refusal> refusals = {
      {Km50Update("3", "10", ""), "requestData item 3 is missing"},
      {Km50Update("3", "100", "4"),
       "requestData item 2 is not valid: \"100\" (allowed: 0-99)"},
      {Km50Update("-1", "10", "4"),
       "requestData item 1 is not valid: \"-1\" (allowed: 0-5)"},
      // The parity would be that of 10, the stored setting 8.
      {Km50Update("3", "5", "010"),
       "requestData item 3 is not valid: \"010\" (allowed: 0-11)"},
      // The update writes no data length: the KM50 would keep 7 bits.
      {Km50Update("3", "5", "10"),
       "requestData item 3 is not valid: \"10\" (allowed: 0,2,4)"},
  };
  PostRefusals(refusals);
  StopInOrder();
  ExpectRefusalsLogged(LogMessages(log), "UpdateSettingRequestCommand",
                       refusals);
}

// The values sit at the ends of the ranges the refusals report: baud 0-5, address 0-99. Each check
// uses the new values, so it succeeds only if the KM50 moved.
TEST_F(Km50Test, UpdateToTheEdgesOfTheSettingsKeepsTheKm50InReach) {
  Start({"2:km50:compoway:5:3:4"});
  ASSERT_EQ(Post(Km50Check("2", "0", "3", "5", "4")), SuccessReply());
  EXPECT_EQ(Post(Km50Update("5", "0", "0")), SuccessReply());
  EXPECT_EQ(Post(Km50Check("2", "0", "5", "0", "0")), SuccessReply());
  EXPECT_EQ(Post(Km50Update("0", "99", "4")), SuccessReply());
  EXPECT_EQ(Post(Km50Check("2", "0", "0", "99", "4")), SuccessReply());
}

TEST_F(Km50Test, BadSecondReplyStopsTheUpdateAndKeepsTheSettings) {
  Start({"2:km50:modbus:5:3:4"});
  ASSERT_EQ(Post(Km50Check("2", "1", "3", "5", "4")), SuccessReply());
  // A device that answers every frame as if it were the first update frame.
  ASSERT_TRUE(standIn_->Stop());
  standIn_.emplace(
      "rs485_stand_in_fixed",
      std::vector<std::string>{"2:fixed:" + WithCrc("050600000700")});
  ASSERT_TRUE(standIn_->Start()) << standIn_->Stderr();
  EXPECT_EQ(Post(Km50Update("3", "10", "4")), FailureReply());
  // The replacement's records start fresh; the update stops after the port setting and two frames,
  // before the apply.
  EXPECT_THAT(Sent(), ElementsAre("port ch=2 baud=3 format=0x32",
                                  Command(WithCrc("050600000700")),
                                  Command(WithCrc("0510f01200020400000001"))));
  // Still connected at address 5.
  Post(Km50Update("3", "10", "4"));
  // Records 0-2 are the failed update's. Record 3 is the next port setting and record 4 its first
  // frame, still for slave 05.
  EXPECT_EQ(Sent().at(4), Command(WithCrc("050600000700")));
}

}  // namespace
}  // namespace testing
}  // namespace tool
