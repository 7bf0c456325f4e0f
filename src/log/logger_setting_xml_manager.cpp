/*
 * Holds the logger's settings as a table of text values keyed by element name. The constructor
 * first stores a fixed table of defaults, then overlays the child elements of an XML settings file
 * read with Poco's DOM parser. Roll indexes and the buffered size are checked as each one is read.
 * Getters look keys up by name, and the typed ones convert through ParseInt32, falling back to
 * compiled-in numbers when the text is empty, does not convert or is out of range. Load failures
 * are recorded in loadError_ instead of being thrown.
 */
#include "log/logger_setting_xml_manager.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Node.h>
#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/XMLReader.h>

#include <exception>
#include <utility>

#include "log/file_util.h"
#include "log/logger_log.h"
#include "log/parse_int32.h"

namespace tool {
namespace {

constexpr char kTag[] = "LoggerSettingXmlManager";

// Element names in the settings file; the same strings key values_ and kDefaults, so a file
// element replaces the default of the same name.
constexpr char kLogLevel[] = "LogLevel";
constexpr char kLoggerLogMaxRollIndex[] = "LoggerLogMaxRollIndex";
constexpr char kSdcardPath[] = "SdcardPath";
constexpr char kComSocketPath[] = "ComSocketPath";
constexpr char kEnableLogBufferedIO[] = "EnableLogBufferedIO";
constexpr char kLoggerLogMaxBufferedSize[] = "LoggerLogMaxBufferedSize";
constexpr char kLoggerLogMaxFileSize[] = "LoggerLogMaxFileSize";
constexpr char kErrorRateLogMaxRollIndex[] = "ErrorRateLogMaxRollIndex";

// Fallbacks for the typed getters; each equals the text stored for its key in kDefaults, so a
// missing key and an untouched default read alike.
constexpr int kDefaultLogLevel = 1;
constexpr int kDefaultRollIndex = 12;
constexpr int kDefaultBufferedIO = 1;
constexpr int kDefaultBufferedSize = 4096;

struct Setting {
  const char* key;
  const char* value;
};

// Stored by SetDefaults before the file is read; keys without a named constant here are still
// served through GetValue and GetIntValue.
constexpr Setting kDefaults[] = {
    {kLogLevel, "1"},
    {kLoggerLogMaxRollIndex, "12"},
    {kSdcardPath, "/media/sdcard"},
    {kComSocketPath, "/mnt/system/orvanecom/orvane.com"},
    {kEnableLogBufferedIO, "1"},
    {kLoggerLogMaxBufferedSize, "4096"},
    {kLoggerLogMaxFileSize, "500KB"},
    {kErrorRateLogMaxRollIndex, "12"},
    {"OrvaneComLifecheckFilePath", "/mnt/system/check/orvanec"},
    {"LoggerComLogMaxRollIndex", "12"},
    {"LoggerComLogMaxFileSize", "500KB"},
};

// The last text node directly inside `element`; CDATA sections, comments and
// nested elements carry nothing.
std::string LastText(const Poco::XML::Node* element) {
  std::string text;
  for (const Poco::XML::Node* node = element->firstChild(); node != nullptr;
       node = node->nextSibling()) {
    if (node->nodeType() == Poco::XML::Node::TEXT_NODE) {
      // Overwritten at every text node, so text split by a comment, e.g. <A>1<!-- x -->2</A>,
      // yields "2".
      text = node->nodeValue();
    }
  }
  return text;
}

}  // namespace

LoggerSettingXmlManager& LoggerSettingXmlManager::GetInstance() {
  static LoggerSettingXmlManager* const instance = new LoggerSettingXmlManager(
      FileUtil::GetInstance().GetSettingsFilePath());
  return *instance;
}

LoggerSettingXmlManager::LoggerSettingXmlManager(
    const std::string& settingsFilePath, const std::string& rootName)
    : values_(10) {
  SetDefaults();
  Load(settingsFilePath, rootName);
}

void LoggerSettingXmlManager::SetDefaults() {
  for (const Setting& setting : kDefaults) {
    values_[setting.key] = setting.value;
  }
}

void LoggerSettingXmlManager::Load(const std::string& settingsFilePath,
                                   const std::string& rootName) {
  // Not an error for construction: the defaults stay and only loadError_ tells the caller.
  if (!FileUtil::GetInstance().Exists(settingsFilePath)) {
    loadError_ = "missing";
    return;
  }
  try {
    Poco::XML::DOMParser parser;
    // The file is local, but nothing in it may pull in other files or hosts.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES,
                      false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES,
                      false);
    // Fixes the input encoding rather than relying on detection from the file.
    parser.setEncoding("UTF-8");
    Poco::FileInputStream stream(settingsFilePath);
    Poco::XML::InputSource source(stream);
    // Malformed XML makes parse throw a Poco exception, caught below after whatever was already
    // stored.
    Poco::AutoPtr<Poco::XML::Document> document = parser.parse(&source);
    // Matches only when the document element has that name, e.g. "/LoggerSetting" for the default
    // root.
    const Poco::XML::Node* root = document->getNodeByPath("/" + rootName);
    if (root == nullptr) {
      // Another document element: the defaults stand.
      loadError_ = "document element is not <" + rootName + ">";
      return;
    }
    for (const Poco::XML::Node* node = root->firstChild(); node != nullptr;
         node = node->nextSibling()) {
      // Text, comments and other nodes between the settings are skipped.
      if (node->nodeType() != Poco::XML::Node::ELEMENT_NODE) continue;
      const std::string key = node->nodeName();
      // Stored before validating so Validate reads the new text; a key given twice keeps the later
      // element, and an empty element stores an empty string.
      values_[key] = LastText(node);
      Validate(key);
    }
  } catch (const Poco::Exception& e) {
    // An unreadable file keeps what was stored before the error.
    loadError_ = e.displayText();
  } catch (const std::exception& e) {
    loadError_ = e.what();
  }
}

void LoggerSettingXmlManager::Validate(const std::string& key) {
  if (key.empty()) return;
  const char* replacement = nullptr;
  int number = 0;
  const bool converts = ParseInt32(values_[key], &number);
  // Example: "-3" or "abc" for a roll index becomes "12", while "0" is kept; the buffered size
  // also rejects "0" and becomes "4096".
  if (key == kLoggerLogMaxRollIndex || key == kErrorRateLogMaxRollIndex) {
    if (!converts || number < 0) replacement = "12";
  } else if (key == kLoggerLogMaxBufferedSize) {
    if (!converts || number <= 0) replacement = "4096";
  }
  // Other keys, LogLevel included, are stored as read; their getters fall back at read time
  // instead.
  if (replacement != nullptr) {
    LoggerLog::Debug(kTag, key + " value is out of range.");
    values_[key] = replacement;
  }
}

std::string LoggerSettingXmlManager::GetValue(const std::string& key) const {
  const auto it = values_.find(key);
  // A missing key gives the same empty text as an empty element, which GetIntValue turns into its
  // fallback.
  return it == values_.end() ? std::string() : it->second;
}

int LoggerSettingXmlManager::GetIntValue(const std::string& key,
                                         int fallback) const {
  const std::string text = GetValue(key);
  // Empty text, stored or missing, gives `fallback` without calling ParseInt32.
  if (text.empty()) return fallback;
  int number = 0;
  return ParseInt32(text, &number) ? number : fallback;
}

int LoggerSettingXmlManager::GetLogLevel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return GetIntValue(kLogLevel, kDefaultLogLevel);
}

int LoggerSettingXmlManager::GetLoggerLogMaxRollIndex() const {
  const int index = GetIntValue(kLoggerLogMaxRollIndex, kDefaultRollIndex);
  // Checked again at read time, so a negative stored value still comes out as 12.
  return index < 0 ? kDefaultRollIndex : index;
}

std::string LoggerSettingXmlManager::GetSdcardPath() const {
  return GetValue(kSdcardPath);
}

std::string LoggerSettingXmlManager::GetComSocketPath() const {
  return GetValue(kComSocketPath);
}

std::string LoggerSettingXmlManager::GetLoggerLogMaxFileSize() const {
  return GetValue(kLoggerLogMaxFileSize);
}

bool LoggerSettingXmlManager::IsLogBufferedIO() const {
  // Any integer other than zero means on; text that does not convert also means on, through the
  // fallback.
  return GetIntValue(kEnableLogBufferedIO, kDefaultBufferedIO) != 0;
}

int LoggerSettingXmlManager::GetLoggerLogMaxBufferedSize() const {
  const int size = GetIntValue(kLoggerLogMaxBufferedSize, kDefaultBufferedSize);
  // Zero or less, e.g. "0", comes out as 4096.
  return size <= 0 ? kDefaultBufferedSize : size;
}

}  // namespace tool
