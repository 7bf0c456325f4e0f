// Wattlet's KM50 commands against fake device-setting operations, in
// CompoWay/F and in Modbus RTU: the frames each sends and at which
// settings, what it stores and how it replies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command/command_test_util.h"
#include "command/fake_device_setting.h"
#include "command/km50/check_connection_request_command.h"
#include "command/km50/update_setting_request_command.h"
#include "command/km50/wattlet_profile.h"
#include "protocol/protocol_backend.h"
#include "server/request/receive_request_command_executor.h"

namespace tool {
namespace testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kCompoway = kCompowayF.checkKind;
constexpr int kModbus = kModbusRtu.checkKind;

constexpr char kCheck[] = "CheckConnectionForKM50";
constexpr char kUpdate[] = "UpdateSettingsForKM50";

// The update of the KM50 at address 5, baud code 3, setting 4 on channel 2
// to address 10 with the same baud code and setting.
const std::vector<std::string> kUpdateItems = {"3", "10", "4"};

// The echoback test "1234" to node 01, and the Diagnostics echo of 0x1234
// to slave 1.
const Bytes kEchobackTo1 = {0x10, 0x00, 0x02, '0', '1', '0', '0', '0',  '0',
                            '8',  '0',  '1',  '1', '2', '3', '4', 0x03, 0x3F};
const Bytes kDiagnosticsTo1 = {0x08, 0x00, 0x01, 0x08, 0x00,
                               0x00, 0x12, 0x34, 0xED, 0x7C};

class WattletCommandTest : public ::testing::Test {
 protected:
  // Runs `body` through Wattlet's command table and returns the reply's
  // status, after checking that it answers the request's id.
  std::string Post(const std::string& body) {
    return PostForReply(body).status;
  }

  // The same, returning the whole reply.
  Reply PostForReply(const std::string& body) {
    const Reply reply = ParseReply(
        ReceiveRequestCommandExecutor(wattlet::kWattletProfile.commands, fake_)
            .ExecuteRequest(body));
    EXPECT_EQ(reply.id, kRequestId);
    return reply;
  }

  // Connects to the KM50 at address 5 in `protocol`, then forgets the calls.
  void CheckAt5(const std::string& protocol) {
    ASSERT_EQ(Post(CommandRequest(kCheck, {"2", protocol, "3", "5", "4"})),
              "SUCCESS");
    fake_.ClearCalls();
  }

  FakeDeviceSetting fake_;
};

TEST_F(WattletCommandTest, TableMakesEachCommandByItsName) {
  const ReceiveRequestCommandExecutor executor(
      wattlet::kWattletProfile.commands, fake_);
  EXPECT_NE(std::dynamic_pointer_cast<wattlet::CheckConnectionRequestCommand>(
                executor.CreateRequestCommand("1", kCheck, nullptr)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<wattlet::UpdateSettingRequestCommand>(
                executor.CreateRequestCommand("1", kUpdate, nullptr)),
            nullptr);
}

TEST_F(WattletCommandTest, CheckSendsTheProbeOfTheRequestsProtocol) {
  // Protocol 0 is CompoWay/F, any other Modbus; the kind stored is the
  // request's protocol.
  const std::pair<int, Bytes> probes[] = {
      {0, kEchobackTo1}, {1, kDiagnosticsTo1}, {2, kDiagnosticsTo1}};
  for (const auto& [protocol, probe] : probes) {
    SCOPED_TRACE(protocol);
    fake_.ClearCalls();
    EXPECT_EQ(Post(CommandRequest(
                  kCheck, {"2", std::to_string(protocol), "3", "1", "4"})),
              "SUCCESS");
    const DeviceConnectionParams params = {protocol, 2, 3, 1, 4};
    EXPECT_THAT(fake_.Effects(),
                ElementsAre(Connection(params, {probe}), SetConnected(params)));
  }
}

TEST_F(WattletCommandTest, UnansweredCheckStoresNothing) {
  fake_.ScriptConnections({false});
  EXPECT_EQ(Post(CommandRequest(kCheck, {"2", "1", "3", "1", "4"})), "FAILURE");
  EXPECT_THAT(fake_.Effects(), ElementsAre(Connection({kModbus, 2, 3, 1, 4},
                                                      {kDiagnosticsTo1})));
}

TEST_F(WattletCommandTest, CheckAndUpdateWithoutRequestDataFailUnsent) {
  EXPECT_EQ(Post(CommandRequestWithoutData(kCheck)), "FAILURE");
  CheckAt5("0");
  EXPECT_EQ(PostForReply(CommandRequestWithoutData(kUpdate)).message,
            "requestData item 1 is missing");
  EXPECT_THAT(fake_.Effects(), IsEmpty());
}

TEST_F(WattletCommandTest, UpdateWritesFourSettingsBetweenModesInEither) {
  const std::pair<int, std::vector<Bytes>> updates[] = {
      {kCompoway,
       {CompowayBytes("0500030050700"),
        CompowayBytes("050000202C000001C800100000001"),
        CompowayBytes("050000202C000001280010000000a"),
        CompowayBytes("050000202C0000013800100000003"),
        CompowayBytes("050000202C0000016800100000002"),
        CompowayBytes("0500030050400")}},
      {kModbus,
       {ModbusBytes("050600000700"), ModbusBytes("0510f01200020400000001"),
        ModbusBytes("0510f0090002040000000a"),
        ModbusBytes("0510f00a00020400000003"),
        ModbusBytes("0510f00d00020400000002"), ModbusBytes("050600000400")}},
  };
  for (const auto& [kind, frames] : updates) {
    SCOPED_TRACE(kind);
    CheckAt5(std::to_string(kind));
    EXPECT_EQ(Post(CommandRequest(kUpdate, kUpdateItems)), "SUCCESS");
    EXPECT_THAT(fake_.Effects(),
                ElementsAre(Connection({kind, 2, 3, 5, 4}, frames),
                            SetConnected({kind, 2, 3, 10, 4})));
    EXPECT_EQ(fake_.updated(), DeviceConnectionParams{});
  }
}

TEST_F(WattletCommandTest, UnansweredUpdateKeepsTheConnectedSettings) {
  CheckAt5("1");
  fake_.ScriptConnections({false});
  EXPECT_EQ(Post(CommandRequest(kUpdate, kUpdateItems)), "FAILURE");
  const std::vector<Call> effects = fake_.Effects();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].operation, Operation::kConnection);
  EXPECT_EQ(fake_.connected(), (DeviceConnectionParams{kModbus, 2, 3, 5, 4}));
}

TEST_F(WattletCommandTest, UpdateBeforeAnyCheckIsRefused) {
  const Reply reply = PostForReply(CommandRequest(kUpdate, kUpdateItems));
  EXPECT_EQ(reply.status, "FAILURE");
  EXPECT_EQ(reply.code, "400");
  EXPECT_EQ(reply.message, "no device connected: check the device first");
  EXPECT_THAT(fake_.Effects(), IsEmpty());
}

// An update in the connected protocol with `items` is accepted, and stores
// `stored`, or is refused with `message`.
struct UpdateCase {
  const char* protocol;
  std::vector<std::string> items;
  std::string message;
  DeviceConnectionParams stored;
};

// The refusal of item `item` of `items`, which allows `allowed`.
UpdateCase Invalid(const char* protocol, const std::vector<std::string>& items,
                   int item, const char* allowed) {
  return {protocol, items, InvalidItemMessage(items, item, allowed), {}};
}

void PrintTo(const UpdateCase& update, std::ostream* out) {
  *out << "protocol " << update.protocol << " " << update.message;
}

class WattletUpdateItemsTest
    : public WattletCommandTest,
      public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(WattletUpdateItemsTest, AreWrittenOnlyWithinTheKm50sSettings) {
  const UpdateCase& update = GetParam();
  CheckAt5(update.protocol);
  const DeviceConnectionParams connected = fake_.connected();
  const Reply reply = PostForReply(CommandRequest(kUpdate, update.items));
  if (update.message.empty()) {
    EXPECT_EQ(reply.status, "SUCCESS");
    EXPECT_EQ(fake_.connected(), update.stored);
    return;
  }
  EXPECT_EQ(reply.status, "FAILURE");
  EXPECT_EQ(reply.code, "400");
  EXPECT_EQ(reply.message, update.message);
  EXPECT_THAT(fake_.Effects(), IsEmpty());
  EXPECT_EQ(fake_.connected(), connected);
}

// From setting 4 (7 data bits, one stop bit, odd parity) the KM50 can move to
// the other parities of its frame, 0 and 2.
INSTANTIATE_TEST_SUITE_P(
    Edges, WattletUpdateItemsTest,
    ::testing::Values(
        UpdateCase{"0", {"0", "0", "0"}, "", {kCompoway, 2, 0, 0, 0}},
        UpdateCase{"0", {"5", "99", " 2"}, "", {kCompoway, 2, 5, 99, 2}},
        UpdateCase{"1", {"5", "247", "02"}, "", {kModbus, 2, 5, 247, 2}},
        UpdateCase{"1", {"0", "1", "4"}, "", {kModbus, 2, 0, 1, 4}}));

INSTANTIATE_TEST_SUITE_P(
    Refusals, WattletUpdateItemsTest,
    ::testing::Values(
        UpdateCase{"0", {}, "requestData item 1 is missing", {}},
        UpdateCase{"1", {"3", "10"}, "requestData item 3 is missing", {}},
        Invalid("0", {"6", "10", "4"}, 1, "0-5"),
        Invalid("1", {"-1", "10", "4"}, 1, "0-5"),
        Invalid("0", {"3", "100", "4"}, 2, "0-99"),
        Invalid("1", {"3", "0", "4"}, 2, "1-247"),
        Invalid("1", {"3", "248", "4"}, 2, "1-247"),
        Invalid("0", {"3", "10", "12"}, 3, "0-11"),
        // The parity would be that of 10, the stored setting 8.
        Invalid("0", {"3", "10", "010"}, 3, "0-11"),
        // The KM50 would keep its 7 data bits and one stop bit.
        Invalid("0", {"3", "10", "11"}, 3, "0,2,4"),
        Invalid("1", {"3", "10", "0x4"}, 3, "0-11")));

// The values the four writes carry: 1, the address, the baud code and the
// parity (0 none, 1 even, 2 odd) of the serial-parameter setting, read as
// a decimal number.
TEST_F(WattletCommandTest, WritesCarryMarkerAddressBaudAndParity) {
  wattlet::UpdateSettingRequestCommand update(kRequestId, kUpdate, nullptr,
                                              fake_);
  update.SetTagValue("1", "5");
  update.SetTagValue("2", "10");
  const std::vector<std::pair<std::string, std::string>> written = {
      {"001C", "1"}, {"0012", "10"}, {"0013", "5"},
      {"F012", "1"}, {"F009", "10"}, {"F00A", "5"}};
  for (const auto& [setting, value] : written) {
    EXPECT_EQ(update.GetSettingValueText(setting), value) << setting;
  }
  for (const char* unwritten : {"0014", "0015", "F00B", "F00C"}) {
    EXPECT_EQ(update.GetSettingValueText(unwritten), "") << unwritten;
  }
  const char* const kParities[] = {"0", "0", "1", "1", "2", "2",
                                   "0", "0", "1", "1", "2", "2"};
  for (int param = 0; param < 12; ++param) {
    update.SetTagValue("3", std::to_string(param));
    EXPECT_EQ(update.GetSettingValueText("0016"), kParities[param]) << param;
    EXPECT_EQ(update.GetSettingValueText("F00D"), kParities[param]) << param;
  }
  update.SetTagValue("3", "010");
  EXPECT_EQ(update.GetSettingValueText("0016"), "2");
  EXPECT_THAT(fake_.calls(), IsEmpty());
}

}  // namespace
}  // namespace testing
}  // namespace tool
