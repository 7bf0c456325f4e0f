#include "command/weather/update_setting_request_command.h"

#include <Poco/Format.h>

#include "command/weather/skylet_profile.h"
#include "log/logger_log.h"
#include "protocol/frame_list.h"
#include "protocol/hex_util.h"
#include "protocol/protocol_backend.h"
#include "protocol/string_util.h"

namespace tool::skylet {
namespace {

constexpr char kTag[] = "UpdateSettingRequestCommand";
// The baud-rate and parameter fields take the request's text as it came,
// as two hexadecimal digits.
constexpr char kLineTemplate[] = "%02s4606%02s%02s";
constexpr char kAddressTemplate[] = "%02s4604%02s";
constexpr char kHexField[] = "%02s";

// The number a two-digit hexadecimal field of the line-settings frame
// carries for the text `value`, which fills it as it came.
bool HexFieldReading(const std::string& value, int* number) {
  const std::string field = Poco::format(kHexField, value);
  int error = 0;
  *number = StringUtil::StringToInt(field, &error, 16);
  return field.size() == 2 && error == 0;
}

}  // namespace

const TagField<UpdateSettingRequestCommand>
    UpdateSettingRequestCommand::kTagFields[3] = {
        {"1", " baudrate_:", &UpdateSettingRequestCommand::baudrate_},
        {"2", " address_:", &UpdateSettingRequestCommand::address_},
        {"3", " param_:", &UpdateSettingRequestCommand::param_},
};

std::shared_ptr<SendReplyCommand> UpdateSettingRequestCommand::Execute() {
  // Without requestData every item is missing.
  ReadRequestItems(kTag);
  DeviceConnectionParams connected = device_.GetConnectedParams();
  // The sensor always speaks Modbus, whatever check kind was stored.
  connected.checkKind = kModbusRtu.checkKind;
  LoggerLog::DebugFormat(kTag, "### %d, %d, %d, %d,", connected.channel,
                         connected.address, connected.baudrate,
                         connected.param);
  if (connected.channel == 0) return CreateRefusedReply(kTag, kNoDeviceMessage);
  // Only settings at which the sensor can be reached again are written.
  const LineSettingRanges& ranges = kSkyletProfile.lineSettings;
  DeviceConnectionParams updated = connected;
  std::string message;
  if (!ReadSettingItem("1", baudrate_, ranges.baudrate, &updated.baudrate,
                       &message, HexFieldReading) ||
      !ReadSettingItem("2", address_, kModbusRtu.addressRange, &updated.address,
                       &message) ||
      !ReadSettingItem("3", param_, ranges.param, &updated.param, &message,
                       HexFieldReading)) {
    return CreateRefusedReply(kTag, message);
  }
  const std::string connectedAddress = HexUtil::IntToHexText(connected.address);

  FrameList frames;
  const auto lineSettings = kModbusRtu.createCommand(
      Poco::format(kLineTemplate, connectedAddress, baudrate_, param_));
  if (!QueueFrame(frames, lineSettings, kTag)) return CreateFailedReply(kTag);
  const auto newAddress = kModbusRtu.createCommand(
      Poco::format(kAddressTemplate, connectedAddress,
                   HexUtil::IntToHexText(updated.address)));
  if (!QueueFrame(frames, newAddress, kTag)) return CreateFailedReply(kTag);

  if (!SendFrames(connected, frames, kTag)) return CreateFailedReply(kTag);
  device_.SetUpdatedParams(updated);
  return CreateSuccessReply(kTag);
}

void UpdateSettingRequestCommand::SetTagValue(const std::string& tag,
                                              const std::string& value) {
  SetTagField(this, kTagFields, tag, value, kTag);
}

}  // namespace tool::skylet
