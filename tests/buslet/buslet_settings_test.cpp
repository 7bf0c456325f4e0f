/*
 * Tests BusletSettings::Read on XML files written into a fresh temporary directory. The fixture
 * writes the given text to path_ and reads it back, and error_ holds the message of a refused
 * read. The cases cover values taken per channel with defaults for absent keys, a converter
 * channel's line, the default socket path, a table of refused files that must yield null and an
 * error naming the offending key, and a missing file.
 */
#include "buslet/buslet_settings.h"

#include <Poco/TemporaryFile.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_files.h"

namespace tool {
namespace {

using ::testing::HasSubstr;
using testing::WriteFile;

// Wraps elements in the BusletSetting root, so most cases give only the elements; cases with a
// broken or wrong root pass their whole text instead.
std::string BusletXml(const std::string& elements) {
  return "<?xml version=\"1.0\"?>\n<BusletSetting>" + elements +
         "</BusletSetting>\n";
}

class BusletSettingsTest : public ::testing::Test {
 protected:
  // TemporaryFile only names a path; creating it as a directory lets the settings file be written
  // inside it, and Poco removes it when the fixture is destroyed.
  void SetUp() override { directory_.createDirectories(); }

  // Each call overwrites the same file, so one test can read several texts in turn.
  std::unique_ptr<BusletSettings> Read(const std::string& text) {
    WriteFile(path_, text);
    return BusletSettings::Read(path_, &error_);
  }

  Poco::TemporaryFile directory_;
  // Initialized after directory_ because it is declared after it; moving it above would build the
  // path from an unset member.
  const std::string path_ = directory_.path() + "/BusletSetting.xml";
  std::string error_;
};

// Channel 1 gives no direction, echo or gap, so it shows the defaults kAuto, false and 0; channel
// 3 gives a direction without a device and keeps an empty path.
TEST_F(BusletSettingsTest, ChannelsTakeTheirKeysAndTheRestTheirDefaults) {
  const auto settings = Read(BusletXml(
      "<ComSocketPath>/run/x/com.sock</ComSocketPath>"
      "<Channel1Device>/dev/serial/by-id/usb-A</Channel1Device>"
      "<Channel2Device>/dev/ttyS1</Channel2Device>"
      "<Channel2Direction>kernel</Channel2Direction>"
      "<Channel2Echo>1</Channel2Echo><Channel2GapMs>25</Channel2GapMs>"
      "<Channel3Direction>rts</Channel3Direction><LogLevel>0</LogLevel>"));
  ASSERT_NE(settings, nullptr) << error_;
  EXPECT_EQ(settings->GetComSocketPath(), "/run/x/com.sock");
  const SerialPortOptions& first = settings->GetChannel(1);
  EXPECT_EQ(first.devicePath, "/dev/serial/by-id/usb-A");
  EXPECT_EQ(first.direction, SerialDirection::kAuto);
  EXPECT_FALSE(first.echo);
  EXPECT_EQ(first.gapMs, 0);
  const SerialPortOptions& second = settings->GetChannel(2);
  EXPECT_EQ(second.direction, SerialDirection::kKernel);
  EXPECT_TRUE(second.echo);
  EXPECT_EQ(second.gapMs, 25);
  EXPECT_EQ(settings->GetChannel(3).devicePath, "");
  EXPECT_EQ(settings->GetChannel(3).direction, SerialDirection::kRts);
  EXPECT_EQ(settings->GetLogSettings().GetLogLevel(), 0);
}

// An IPv6 converter address in brackets with a port, and "19200 8E1" read as 19200 baud with even
// parity.
TEST_F(BusletSettingsTest, ConverterChannelTakesItsLine) {
  const auto settings =
      Read(BusletXml("<Channel2Device>tcp://[fd00::7]:4001</Channel2Device>"
                     "<Channel2Line>19200 8E1</Channel2Line>"));
  ASSERT_NE(settings, nullptr) << error_;
  ASSERT_TRUE(settings->GetChannel(2).converterLine);
  EXPECT_EQ(settings->GetChannel(2).converterLine->baudRate, 19200);
  EXPECT_EQ(settings->GetChannel(2).converterLine->parity, SerialParity::kEven);
}

// An empty root still reads, taking the built-in socket path.
TEST_F(BusletSettingsTest, SocketPathDefaultsToTheServicesOwn) {
  const auto settings = Read(BusletXml(""));
  ASSERT_NE(settings, nullptr) << error_;
  EXPECT_EQ(settings->GetComSocketPath(), "/mnt/system/orvanecom/orvane.com");
}

// One refused file: name labels the case, whole says whether text is a complete file or only
// elements for BusletXml.
struct BadFile {
  const char* name;
  const char* text;  // the whole file, or elements inside BusletSetting
  bool whole;
  const char* named;  // what the message must name
};

// Lets gtest print the case by name in its output instead of dumping the struct.
void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.name; }

class BadBusletSettingsTest : public BusletSettingsTest,
                              public ::testing::WithParamInterface<BadFile> {};

// Every case must both fail the read and name the key in the message, so a refusal for the wrong
// reason still fails the test.
TEST_P(BadBusletSettingsTest, StopsTheStartWithTheKeyNamed) {
  const BadFile& bad = GetParam();
  EXPECT_EQ(Read(bad.whole ? std::string(bad.text) : BusletXml(bad.text)),
            nullptr);
  EXPECT_THAT(error_, HasSubstr(bad.named));
}

// Gaps of 0 and 1001 are refused while 25 is read, so the accepted range lies between them; device
// paths are compared after normalizing, present or not; a line is required for tcp, malformed
// without stop bits, and refused for a local port or an rfc2217 address; echo is refused on a
// converter.
INSTANTIATE_TEST_SUITE_P(
    Refused, BadBusletSettingsTest,
    ::testing::Values(
        BadFile{"NotXml", "<BusletSetting><Channel1Device>", true,
                "BusletSetting.xml"},
        BadFile{"ServicesRoot", "<LoggerSetting/>", true, "<BusletSetting>"},
        BadFile{"Direction", "<Channel2Direction>half</Channel2Direction>",
                false, "Channel2Direction"},
        BadFile{"Echo", "<Channel1Echo>yes</Channel1Echo>", false,
                "Channel1Echo"},
        BadFile{"GapZero", "<Channel3GapMs>0</Channel3GapMs>", false,
                "Channel3GapMs"},
        BadFile{"GapLong", "<Channel1GapMs>1001</Channel1GapMs>", false,
                "Channel1GapMs"},
        // One device under two names, present or not yet plugged in.
        BadFile{"SameDevice",
                "<Channel1Device>/dev/null</Channel1Device>"
                "<Channel3Device>/dev/../dev/./null</Channel3Device>",
                false, "Channel1Device and Channel3Device"},
        BadFile{"SameMissingDevice",
                "<Channel2Device>/dev/ttyUSB-none</Channel2Device>"
                "<Channel3Device>/dev/../dev/ttyUSB-none</Channel3Device>",
                false, "Channel2Device and Channel3Device"},
        BadFile{"ConverterWithoutLine",
                "<Channel1Device>tcp://10.0.0.9:4001</Channel1Device>", false,
                "Channel1Line"},
        BadFile{"ConverterLine",
                "<Channel1Device>tcp://10.0.0.9:4001</Channel1Device>"
                "<Channel1Line>9600 8E</Channel1Line>",
                false, "Channel1Line"},
        BadFile{"LineOfASerialPort",
                "<Channel3Device>/dev/ttyUSB0</Channel3Device>"
                "<Channel3Line>9600 8N1</Channel3Line>",
                false, "Channel3Line"},
        BadFile{"ConverterWithoutPort",
                "<Channel2Device>tcp://10.0.0.9</Channel2Device>", false,
                "Channel2Device"},
        BadFile{"ConverterPortTooHigh",
                "<Channel2Device>tcp://10.0.0.9:65536</Channel2Device>", false,
                "Channel2Device"},
        BadFile{"LineOfAnRfc2217Server",
                "<Channel2Device>rfc2217://10.0.0.9:4001</Channel2Device>"
                "<Channel2Line>9600 8N1</Channel2Line>",
                false, "Channel2Line"},
        BadFile{"OtherScheme",
                "<Channel2Device>udp://10.0.0.9:4001</Channel2Device>", false,
                "Channel2Device"},
        BadFile{"ConverterEcho",
                "<Channel1Device>tcp://10.0.0.9:4001</Channel1Device>"
                "<Channel1Line>9600 8N1</Channel1Line>"
                "<Channel1Echo>1</Channel1Echo>",
                false, "Channel1Echo"},
        BadFile{"RelativeSocket", "<ComSocketPath>com.sock</ComSocketPath>",
                false, "ComSocketPath"},
        BadFile{"LongSocket",
                "<ComSocketPath>/"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "</ComSocketPath>",
                false, "ComSocketPath"}));

// A path that does not exist yields null with a message containing "missing", not a parse error.
TEST_F(BusletSettingsTest, MissingFileIsRefused) {
  EXPECT_EQ(BusletSettings::Read(path_ + ".none", &error_), nullptr);
  EXPECT_THAT(error_, HasSubstr("missing"));
}

}  // namespace
}  // namespace tool
