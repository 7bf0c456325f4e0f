/*
 * Gives each RS485 test logging into a private temporary directory and reads that log back. The
 * constructor writes a settings file and initializes LoggerLog there, LoggedMessages strips time
 * and level from each line, and AwaitMessage polls those messages for an exact match.
 */
#include "rs485/com_service_test.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "log/logger_log.h"
#include "log/logger_setting_xml_manager.h"
#include "support/test_deliverable.h"
#include "support/test_files.h"

namespace tool {
namespace testing {

ComServiceTest::ComServiceTest() {
  root_.createDirectories();
  const std::string file = root_.path() + "/LoggerSetting.xml";
  WriteFile(file,
            SettingsXml({{"LogLevel", "0"}, {"EnableLogBufferedIO", "0"}}));
  LoggerLog::Initialize(kTestDeliverable, LoggerSettingXmlManager(file),
                        root_.path() + "/Log");
}

std::vector<std::string> ComServiceTest::LoggedMessages() const {
  std::vector<std::string> messages;
  for (const std::string& line : ReadLines(
           LoggerLog::LogFilePath(kTestDeliverable, root_.path() + "/Log"))) {
    // "[date time UTC] [LEVEL] message"
    const size_t level = line.find("] [");
    // Searching past the "] " before the level skips the timestamp's closing bracket: "[d t UTC]
    // [DEBUG] Tag text" yields "Tag text", and lines without a second "] " are left out.
    const size_t text = line.find("] ", level + 3);
    if (text != std::string::npos) messages.push_back(line.substr(text + 2));
  }
  return messages;
}

bool ComServiceTest::AwaitMessage(const std::string& message) const {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const auto messages = LoggedMessages();
    if (std::find(messages.begin(), messages.end(), message) !=
        messages.end()) {
      return true;
    }
    // The deadline is checked only after a search, so the log is searched once more before false
    // is returned.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testing
}  // namespace tool
