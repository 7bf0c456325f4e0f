#ifndef TOOL_LOG_LOGGER_SETTING_XML_MANAGER_H_
#define TOOL_LOG_LOGGER_SETTING_XML_MANAGER_H_

#include <mutex>
#include <string>
#include <unordered_map>

namespace tool {

// The settings of the process: built-in defaults, overlaid once by the
// elements of a settings file when that file exists (LoggerSetting.xml for
// the services).
//
// The file's document element is named by the reader's root name
// (LoggerSetting unless given); each child element is one setting, its name
// the key and its last text piece the value. Unknown keys are kept. A
// missing file, a file that does not parse or a file with another document
// element leaves the defaults (and whatever was read before the error) in
// place; loading never throws, and GetLoadError tells what went wrong for a
// caller that must not go on with defaults.
//
// The table is filled by the constructor and only read afterwards, so every
// getter is safe to call from any thread.
class LoggerSettingXmlManager {
 public:
  // The document element of the services' LoggerSetting.xml.
  static constexpr char kServiceRoot[] = "LoggerSetting";

  // The process's settings, read from the fixed settings file on first use.
  // Safe against simultaneous first calls; never destroyed.
  static LoggerSettingXmlManager& GetInstance();

  // Stores the defaults, then loads `settingsFilePath` if it exists, whose
  // document element must be `rootName`.
  explicit LoggerSettingXmlManager(const std::string& settingsFilePath,
                                   const std::string& rootName = kServiceRoot);
  virtual ~LoggerSettingXmlManager() = default;

  LoggerSettingXmlManager(const LoggerSettingXmlManager&) = delete;
  LoggerSettingXmlManager& operator=(const LoggerSettingXmlManager&) = delete;

  // The stored text of `key`, empty when the key was never stored.
  std::string GetValue(const std::string& key) const;

  // The stored text of `key` as an integer; `fallback` when the text is empty
  // or does not convert.
  int GetIntValue(const std::string& key, int fallback) const;

  // Empty when the file was read to its end; otherwise why it was not
  // ("missing", "document element is not <X>", or the parser's message).
  std::string GetLoadError() const { return loadError_; }

  int GetLogLevel() const;               // fallback 1
  int GetLoggerLogMaxRollIndex() const;  // fallback 12, never negative
  std::string GetSdcardPath() const;
  std::string GetComSocketPath() const;
  std::string GetLoggerLogMaxFileSize() const;  // as text, e.g. "500KB"
  bool IsLogBufferedIO() const;                 // fallback on
  int GetLoggerLogMaxBufferedSize() const;  // fallback 4096, always positive

 private:
  void SetDefaults();
  void Load(const std::string& settingsFilePath, const std::string& rootName);
  void Validate(const std::string& key);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> values_;
  std::string loadError_;
};

}  // namespace tool

#endif  // TOOL_LOG_LOGGER_SETTING_XML_MANAGER_H_
