// Skylet's weather-sensor commands against fake device-setting operations:
// the frames each sends, through which operation and at which settings,
// what it stores and how it replies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "command/command_test_util.h"
#include "command/fake_device_setting.h"
#include "command/weather/check_connection_request_command.h"
#include "command/weather/restart_request_command.h"
#include "command/weather/skylet_profile.h"
#include "command/weather/update_setting_request_command.h"
#include "protocol/protocol_backend.h"
#include "server/request/receive_request_command_executor.h"

namespace tool {
namespace testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The kind the Skylet commands connect with, whatever kind was stored.
constexpr int kModbus = kModbusRtu.checkKind;

// The command names that the executor's table is looked up by.
constexpr char kCheck[] = "CheckConnectionForWeatherSensor";
constexpr char kUpdate[] = "UpdateSettingsForWeatherSensor";
constexpr char kRestart[] = "RestartForWeatherSensor";

// The sensor as docs/commands.md finds it: channel 1, baud-rate setting 2,
// address 1, serial parameters 0; then moved to baud-rate setting 3,
// address 10, serial parameters 2.
constexpr DeviceConnectionParams kFound = {kModbus, 1, 2, 1, 0};
// kMoved keeps kFound's channel, since an update's items name no channel.
constexpr DeviceConnectionParams kMoved = {kModbus, 1, 3, 10, 2};
// The check's items list channel, baud-rate setting, address and parameters; the update's items
// leave out the channel.
const std::vector<std::string> kCheckItems = {"1", "2", "1", "0"};
const std::vector<std::string> kUpdateItems = {"3", "10", "2"};

// Command bytes of the record log in docs/commands.md.
const Bytes kProbeAt1 = {0x05, 0x00, 0x01, 0x46, 0x05, 0xD2, 0x63};
const Bytes kProbeAt10 = {0x05, 0x00, 0x0A, 0x46, 0x05, 0xA3, 0xA1};
const Bytes kLineSettings = {0x07, 0x00, 0x01, 0x46, 0x06,
                             0x03, 0x02, 0x6D, 0xB8};
const Bytes kNewAddress = {0x06, 0x00, 0x01, 0x46, 0x04, 0x0A, 0x62, 0xCA};
const Bytes kRestartAt1 = {0x08, 0x00, 0x01, 0x08, 0x00,
                           0x01, 0x00, 0x00, 0xB1, 0xCB};
// The restart's five probes at the new address.
const std::vector<Bytes> kProbesAt10(5, kProbeAt10);

class SkyletCommandTest : public ::testing::Test {
 protected:
  // Runs `body` through Skylet's command table and returns the reply's
  // status, after checking that it answers the request's id.
  std::string Post(const std::string& body) {
    return PostForReply(body).status;
  }

  // Runs `body` through Skylet's command table and returns the whole reply.
  Reply PostForReply(const std::string& body) {
    // A fresh executor is built for each call over the same fake_, so settings stored by one post
    // are seen by the next, as an update after a check needs.
    const Reply reply = ParseReply(
        ReceiveRequestCommandExecutor(skylet::kSkyletProfile.commands, fake_)
            .ExecuteRequest(body));
    EXPECT_EQ(reply.id, kRequestId);
    return reply;
  }

  // Stores the settings as a check and an update would have, unrecorded.
  void Store(const DeviceConnectionParams& connected,
             const DeviceConnectionParams& updated) {
    // Calls are cleared last, so Effects lists only what the next command does.
    fake_.SetConnectedParams(connected);
    fake_.SetUpdatedParams(updated);
    fake_.ClearCalls();
  }

  FakeDeviceSetting fake_;
};

TEST_F(SkyletCommandTest, TableMakesEachCommandByItsName) {
  const ReceiveRequestCommandExecutor executor(skylet::kSkyletProfile.commands,
                                               fake_);
  // A null cast would mean the name built some other command.
  EXPECT_NE(std::dynamic_pointer_cast<skylet::CheckConnectionRequestCommand>(
                executor.CreateRequestCommand("1", kCheck, nullptr)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<skylet::UpdateSettingRequestCommand>(
                executor.CreateRequestCommand("1", kUpdate, nullptr)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<skylet::RestartRequestCommand>(
                executor.CreateRequestCommand("1", kRestart, nullptr)),
            nullptr);
}

TEST_F(SkyletCommandTest, CheckProbesTheAddressAndStoresTheConnectedSettings) {
  EXPECT_EQ(Post(CommandRequest(kCheck, kCheckItems)), "SUCCESS");
  // The check sends one probe at exactly the requested settings, then stores them as connected.
  EXPECT_THAT(fake_.Effects(), ElementsAre(Connection(kFound, {kProbeAt1}),
                                           SetConnected(kFound)));

  fake_.ClearCalls();
  // A second check replaces the connected settings, and the updated ones stay at their default.
  EXPECT_EQ(Post(CommandRequest(kCheck, {"3", "4", "10", "1"})), "SUCCESS");
  const DeviceConnectionParams at10 = {kModbus, 3, 4, 10, 1};
  EXPECT_THAT(fake_.Effects(),
              ElementsAre(Connection(at10, {kProbeAt10}), SetConnected(at10)));
  EXPECT_EQ(fake_.updated(), DeviceConnectionParams{});
}

TEST_F(SkyletCommandTest, UnansweredCheckStoresNothing) {
  // The first connection goes unanswered, so the check fails before any SetConnected.
  fake_.ScriptConnections({false});
  EXPECT_EQ(Post(CommandRequest(kCheck, kCheckItems)), "FAILURE");
  EXPECT_THAT(fake_.Effects(), ElementsAre(Connection(kFound, {kProbeAt1})));
}

TEST_F(SkyletCommandTest, CheckAndUpdateWithoutRequestDataFailUnsent) {
  EXPECT_EQ(Post(CommandRequestWithoutData(kCheck)), "FAILURE");
  // Store clears the calls, so the empty Effects below speak only for the update.
  Store(kFound, {});
  EXPECT_EQ(PostForReply(CommandRequestWithoutData(kUpdate)).message,
            "requestData item 1 is missing");
  EXPECT_THAT(fake_.Effects(), IsEmpty());
}

TEST_F(SkyletCommandTest, UpdateWritesLineSettingsThenAddressAtTheConnected) {
  ASSERT_EQ(Post(CommandRequest(kCheck, kCheckItems)), "SUCCESS");
  fake_.ClearCalls();
  // Both writes share one connection at the connected settings, line settings first. The new
  // settings are stored as updated, while connected stays kFound until a restart.
  EXPECT_EQ(Post(CommandRequest(kUpdate, kUpdateItems)), "SUCCESS");
  EXPECT_THAT(fake_.Effects(),
              ElementsAre(Connection(kFound, {kLineSettings, kNewAddress}),
                          SetUpdated(kMoved)));
  EXPECT_EQ(fake_.connected(), kFound);
}

TEST_F(SkyletCommandTest, UpdateSpeaksModbusWhateverKindWasStored) {
  // Kind 0 is stored, yet the connection and the updated setting both use kModbus.
  Store({0, 2, 2, 1, 0}, {});
  EXPECT_EQ(Post(CommandRequest(kUpdate, kUpdateItems)), "SUCCESS");
  EXPECT_THAT(fake_.Effects(),
              ElementsAre(Connection({kModbus, 2, 2, 1, 0},
                                     {kLineSettings, kNewAddress}),
                          SetUpdated({kModbus, 2, 3, 10, 2})));
}

TEST_F(SkyletCommandTest, UnansweredUpdateStoresNothing) {
  Store(kFound, {});
  fake_.ScriptConnections({false});
  // With the writes unanswered, SetUpdated never comes.
  EXPECT_EQ(Post(CommandRequest(kUpdate, kUpdateItems)), "FAILURE");
  EXPECT_THAT(fake_.Effects(),
              ElementsAre(Connection(kFound, {kLineSettings, kNewAddress})));
}

TEST_F(SkyletCommandTest,
       UpdateBeforeAnyCheckAndRestartBeforeAnyUpdateAreRefused) {
  const Reply update = PostForReply(CommandRequest(kUpdate, kUpdateItems));
  EXPECT_EQ(update.status, "FAILURE");
  EXPECT_EQ(update.code, "400");
  EXPECT_EQ(update.message, "no device connected: check the device first");
  // With a device connected but no settings updated, a restart is refused too.
  Store(kFound, {});
  const Reply restart = PostForReply(CommandRequestWithoutData(kRestart));
  EXPECT_EQ(restart.status, "FAILURE");
  EXPECT_EQ(restart.code, "400");
  EXPECT_EQ(restart.message, "no settings updated: update the device first");
  // Neither sent, paused nor stored anything.
  EXPECT_THAT(fake_.Effects(), IsEmpty());
}

// The edges of the sensor's settings, and texts that read as the same number
// in the frame's hexadecimal fields and as the stored setting.
TEST_F(SkyletCommandTest, UpdateWritesEverySettingOfTheSensorsTables) {
  struct Accepted {
    std::vector<std::string> items;
    std::string lineSettings;
    std::string newAddress;
    DeviceConnectionParams updated;
  };
  // The first two rows hold the lowest and highest value of each setting. The third shows that a
  // leading space, a hexadecimal text with a trailing space and a leading zero are all accepted,
  // giving baud-rate 1, address 10 and parameters 3.
  const Accepted kAccepted[] = {
      {{"0", "1", "0"}, "0146060000", "01460401", {kModbus, 1, 0, 1, 0}},
      {{"4", "247", "3"}, "0146060403", "014604f7", {kModbus, 1, 4, 247, 3}},
      {{" 1", "0x0a ", "03"}, "0146060103", "0146040a", {kModbus, 1, 1, 10, 3}},
  };
  for (const Accepted& accepted : kAccepted) {
    SCOPED_TRACE(accepted.lineSettings);
    // Resets both stored settings and the calls before each row.
    Store(kFound, {});
    EXPECT_EQ(Post(CommandRequest(kUpdate, accepted.items)), "SUCCESS");
    EXPECT_THAT(
        fake_.Effects(),
        ElementsAre(Connection(kFound, {ModbusBytes(accepted.lineSettings),
                                        ModbusBytes(accepted.newAddress)}),
                    SetUpdated(accepted.updated)));
  }
}

struct Refusal {
  // The update's items and the exact refusal message.
  std::vector<std::string> items;
  std::string message;
};

// The refusal of item `item` of `items`, which allows `allowed`.
Refusal Invalid(const std::vector<std::string>& items, int item,
                const char* allowed) {
  // `item` counts from 1, as the baud-rate refusals show by passing 1.
  return {items, InvalidItemMessage(items, item, allowed)};
}

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.message;
}

class SkyletUpdateRefusalTest : public SkyletCommandTest,
                                public ::testing::WithParamInterface<Refusal> {
};

TEST_P(SkyletUpdateRefusalTest, IsAnsweredWithItsReasonAndSendsNothing) {
  // Both stored settings are filled so the test can show that a refusal leaves each unchanged.
  Store(kFound, kMoved);
  const Reply reply = PostForReply(CommandRequest(kUpdate, GetParam().items));
  EXPECT_EQ(reply.status, "FAILURE");
  EXPECT_EQ(reply.code, "400");
  EXPECT_EQ(reply.message, GetParam().message);
  EXPECT_THAT(fake_.Effects(), IsEmpty());
  EXPECT_EQ(fake_.connected(), kFound);
  EXPECT_EQ(fake_.updated(), kMoved);
}

// An empty text counts as missing, just like an absent item.
INSTANTIATE_TEST_SUITE_P(
    Items, SkyletUpdateRefusalTest,
    ::testing::Values(Refusal{{}, "requestData item 1 is missing"},
                      Refusal{{"3", "10"}, "requestData item 3 is missing"},
                      Refusal{{"3", "", "2"}, "requestData item 2 is missing"},
                      Invalid({"5", "10", "2"}, 1, "0-4"),
                      // The frame would carry 0x10, the stored setting be 10.
                      Invalid({"10", "10", "2"}, 1, "0-4"),
                      // Three characters in a two-digit field.
                      Invalid({"0x3", "10", "2"}, 1, "0-4"),
                      Invalid({"-1", "10", "2"}, 1, "0-4"),
                      Invalid({"3", "256", "2"}, 2, "1-247"),
                      // The broadcast address, which no device answers.
                      Invalid({"3", "0", "2"}, 2, "1-247"),
                      Invalid({"3", "1x", "2"}, 2, "1-247"),
                      Invalid({"3", "10", "4"}, 3, "0-3"),
                      Invalid({"3", "10", "2 "}, 3, "0-3")));

TEST_F(SkyletCommandTest, RestartPausesThenProbesTheUpdatedSettings) {
  // A stored CompoWay/F kind is sent as Modbus.
  Store({0, 1, 2, 1, 0}, {0, 1, 3, 10, 2});
  // The restart frame goes to the connected settings, then comes a 30000 pause, then the five
  // probes at the updated settings until one answers; only then are both stored settings set to
  // kMoved.
  EXPECT_EQ(Post(CommandRequestWithoutData(kRestart)), "SUCCESS");
  EXPECT_THAT(fake_.Effects(),
              ElementsAre(Connection(kFound, {kRestartAt1}), Pause(30000),
                          ConnectionUntilSuccess(kMoved, kProbesAt10),
                          SetConnected(kMoved), SetUpdated(kMoved)));
}

TEST_F(SkyletCommandTest, UnansweredRestartFailsWithoutThePause) {
  Store(kFound, kMoved);
  // An unanswered restart frame ends the command before the pause.
  fake_.ScriptConnections({false});
  EXPECT_EQ(Post(CommandRequestWithoutData(kRestart)), "FAILURE");
  EXPECT_THAT(fake_.Effects(), ElementsAre(Connection(kFound, {kRestartAt1})));
}

TEST_F(SkyletCommandTest, StopDuringThePauseFailsWithoutProbes) {
  Store(kFound, kMoved);
  // The pause reports a stop, so no probe follows and nothing is stored.
  fake_.set_pause_result(false);
  EXPECT_EQ(Post(CommandRequestWithoutData(kRestart)), "FAILURE");
  EXPECT_THAT(fake_.Effects(),
              ElementsAre(Connection(kFound, {kRestartAt1}), Pause(30000)));
}

TEST_F(SkyletCommandTest, UnansweredProbesFailAndStoreNothing) {
  Store(kFound, kMoved);
  // The restart frame is answered and the probes are not, so connected stays kFound and updated
  // stays kMoved.
  fake_.ScriptConnections({true, false});
  EXPECT_EQ(Post(CommandRequestWithoutData(kRestart)), "FAILURE");
  EXPECT_THAT(fake_.Effects(),
              ElementsAre(Connection(kFound, {kRestartAt1}), Pause(30000),
                          ConnectionUntilSuccess(kMoved, kProbesAt10)));
  EXPECT_EQ(fake_.connected(), kFound);
  EXPECT_EQ(fake_.updated(), kMoved);
}

}  // namespace
}  // namespace testing
}  // namespace tool
