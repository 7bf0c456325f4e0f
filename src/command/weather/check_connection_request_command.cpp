/*
 * Handles the sensor connection check. It reads the request's four items and sends one Modbus
 * probe to the requested slave over the requested channel, baud rate and serial parameters. When
 * the sensor answers, those four values are stored as the connected settings. The probe builder is
 * static, so the scan command sends exactly this frame.
 */
#include "command/weather/check_connection_request_command.h"

#include <Poco/Format.h>

#include "log/logger_log.h"
#include "protocol/frame_list.h"
#include "protocol/hex_util.h"
#include "protocol/protocol_backend.h"
#include "protocol/string_util.h"

namespace tool::skylet {
namespace {

constexpr char kTag[] = "CheckConnectionRequestCommand";
// The slave address, as hex text, fills the first field ahead of the fixed bytes.
constexpr char kProbeTemplate[] = "%02s4605";

}  // namespace

std::shared_ptr<SendReplyCommand> CheckConnectionRequestCommand::Execute() {
  if (!ReadRequestItems(kTag)) return CreateFailedReply(kTag);
  const int channel = StringUtil::StringToInt(ch_);
  const int address = StringUtil::StringToInt(address_);
  const int baudrate = StringUtil::StringToInt(baudrate_);
  const int param = StringUtil::StringToInt(param_);

  FrameList frames;
  if (!QueueFrame(frames, CreateProbe(address), kTag)) {
    return CreateFailedReply(kTag);
  }

  // Modbus is fixed here; the request has no item that chooses a protocol.
  const DeviceConnectionParams params = {kModbusRtu.checkKind, channel,
                                         baudrate, address, param};
  if (!SendFrames(params, frames, kTag)) return CreateFailedReply(kTag);
  // The settings are stored only after the probe was answered, so a failed check leaves the
  // previous connected settings in place.
  device_.SetConnectedParams(params);
  LoggerLog::DebugFormat(kTag, "### %d, %d, %d, %d,", channel, address,
                         baudrate, param);
  return CreateSuccessReply(kTag);
}

std::shared_ptr<ByteDataHolder> CheckConnectionRequestCommand::CreateProbe(
    int address) {
  return kModbusRtu.createCommand(
      Poco::format(kProbeTemplate, HexUtil::IntToHexText(address)));
}

// Here tag "2" is the baud rate and "3" the address, unlike the update command, where "2" is the
// address.
const TagField<CheckConnectionRequestCommand>
    CheckConnectionRequestCommand::kTagFields[4] = {
        {"1", " ch:", &CheckConnectionRequestCommand::ch_},
        {"2", " baudrate_:", &CheckConnectionRequestCommand::baudrate_},
        {"3", " address_:", &CheckConnectionRequestCommand::address_},
        {"4", " param_:", &CheckConnectionRequestCommand::param_},
};

void CheckConnectionRequestCommand::SetTagValue(const std::string& tag,
                                                const std::string& value) {
  SetTagField(this, kTagFields, tag, value, kTag);
}

}  // namespace tool::skylet
