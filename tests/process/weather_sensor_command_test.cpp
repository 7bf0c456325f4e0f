// Skylet's weather-sensor commands end to end: HTTP requests to the real
// service, whose frames reach simulated devices in the real RS-485 stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "process/device_command_test.h"
#include "process/http_exchange.h"

namespace tool {
namespace testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A sensor at slave address 10, baud setting 2 and serial parameters 0 on
// channel 1, and the check that finds it there.
constexpr char kSensorAt10[] = "1:weather:10:2:0";
const std::string kCheckAt10 = CheckRequest("1", "2", "10", "0");

constexpr char kCheckFailed[] =
    "ERROR CheckConnectionRequestCommand ExecuteSendDeviceCommand.";
constexpr char kSleepStart[] =
    "DEBUG RestartRequestCommand Execute restart send sleep start";
constexpr char kNoDevice[] = "no device connected: check the device first";
constexpr char kNoUpdate[] = "no settings updated: update the device first";

TEST_F(WeatherSensorTest, CheckProbesTheAddressAndIgnoresUnknownItems) {
  const std::string log = Start({kSensorAt10});
  // An item without x and one with an unknown x, last, whose values would
  // change the frame or the line if taken for one of the four.
  const std::string request = CommandRequest(
      "CheckConnectionForWeatherSensor",
      "<requestData><item x=\"1\">1</item><item x=\"2\">2</item>"
      "<item x=\"3\">10</item><item x=\"4\">0</item><item>3</item>"
      "<item x=\"5\">1</item></requestData>");
  EXPECT_EQ(Post(request), SuccessReply());
  EXPECT_THAT(Sent(), ElementsAre("port ch=1 baud=3 format=0x03",
                                  "command ch=1 frame=0a4605a3a1"));
  StopInOrder();
  const std::vector<std::string> messages = LogMessages(log);
  EXPECT_THAT(messages,
              Contains("INFO ToolManager Send Data [05000a4605a3a1]"));
  EXPECT_THAT(messages,
              Contains("DEBUG ToolManager ### send data response OK"));
  std::vector<std::string> tagValues;
  for (const std::string& message : messages) {
    if (message.find("SetTagValue") != std::string::npos) {
      tagValues.push_back(message);
    }
  }
  EXPECT_THAT(
      tagValues,
      ElementsAre("DEBUG CheckConnectionRequestCommand SetTagValue ch:1",
                  "DEBUG CheckConnectionRequestCommand SetTagValue baudrate_:2",
                  "DEBUG CheckConnectionRequestCommand SetTagValue address_:10",
                  "DEBUG CheckConnectionRequestCommand SetTagValue param_:0"));
}

TEST_F(WeatherSensorTest, CheckSentAsSoonAsThePortOpensReachesTheSensor) {
  StartStandIn({kSensorAt10});
  // The moment between opening the port and being ready is short: twenty
  // starts, each sending its check at the first chance.
  constexpr int kStarts = 20;
  int failed = 0;
  for (int start = 0; start < kStarts; ++start) {
    process_.emplace(skyletExecutable, "Skylet", "/tmp");
    ASSERT_TRUE(process_->Start());
    HttpReply reply;
    ASSERT_TRUE(WaitUntil(
        [&] {
          reply = HttpExchange(PostRequest(kCheckAt10));
          return reply.status != 0;
        },
        kStartTimeout));
    if (reply.body != SuccessReply()) ++failed;
  }
  EXPECT_EQ(failed, 0) << "checks failed of " << kStarts << " starts";
}

TEST_F(WeatherSensorTest, CheckWithoutItemsOrRequestDataFailsUnsent) {
  const std::string log = Start({kSensorAt10});
  EXPECT_EQ(
      Post(CommandRequest("CheckConnectionForWeatherSensor", "<requestData/>")),
      FailureReply());
  EXPECT_EQ(Post(CommandRequest("CheckConnectionForWeatherSensor", "")),
            FailureReply());
  EXPECT_THAT(Records(), IsEmpty());
  StopInOrder();
  EXPECT_THAT(LogMessages(log), Contains(kCheckFailed));
}

TEST_F(WeatherSensorTest, CheckFromAWebPageIsRefusedUnsent) {
  const std::string log = Start({kSensorAt10});
  // What a page's script sends without a preflight, followed on the same
  // connection by a check that a connection kept open would serve.
  std::string fromPage = PostRequest(kCheckAt10);
  fromPage.insert(fromPage.find("\r\n") + 2,
                  "Origin: http://example.invalid\r\n"
                  "Content-Type: text/plain\r\n");
  const HttpReply reply = HttpExchange(fromPage + PostRequest(kCheckAt10));
  EXPECT_EQ(reply.status, 403);
  EXPECT_THAT(reply.headers, HasSubstr("Content-Length: 0\r\n"));
  EXPECT_THAT(reply.headers, HasSubstr("Connection: Close\r\n"));
  EXPECT_EQ(reply.body, "");
  EXPECT_THAT(Records(), IsEmpty());
  StopInOrder();
  const std::vector<std::string> messages = LogMessages(log);
  EXPECT_THAT(messages, Contains("WARN LoggerServer HTTP Request refused, "
                                 "Origin [http://example.invalid]"));
  EXPECT_THAT(messages,
              Not(Contains(HasSubstr("LoggerServer HTTP Request ["))));
}

TEST_F(WeatherSensorTest, CheckAtAnotherBaudRateFailsAndStoresNothing) {
  const std::string log = Start({kSensorAt10});
  EXPECT_EQ(Post(CheckRequest("1", "1", "10", "0")), FailureReply());
  EXPECT_THAT(Records(), ElementsAre("port ch=1 baud=1 format=0x03",
                                     "reply ch=1 status=0 frame=",
                                     "command ch=1 frame=0a4605a3a1",
                                     "reply ch=1 status=1 frame="));
  // Nothing was connected, so an update has no device to go to.
  EXPECT_EQ(Post(UpdateRequest("2", "10", "0")), RefusedReply(kNoDevice));
  EXPECT_EQ(Records().size(), 4u);
  StopInOrder();
  const std::vector<std::string> messages = LogMessages(log);
  EXPECT_THAT(messages, Contains("ERROR ToolManager ### received data null"));
  EXPECT_THAT(messages, Contains(kCheckFailed));
}

TEST_F(WeatherSensorTest, UpdateWritesTheEdgesOfTheSensorsSettings) {
  Start({kSensorAt10});
  ASSERT_EQ(Post(kCheckAt10), SuccessReply());
  // The sensor takes each update; the service stays connected at address 10.
  EXPECT_EQ(Post(UpdateRequest("4", "247", "3")), SuccessReply());
  EXPECT_EQ(Post(UpdateRequest("0", "1", "0")), SuccessReply());
  EXPECT_THAT(Sent(), ElementsAre("port ch=1 baud=3 format=0x03",
                                  "command ch=1 frame=0a4605a3a1",
                                  "port ch=1 baud=3 format=0x03",
                                  "command ch=1 frame=" + WithCrc("0a46060403"),
                                  "command ch=1 frame=" + WithCrc("0a4604f7"),
                                  "port ch=1 baud=3 format=0x03",
                                  "command ch=1 frame=" + WithCrc("0a46060000"),
                                  "command ch=1 frame=" + WithCrc("0a460401")));
}

// Each kind of refusal once: answered at once, logged, and nothing reaches
// the line, not even a port setting.
TEST_F(WeatherSensorTest, UpdatesAndRestartsThatCouldLoseTheSensorAreRefused) {
  const std::string log = Start({kSensorAt10});
  const auto begin = std::chrono::steady_clock::now();
  const std::vector<Refusal> refusals = {
      {UpdateRequest("2", "10", "0"), kNoDevice},
      {RestartRequest(), kNoUpdate},
  };
  PostRefusals(refusals);
  ASSERT_EQ(Post(kCheckAt10), SuccessReply());
  const std::vector<Refusal> updateRefusals = {
      {RestartRequest(), kNoUpdate},
      {UpdateRequest("2", "", "0"), "requestData item 2 is missing"},
      {CommandRequest("UpdateSettingsForWeatherSensor",
                      RequestItems({"2", "10"})),
       "requestData item 3 is missing"},
      {UpdateRequest("2", "256", "0"),
       "requestData item 2 is not valid: \"256\" (allowed: 1-247)"},
      {UpdateRequest("10", "10", "0"),
       "requestData item 1 is not valid: \"10\" (allowed: 0-4)"},
      {UpdateRequest("0x3", "10", "0"),
       "requestData item 1 is not valid: \"0x3\" (allowed: 0-4)"},
  };
  PostRefusals(updateRefusals);
  // No restart pause or device time-out was waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  StopInOrder();
  const std::vector<std::string> messages = LogMessages(log);
  ExpectRefusalsLogged(messages, "UpdateSettingRequestCommand", {refusals[0]});
  ExpectRefusalsLogged(messages, "RestartRequestCommand", {refusals[1]});
  ExpectRefusalsLogged(messages, "UpdateSettingRequestCommand",
                       {updateRefusals.begin() + 1, updateRefusals.end()});
  EXPECT_THAT(messages, Not(Contains(kSleepStart)));
}

TEST_F(WeatherSensorTest, UpdateStopsAtAWrongFirstReply) {
  // Answers every frame with the probe's echo: right for the check, wrong
  // for the line-settings write.
  const std::string log = Start({"1:fixed:" + WithCrc("0a4605")});
  ASSERT_EQ(Post(kCheckAt10), SuccessReply());
  EXPECT_EQ(Post(UpdateRequest("3", "11", "1")), FailureReply());
  EXPECT_THAT(Sent(),
              ElementsAre("port ch=1 baud=3 format=0x03",
                          "command ch=1 frame=0a4605a3a1",
                          "port ch=1 baud=3 format=0x03",
                          "command ch=1 frame=" + WithCrc("0a46060301")));
  StopInOrder();
  EXPECT_THAT(LogMessages(log),
              Contains("ERROR ToolManager ### send data response error"));
}

TEST_F(WeatherSensorTest, UnansweredRestartFailsWithoutThePause) {
  const std::string log = Start({kSensorAt10});
  ASSERT_EQ(Post(kCheckAt10), SuccessReply());
  ASSERT_EQ(Post(UpdateRequest("2", "10", "0")), SuccessReply());
  // The sensor leaves the line after it was found.
  ASSERT_TRUE(standIn_->Stop());
  standIn_.emplace("rs485_stand_in_without_devices",
                   std::vector<std::string>());
  ASSERT_TRUE(standIn_->Start()) << standIn_->Stderr();
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Post(RestartRequest()), FailureReply());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_THAT(Sent(),
              ElementsAre("port ch=1 baud=3 format=0x03",
                          "command ch=1 frame=" + WithCrc("0a0800010000")));
  StopInOrder();
  const std::vector<std::string> messages = LogMessages(log);
  EXPECT_THAT(messages, Contains("ERROR ToolManager ### received data null"));
  EXPECT_THAT(messages, Not(Contains(kSleepStart)));
}

TEST_F(WeatherSensorTest, StopDuringTheRestartPauseEndsTheServiceAtOnce) {
  const std::string log = Start({kSensorAt10});
  ASSERT_EQ(Post(kCheckAt10), SuccessReply());
  ASSERT_EQ(Post(UpdateRequest("2", "10", "0")), SuccessReply());
  std::future<HttpReply> restart = std::async(std::launch::async, [] {
    return HttpExchange(PostRequest(RestartRequest()),
                        std::chrono::seconds(10));
  });
  ASSERT_TRUE(WaitForFileContaining(log, "restart send sleep start",
                                    std::chrono::seconds(5)));
  StopInOrder();
  const HttpReply reply = restart.get();
  // Answered with a failure, or cut off as the service ended.
  if (reply.status != 0) {
    EXPECT_EQ(reply.body, FailureReply());
  }
  // No probe followed the restart request.
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_THAT(std::vector<std::string>(sent.begin() + 5, sent.end()),
              ElementsAre("port ch=1 baud=3 format=0x03",
                          "command ch=1 frame=" + WithCrc("0a0800010000")));
  // The restart's request thread had ended before the stop was logged.
  EXPECT_EQ(LogMessages(log).back(), "INFO ToolManager Skylet Stop");
}

}  // namespace
}  // namespace testing
}  // namespace tool
