#ifndef TOOL_BUSLET_BUSLET_SETTINGS_H_
#define TOOL_BUSLET_BUSLET_SETTINGS_H_

#include <array>
#include <memory>
#include <string>

#include "buslet/serial_port.h"
#include "log/logger_setting_xml_manager.h"

namespace tool {

// Buslet's settings: the socket it listens on, the line of each channel (a
// serial device and how it is driven, or a converter's address and the
// line settings it is configured for), and the logging keys the services
// use. Read once at start from a file whose document element is
// BusletSetting; the logging keys are kept in the reader (GetLogSettings).
//
// Immutable after Read, so safe to read from any thread.
class BusletSettings {
 public:
  static constexpr int kChannels = 3;
  static constexpr char kRootName[] = "BusletSetting";
  // Where the package and docs/install.md put the file.
  static constexpr char kDefaultPath[] =
      "/usr/local/etc/lumhaven/SettingsXML/BusletSetting.xml";
  static constexpr int kMinGapMs = 1;
  static constexpr int kMaxGapMs = 1000;

  // Reads `path`. Null, with `error` telling the key and why, when the file
  // is missing, does not parse, has another document element, or holds a
  // value out of range, or when two channels name the same device (also
  // through different links). A channel whose device file is missing is not
  // an error: its adapter may be plugged in later.
  static std::unique_ptr<BusletSettings> Read(const std::string& path,
                                              std::string* error);

  virtual ~BusletSettings() = default;
  BusletSettings(const BusletSettings&) = delete;
  BusletSettings& operator=(const BusletSettings&) = delete;

  const std::string& GetComSocketPath() const { return comSocketPath_; }
  // The port options of channel `channelNo` (1 to kChannels); an empty
  // device path means that the channel has no line.
  const SerialPortOptions& GetChannel(int channelNo) const {
    return channels_[channelNo - 1];
  }
  // Every channel's options, channel 1 first.
  const std::array<SerialPortOptions, kChannels>& GetChannels() const {
    return channels_;
  }
  const LoggerSettingXmlManager& GetLogSettings() const { return *reader_; }

 private:
  explicit BusletSettings(std::unique_ptr<LoggerSettingXmlManager> reader);
  bool ReadChannel(int channelNo, std::string* error);
  // The converter's address of a tcp:// or rfc2217:// channel, and the line
  // settings of a tcp:// one; refuses a line setting on any other.
  bool ReadConverter(int channelNo, std::string* error);

  std::unique_ptr<LoggerSettingXmlManager> reader_;
  std::string comSocketPath_;
  std::array<SerialPortOptions, kChannels> channels_;
};

}  // namespace tool

#endif  // TOOL_BUSLET_BUSLET_SETTINGS_H_
