#ifndef TOOL_TESTS_SUPPORT_TEST_LOG_DIRECTORY_H_
#define TOOL_TESTS_SUPPORT_TEST_LOG_DIRECTORY_H_

#include <Poco/TemporaryFile.h>

#include <memory>
#include <string>
#include <vector>

#include "log/logger_log.h"
#include "log/logger_setting_xml_manager.h"
#include "support/test_deliverable.h"
#include "support/test_files.h"

namespace tool::testing {

// A private directory, removed with the object, into whose log file a test
// has every level written unbuffered, so that it can read what was logged.
// Must remain live while anything logs.
class TestLogDirectory {
 public:
  // Creates the directory and sets logging up to write there.
  void StartLogging() {
    root_.createDirectories();
    const std::string settingsPath = root_.path() + "/LoggerSetting.xml";
    WriteFile(settingsPath,
              SettingsXml({{"LogLevel", "0"}, {"EnableLogBufferedIO", "0"}}));
    settings_ = std::make_unique<LoggerSettingXmlManager>(settingsPath);
    LoggerLog::Initialize(kTestDeliverable, *settings_, root_.path());
  }

  std::string Path() const { return root_.path(); }

  // The log file's lines.
  std::vector<std::string> LogLines() const {
    return ReadLines(LoggerLog::LogFilePath(kTestDeliverable, root_.path()));
  }

 private:
  Poco::TemporaryFile root_;
  std::unique_ptr<LoggerSettingXmlManager> settings_;
};

}  // namespace tool::testing

#endif  // TOOL_TESTS_SUPPORT_TEST_LOG_DIRECTORY_H_
