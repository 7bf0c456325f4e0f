/*
 * Runs ToolManager's life cycle and checks it through the lines it writes to its log. SetUp gives
 * each test its own temporary directory with logger settings that switch off buffered output, so
 * Lines can reread the log file at any moment and reduce each line to its level and message.
 * StartRunning puts Run on a thread of its own, and AwaitStart polls the log until the last line
 * of the start sequence appears; the test then stops the manager and compares the log.
 * FailingStartManager throws from StartLifecheck, so the tests can check the failed-start path,
 * the reason it reports and RunService's exit status.
 */
#include "main/tool_manager.h"

#include <Poco/Exception.h>
#include <Poco/TemporaryFile.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command/weather/skylet_profile.h"
#include "log/logger_log.h"
#include "log/logger_setting_xml_manager.h"
#include "main/run_service.h"
#include "support/test_files.h"

namespace tool {
namespace {

using ::testing::ElementsAre;

// Upper bound for a start to show in the log and for Run or RunService to return.
constexpr auto kDeadline = std::chrono::seconds(5);
const ProductProfile& kProfile = skylet::kSkyletProfile;

// Each test logs into an unbuffered log file of its own.
class ToolManagerTest : public ::testing::Test {
 protected:
  // The settings are written before LoggerLog::Initialize reads them. With EnableLogBufferedIO at
  // 0, each line is in the file as soon as it is logged.
  void SetUp() override {
    root_.createDirectories();
    const std::string settingsPath = root_.path() + "/LoggerSetting.xml";
    testing::WriteFile(settingsPath,
                       testing::SettingsXml({{"EnableLogBufferedIO", "0"}}));
    settings_ = std::make_unique<LoggerSettingXmlManager>(settingsPath);
    LoggerLog::Initialize(kProfile.deliverable, *settings_, root_.path());
  }

  // "[time UTC] [INFO] ToolManager Stop" -> "INFO ToolManager Stop".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // Captures the level and the message after the bracketed time; a line that does not match is
    // kept whole.
    const std::regex layout(R"(^\[[^\]]*\] \[([A-Z]+)\] (.*)$)");
    for (const std::string& line : testing::ReadLines(
             LoggerLog::LogFilePath(kProfile.deliverable, root_.path()))) {
      std::smatch match;
      lines.push_back(std::regex_match(line, match, layout)
                          ? match[1].str() + " " + match[2].str()
                          : line);
    }
    return lines;
  }

  // Waits until a manager has logged the end of its start sequence.
  void AwaitStart() const {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<std::string> lines = Lines();
      // Only the last line is looked at, so the start counts once StartLifecheck is the newest
      // entry. If the deadline passes, the method returns anyway and leaves the failure to the
      // test's later checks.
      if (!lines.empty() && lines.back() == "INFO ToolManager StartLifecheck") {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Runs `manager` on a thread of its own until it has logged its start.
  std::future<bool> StartRunning(ToolManager& manager) {
    // The thread holds a reference to manager, so the manager must outlive the returned future's
    // completion.
    std::future<bool> result =
        std::async(std::launch::async, [&manager] { return manager.Run(); });
    AwaitStart();
    return result;
  }

  Poco::TemporaryFile root_;
  std::unique_ptr<LoggerSettingXmlManager> settings_;
};

TEST_F(ToolManagerTest, RequestedStopRunsTheStopSequenceOnRunsThread) {
  ToolManager manager(kProfile, 0);
  std::future<bool> run = StartRunning(manager);
  // RequestStop is called on the class, not on the manager. The run thread then logs the stop
  // steps in the reverse order of the start steps.
  ToolManager::RequestStop();
  ASSERT_EQ(run.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(run.get());
  EXPECT_THAT(Lines(), ElementsAre("INFO ToolManager Skylet Start:20201026",
                                   "INFO ToolManager StartServer",
                                   "INFO ToolManager StartLifecheck",
                                   "INFO ToolManager Stop",
                                   "INFO ToolManager StopLifecheck",
                                   "INFO ToolManager StopServer",
                                   "INFO ToolManager Skylet Stop"));
}

TEST_F(ToolManagerTest, SecondRunWhileRunningStartsNothing) {
  ToolManager manager(kProfile, 0);
  std::future<bool> run = StartRunning(manager);
  // A second Run on a running manager returns true without logging a second start.
  EXPECT_TRUE(manager.Run());  // returns at once
  manager.Stop();
  ASSERT_EQ(run.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(run.get());
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "INFO ToolManager StartServer"),
      1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "INFO ToolManager Skylet Start:20201026"),
            1);
}

TEST_F(ToolManagerTest, RepeatedStopReleasesNothing) {
  ToolManager manager(kProfile, 0);
  std::future<bool> run = StartRunning(manager);
  manager.Stop();
  ASSERT_EQ(run.wait_for(kDeadline), std::future_status::ready);
  const size_t afterFirstStop = Lines().size();
  manager.Stop();
  const std::vector<std::string> lines = Lines();
  // A second Stop logs only its first and last lines, without StopLifecheck or StopServer.
  ASSERT_EQ(lines.size(), afterFirstStop + 2);
  EXPECT_EQ(lines[afterFirstStop], "INFO ToolManager Stop");
  EXPECT_EQ(lines[afterFirstStop + 1], "INFO ToolManager Skylet Stop");
}

TEST_F(ToolManagerTest, ControllersServeChannelsOneToThreeUntilReleased) {
  ToolManager manager(kProfile, 0);
  EXPECT_EQ(manager.GetChannelControllers().Get(1), nullptr);
  manager.CreateChannelControllers();
  const auto first = manager.GetChannelControllers().Get(1);
  for (int channelNo : {1, 2, 3}) {
    const auto controller = manager.GetChannelControllers().Get(channelNo);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetChannelNo(), channelNo);
  }
  // Only channels 1 to 3 get controllers.
  EXPECT_EQ(manager.GetChannelControllers().Get(0), nullptr);
  EXPECT_EQ(manager.GetChannelControllers().Get(4), nullptr);
  manager.CreateChannelControllers();  // keeps the controllers it has
  EXPECT_EQ(manager.GetChannelControllers().Get(1), first);
  manager.ReleaseChannelControllers();
  EXPECT_EQ(manager.GetChannelControllers().Get(1), nullptr);
  // A second release with no controllers left is allowed.
  manager.ReleaseChannelControllers();
}

// A manager whose lifecheck cannot start, the way a taken port keeps the
// server from starting.
class FailingStartManager : public ToolManager {
 public:
  explicit FailingStartManager(bool pocoException)
      : ToolManager(kProfile, 0), pocoException_(pocoException) {}
  // Throws after StartServer has run, as the expected log shows. The constructor flag chooses
  // between a Poco exception and a standard one.
  void StartLifecheck() override {
    if (pocoException_) throw Poco::IOException("watchdog unusable");
    throw std::runtime_error("out of threads");
  }

 private:
  const bool pocoException_;
};

class FailedStartTest : public ToolManagerTest,
                        public ::testing::WithParamInterface<bool> {};

TEST_P(FailedStartTest, ReleasesWhatStartedAndReportsWhy) {
  FailingStartManager manager(GetParam());
  std::future<bool> run =
      std::async(std::launch::async, [&manager] { return manager.Run(); });
  ASSERT_EQ(run.wait_for(kDeadline), std::future_status::ready);
  // Run returns false. The reason is Poco's display text for the Poco exception and what() for the
  // standard one.
  EXPECT_FALSE(run.get());
  const std::string reason =
      GetParam() ? "I/O error: watchdog unusable" : "out of threads";
  EXPECT_EQ(manager.GetStartError(), reason);
  // The server is stopped again, and no lifecheck stop is logged because the lifecheck never
  // started.
  EXPECT_THAT(Lines(),
              ElementsAre("INFO ToolManager Skylet Start:20201026",
                          "INFO ToolManager StartServer",
                          "FATAL ToolManager Start failed. [" + reason + "]",
                          "INFO ToolManager StopServer"));
}

INSTANTIATE_TEST_SUITE_P(PocoAndStdExceptions, FailedStartTest,
                         ::testing::Bool());

TEST_F(ToolManagerTest, ServiceExitStatusTellsAFailedStartFromAStop) {
  FailingStartManager failing(true);
  ::testing::internal::CaptureStderr();
  // A failed start gives exit status 1 and one stderr line with the product name and the reason.
  EXPECT_EQ(RunService(failing), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Skylet: start failed: I/O error: watchdog unusable\n");

  ToolManager manager(kProfile, 0);
  ::testing::internal::CaptureStderr();
  std::future<int> status = std::async(
      std::launch::async, [&manager] { return RunService(manager); });
  AwaitStart();
  manager.Stop();
  ASSERT_EQ(status.wait_for(kDeadline), std::future_status::ready);
  // A normal stop gives status 0 and writes nothing to stderr.
  EXPECT_EQ(status.get(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tool
