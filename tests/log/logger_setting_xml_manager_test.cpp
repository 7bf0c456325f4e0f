/*
 * Checks how LoggerSettingXmlManager builds its table of settings from an XML file on top of
 * built-in defaults, and the ParseInt32 function beneath its number getters. Each SettingsFileTest
 * case writes a text to LoggerSetting.xml in a fresh temporary directory through Load, then builds
 * a manager on it and reads the result back. A missing file, an unparseable one or a wrong
 * document element leaves every default, and GetLoadError says why. Numbers are checked twice: bad
 * text is replaced by the default at load, and text that was kept can still fall back when a
 * getter parses it.
 */
#include "log/logger_setting_xml_manager.h"

#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "log/parse_int32.h"
#include "support/test_files.h"

namespace tool {
namespace {

using testing::SettingsXml;
using testing::WriteFile;

class SettingsFileTest : public ::testing::Test {
 protected:
  // Poco::TemporaryFile only picks a unique path, so the directory must be created before path_
  // can be written inside it.
  void SetUp() override { directory_.createDirectories(); }

  std::unique_ptr<LoggerSettingXmlManager> Load(const std::string& text) {
    // The same file is overwritten on each call; the manager reads it when it is constructed, so
    // it must be built only after the write.
    WriteFile(path_, text);
    return std::make_unique<LoggerSettingXmlManager>(path_);
  }

  // The installed example file is also checked with this, so changing a default here means
  // changing that file too.
  static void ExpectDefaults(const LoggerSettingXmlManager& settings) {
    EXPECT_EQ(settings.GetLogLevel(), 1);
    EXPECT_EQ(settings.GetLoggerLogMaxRollIndex(), 12);
    EXPECT_EQ(settings.GetSdcardPath(), "/media/sdcard");
    EXPECT_EQ(settings.GetComSocketPath(), "/mnt/system/orvanecom/orvane.com");
    EXPECT_TRUE(settings.IsLogBufferedIO());
    EXPECT_EQ(settings.GetLoggerLogMaxBufferedSize(), 4096);
    EXPECT_EQ(settings.GetLoggerLogMaxFileSize(), "500KB");
  }

  Poco::TemporaryFile directory_;
  // Declared after directory_, so directory_ is already initialized when its path is used here.
  const std::string path_ = directory_.path() + "/LoggerSetting.xml";
};

TEST_F(SettingsFileTest, NoFileGivesEveryDefault) {
  LoggerSettingXmlManager settings(path_);
  ExpectDefaults(settings);
  EXPECT_EQ(settings.GetValue("ErrorRateLogMaxRollIndex"), "12");
  EXPECT_EQ(settings.GetValue("OrvaneComLifecheckFilePath"),
            "/mnt/system/check/orvanec");
  EXPECT_EQ(settings.GetValue("LoggerComLogMaxRollIndex"), "12");
  EXPECT_EQ(settings.GetValue("LoggerComLogMaxFileSize"), "500KB");
  EXPECT_EQ(settings.GetValue("NoSuchKey"), "");
}

// The installed example shows every default; copied as it is, it must
// change nothing.
TEST_F(SettingsFileTest, ExampleFileHoldsExactlyTheDefaults) {
  LoggerSettingXmlManager example(TOOL_EXAMPLE_SETTINGS_FILE);
  ExpectDefaults(example);
}

TEST_F(SettingsFileTest, FileOverridesOnlyTheKeysItHolds) {
  auto settings =
      Load(SettingsXml({{"LogLevel", "0"}, {"LoggerLogMaxFileSize", "1MB"}}));
  EXPECT_EQ(settings->GetLogLevel(), 0);
  EXPECT_EQ(settings->GetLoggerLogMaxFileSize(), "1MB");
  EXPECT_EQ(settings->GetSdcardPath(), "/media/sdcard");
  EXPECT_EQ(settings->GetLoggerLogMaxRollIndex(), 12);
  EXPECT_TRUE(settings->IsLogBufferedIO());
}

// One setting's text, what is stored after the load and what its getter
// gives.
struct ConversionCase {
  std::string key;
  std::string text;
  // The text GetValue gives after the load, which may be the default in place of what the file
  // held.
  std::string stored;
  int read;
};

// Keys without a dedicated getter go through GetIntValue with -99 as the fallback, so a case that
// expects 12 proves the default was stored, not that parsing failed; the bool from IsLogBufferedIO
// compares as 0 or 1.
int ReadBack(const LoggerSettingXmlManager& settings, const std::string& key) {
  if (key == "LogLevel") return settings.GetLogLevel();
  if (key == "LoggerLogMaxRollIndex")
    return settings.GetLoggerLogMaxRollIndex();
  if (key == "LoggerLogMaxBufferedSize") {
    return settings.GetLoggerLogMaxBufferedSize();
  }
  if (key == "EnableLogBufferedIO") return settings.IsLogBufferedIO();
  return settings.GetIntValue(key, -99);
}

TEST_F(SettingsFileTest, NumbersAreCheckedAtLoadAndWhenRead) {
  // Parsing follows strtol with base detection, so "0x10" reads as 16 and "010" as 8 (octal). Roll
  // indexes reject negative values at load, and the buffered size also rejects 0. LogLevel keeps
  // bad text stored and falls back to 1 only when it is read.
  const ConversionCase cases[] = {
      {"LoggerLogMaxRollIndex", "-1", "12", 12},
      {"LoggerLogMaxRollIndex", "12abc", "12", 12},
      {"LoggerLogMaxRollIndex", "", "12", 12},
      {"LoggerLogMaxRollIndex", "99999999999", "12", 12},
      {"LoggerLogMaxRollIndex", "0x10", "0x10", 16},
      {"LoggerLogMaxRollIndex", "010", "010", 8},
      {"LoggerLogMaxRollIndex", "0", "0", 0},
      {"ErrorRateLogMaxRollIndex", "-3", "12", 12},
      {"LoggerLogMaxBufferedSize", "0", "4096", 4096},
      {"LoggerLogMaxBufferedSize", "-5", "4096", 4096},
      {"LoggerLogMaxBufferedSize", "8192", "8192", 8192},
      // Leading blanks are skipped, trailing ones make the text bad.
      {"LogLevel", " 2", " 2", 2},
      {"LogLevel", "2 ", "2 ", 1},
      {"LogLevel", "", "", 1},
      {"LogLevel", "0x3", "0x3", 3},
      {"LogLevel", "-1", "-1", -1},
      {"EnableLogBufferedIO", "0", "0", false},
      {"EnableLogBufferedIO", "yes", "yes", true},
      {"EnableLogBufferedIO", "2", "2", true},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.key + " '" + c.text + "'");
    auto settings = Load(SettingsXml({{c.key, c.text}}));
    EXPECT_EQ(settings->GetValue(c.key), c.stored);
    EXPECT_EQ(ReadBack(*settings, c.key), c.read);
  }
}

// Attributes and comments are ignored, a key with no default is still stored, and when a key
// repeats the later element overrides the earlier one.
TEST_F(SettingsFileTest, EveryChildElementIsTakenAndTheLastOneWins) {
  auto settings = Load(
      "<LoggerSetting>"
      "<MyOwnKey attr=\"ignored\">kept</MyOwnKey>"
      "<SdcardPath>/first</SdcardPath>"
      "<SdcardPath>/second</SdcardPath>"
      "<!-- <LogLevel>3</LogLevel> -->"
      "</LoggerSetting>");
  EXPECT_EQ(settings->GetValue("MyOwnKey"), "kept");
  EXPECT_EQ(settings->GetSdcardPath(), "/second");
  EXPECT_EQ(settings->GetLogLevel(), 1);
}

// In "/a", a comment, "/b", a CDATA section and an <x> child, only "/b" is taken, so neither CDATA
// nor a nested element's text counts. An empty element gives "", and &amp; is decoded.
TEST_F(SettingsFileTest, ValueIsTheLastTextPieceUntrimmed) {
  auto settings = Load(
      "<LoggerSetting>"
      "<SdcardPath>/a<!-- c -->/b<![CDATA[/cdata]]><x>/nested</x></SdcardPath>"
      "<ComSocketPath>  /spaced  </ComSocketPath>"
      "<LoggerLogMaxFileSize/>"
      "<LoggerComLogMaxFileSize>a&amp;b</LoggerComLogMaxFileSize>"
      "</LoggerSetting>");
  EXPECT_EQ(settings->GetSdcardPath(), "/b");
  EXPECT_EQ(settings->GetComSocketPath(), "  /spaced  ");
  EXPECT_EQ(settings->GetLoggerLogMaxFileSize(), "");
  EXPECT_EQ(settings->GetValue("LoggerComLogMaxFileSize"), "a&b");
}

// Only a document element named LoggerSetting is read as the table; the same element nested lower
// is not.
TEST_F(SettingsFileTest, AnotherDocumentElementLeavesTheDefaults) {
  auto settings = Load("<Settings><LogLevel>3</LogLevel></Settings>");
  ExpectDefaults(*settings);
  // A LoggerSetting element below the document element is not the table.
  auto nested = Load(
      "<Root><LoggerSetting><LogLevel>3</LogLevel></LoggerSetting></Root>");
  ExpectDefaults(*nested);
}

TEST_F(SettingsFileTest, UnparseableFileLeavesTheDefaults) {
  // Empty text, non-XML, an unclosed element, a second top-level element and bytes that are not
  // valid UTF-8 must each leave a non-empty load error.
  for (const char* text :
       {"", "not xml at all", "<LoggerSetting><LogLevel>3</LogLevel>",
        "<LoggerSetting><LogLevel>3</LogLevel></LoggerSetting><second/>",
        "<LoggerSetting>\xff\xfe</LoggerSetting>"}) {
    SCOPED_TRACE(text);
    auto settings = Load(text);
    ExpectDefaults(*settings);
    EXPECT_NE(settings->GetLoadError(), "");
  }
}

// Another program's settings file has its own document element; a reader
// given that name takes it, and says why it did not take another file.
TEST_F(SettingsFileTest, ReaderTakesTheDocumentElementItIsGiven) {
  WriteFile(path_, "<BusletSetting><LogLevel>3</LogLevel></BusletSetting>");
  LoggerSettingXmlManager other(path_, "BusletSetting");
  EXPECT_EQ(other.GetLogLevel(), 3);
  EXPECT_EQ(other.GetLoadError(), "");
  LoggerSettingXmlManager services(path_);
  EXPECT_EQ(services.GetLogLevel(), 1);
  EXPECT_EQ(services.GetLoadError(), "document element is not <LoggerSetting>");
  // A path with no file reports "missing".
  EXPECT_EQ(LoggerSettingXmlManager(path_ + ".none").GetLoadError(), "missing");
}

TEST_F(SettingsFileTest, ExternalEntitiesAreNotRead) {
  const std::string secret = directory_.path() + "/secret";
  WriteFile(secret, "/from-elsewhere");
  // The external entity names a file in the test directory; the value must not contain that file's
  // text.
  auto settings = Load(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE LoggerSetting [<!ENTITY e SYSTEM \"file://" +
      secret +
      "\">]>\n"
      "<LoggerSetting><SdcardPath>&e;</SdcardPath>"
      "</LoggerSetting>");
  EXPECT_EQ(settings->GetSdcardPath().find("/from-elsewhere"),
            std::string::npos);
}

TEST(ParseInt32Test, AcceptsWhatStrtolAcceptsWithinInt32) {
  struct Case {
    std::string text;
    bool ok;
    int value;
  };
  // "08" fails because the leading 0 selects octal. "1 " and the text with an embedded NUL fail
  // because the whole string must be used. Values outside 32 bits fail too.
  const Case cases[] = {
      {"0", true, 0},
      {"+7", true, 7},
      {"\t 42", true, 42},
      {"0x7fffffff", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"0x", false, 0},
      {"08", false, 0},
      {"1 ", false, 0},
      {"", false, 0},
      {std::string("1\0"
                   "2",
                   3),
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // On failure the output must stay untouched, which this sentinel detects.
    int value = -99;
    EXPECT_EQ(ParseInt32(c.text, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -99);
  }
}

}  // namespace
}  // namespace tool
