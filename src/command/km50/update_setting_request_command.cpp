#include "command/km50/update_setting_request_command.h"

#include <Poco/Format.h>

#include <cstddef>
#include <vector>

#include "command/km50/wattlet_profile.h"
#include "log/logger_log.h"
#include "protocol/frame_list.h"
#include "protocol/hex_util.h"
#include "protocol/protocol_backend.h"
#include "protocol/string_util.h"

namespace tool::wattlet {
namespace {

constexpr char kTag[] = "UpdateSettingRequestCommand";

// The KM50's settings by CompoWay/F variable and by Modbus register: entry
// k of one table names the same setting as entry k of the other. Entries 3
// and 5 (stop bits and data length) are never written.
constexpr const char* kKm50VariableAddresses[] = {"001C", "0012", "0013",
                                                  "0014", "0016", "0015"};
constexpr const char* kKm50RegisterAddresses[] = {"F012", "F009", "F00A",
                                                  "F00B", "F00D", "F00C"};

// An update's requests in each protocol the KM50 speaks: enter setting
// mode, write one setting (address field, setting address, value as 8 hex
// digits), apply; and the setting addresses by entry.
struct UpdateRequests {
  const ProtocolBackend* backend;
  const char* enter;
  const char* write;
  const char* apply;
  const char* const* settingAddresses;
};
constexpr UpdateRequests kUpdateRequests[] = {
    {&kCompowayF, "%02s00030050700", "%02s0000202C000%04s8001%08s",
     "%02s00030050400", kKm50VariableAddresses},
    {&kModbusRtu, "%02s0600000700", "%02s10%04s000204%08s", "%02s0600000400",
     kKm50RegisterAddresses},
};

// The settings the update writes, in order, by entry, and where each value
// comes from.
enum class ValueSource { kOne, kAddress, kBaudrate, kParity };
struct WrittenSetting {
  std::size_t entry;
  ValueSource source;
};
constexpr WrittenSetting kWrittenSettings[] = {
    {0, ValueSource::kOne},
    {1, ValueSource::kAddress},
    {2, ValueSource::kBaudrate},
    {4, ValueSource::kParity},
};

// The parity value (0 none, 1 even, 2 odd) of a serial-parameter setting,
// whose table repeats none, even, odd in pairs.
std::string ParityText(int param) {
  const int r = param % 6;
  if (r <= 1) return "0";
  if (r > 3) return "2";
  return "1";
}

// The number the parity is taken from: the serial-parameter text read in
// base 10 ("010" is ten), while the stored setting reads it as C does
// (eight).
bool DecimalReading(const std::string& value, int* number) {
  return StringUtil::ParseWholeNumber(value, 10, number);
}

// The serial-parameter settings an update can move the KM50 to from
// `connected`, as a list: the update writes only the parity, so the KM50
// keeps its data length and stop bits. Sets `*allowed` when `param` is
// one of them.
std::string ParamsOfTheSameFrame(int connected, int param, bool* allowed) {
  const SerialParamTable& formats = kWattletProfile.portComTables.serialParams;
  const SettingRange range = kWattletProfile.lineSettings.param;
  const PortComParams& now = formats.Lookup(static_cast<unsigned>(connected));
  std::string list;
  *allowed = false;
  for (int setting = range.min; setting <= range.max; ++setting) {
    const PortComParams& format =
        formats.Lookup(static_cast<unsigned>(setting));
    if (format.dataBit != now.dataBit || format.stopBit != now.stopBit) {
      continue;
    }
    list += (list.empty() ? "" : ",") + std::to_string(setting);
    *allowed = *allowed || setting == param;
  }
  return list;
}

}  // namespace

const TagField<UpdateSettingRequestCommand>
    UpdateSettingRequestCommand::kTagFields[3] = {
        {"1", " baudrate_:", &UpdateSettingRequestCommand::baudrate_},
        {"2", " address_:", &UpdateSettingRequestCommand::address_},
        {"3", " param_:", &UpdateSettingRequestCommand::param_},
};

std::string UpdateSettingRequestCommand::GetSettingValueText(
    const std::string& settingAddress) const {
  for (const WrittenSetting& setting : kWrittenSettings) {
    if (settingAddress != kKm50VariableAddresses[setting.entry] &&
        settingAddress != kKm50RegisterAddresses[setting.entry]) {
      continue;
    }
    switch (setting.source) {
      case ValueSource::kOne:
        return "1";
      case ValueSource::kAddress:
        return address_;
      case ValueSource::kBaudrate:
        return baudrate_;
      case ValueSource::kParity:
        return ParityText(StringUtil::StringToInt(param_, nullptr, 10));
    }
  }
  return "";
}

std::shared_ptr<SendReplyCommand> UpdateSettingRequestCommand::Execute() {
  // Without requestData every item is missing.
  ReadRequestItems(kTag);
  const DeviceConnectionParams connected = device_.GetConnectedParams();
  LoggerLog::DebugFormat(kTag, "### %d, %d, %d, %d,", connected.channel,
                         connected.address, connected.baudrate,
                         connected.param);
  if (connected.channel == 0) return CreateRefusedReply(kTag, kNoDeviceMessage);
  // Only settings at which the KM50 can be reached again, in the protocol
  // it was found in, are written.
  const LineSettingRanges& ranges = kWattletProfile.lineSettings;
  const ProtocolBackend& backend = ProtocolBackendFor(connected.checkKind);
  DeviceConnectionParams updated = connected;
  std::string message;
  if (!ReadSettingItem("1", baudrate_, ranges.baudrate, &updated.baudrate,
                       &message) ||
      !ReadSettingItem("2", address_, backend.addressRange, &updated.address,
                       &message) ||
      !ReadSettingItem("3", param_, ranges.param, &updated.param, &message,
                       DecimalReading)) {
    return CreateRefusedReply(kTag, message);
  }
  bool sameFrame = false;
  const std::string params =
      ParamsOfTheSameFrame(connected.param, updated.param, &sameFrame);
  if (!sameFrame) {
    return CreateRefusedReply(kTag, InvalidItemMessage("3", param_, params));
  }
  const UpdateRequests* requests = FindForBackend(kUpdateRequests, backend);
  if (requests == nullptr) return CreateFailedReply(kTag);
  const std::string addressText =
      backend.addressField(std::to_string(connected.address));

  std::vector<std::string> texts;
  texts.push_back(Poco::format(requests->enter, addressText));
  for (const WrittenSetting& setting : kWrittenSettings) {
    const std::string settingAddress =
        requests->settingAddresses[setting.entry];
    const std::string value = HexUtil::IntToHexText(
        StringUtil::StringToInt(GetSettingValueText(settingAddress)));
    texts.push_back(
        Poco::format(requests->write, addressText, settingAddress, value));
  }
  texts.push_back(Poco::format(requests->apply, addressText));

  FrameList frames;
  for (const std::string& text : texts) {
    if (!QueueFrame(frames, backend.createCommand(text), kTag)) {
      return CreateFailedReply(kTag);
    }
  }

  if (!SendFrames(connected, frames, kTag)) return CreateFailedReply(kTag);
  device_.SetConnectedParams(updated);
  return CreateSuccessReply(kTag);
}

void UpdateSettingRequestCommand::SetTagValue(const std::string& tag,
                                              const std::string& value) {
  SetTagField(this, kTagFields, tag, value, kTag);
}

}  // namespace tool::wattlet
