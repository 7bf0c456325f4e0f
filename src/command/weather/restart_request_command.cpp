/*
 * Brings updated sensor settings into force. It sends a restart frame at the connected settings
 * and waits out the pause. It then probes at the updated settings until a probe is answered, and
 * makes those the connected settings.
 */
#include "command/weather/restart_request_command.h"

#include <Poco/Format.h>

#include <string>

#include "log/logger_log.h"
#include "protocol/frame_list.h"
#include "protocol/hex_util.h"
#include "protocol/protocol_backend.h"

namespace tool::skylet {
namespace {

constexpr char kTag[] = "RestartRequestCommand";
// Diagnostics, Restart Communications Option.
constexpr char kRestartTemplate[] = "%02s0800010000";
constexpr char kProbeTemplate[] = "%02s4605";
constexpr char kNoUpdateMessage[] =
    "no settings updated: update the device first";

// The sensor always speaks Modbus, whatever check kind was stored.
DeviceConnectionParams ModbusParams(DeviceConnectionParams params) {
  params.checkKind = kModbusRtu.checkKind;
  return params;
}

}  // namespace

std::shared_ptr<SendReplyCommand> RestartRequestCommand::Execute() {
  // The connected settings are read before the pause, because the restart must go to the address
  // the sensor still answers at.
  const DeviceConnectionParams connected = device_.GetConnectedParams();
  // Without updated settings the probes after the restart would have no
  // device to look for.
  if (device_.GetUpdatedParams().channel == 0) {
    return CreateRefusedReply(kTag, kNoUpdateMessage);
  }
  const auto restart = kModbusRtu.createCommand(
      Poco::format(kRestartTemplate, HexUtil::IntToHexText(connected.address)));
  {
    FrameList frames;
    if (!QueueFrame(frames, restart, kTag,
                    "Execute Create Data Create Error.") ||
        !SendFrames(ModbusParams(connected), frames, kTag)) {
      return CreateFailedReply(kTag);
    }
  }

  const std::string execute = "Execute";
  LoggerLog::DebugFormat(kTag, "%s restart send sleep start", execute);
  // A stop during the pause ends the request at once, without probing.
  if (!device_.PauseUnlessStopped(kRestartPause)) {
    LoggerLog::Error(kTag, "Execute restart pause ended by stop.");
    return CreateFailedReply(kTag);
  }
  LoggerLog::DebugFormat(kTag, "%s restart send sleep end", execute);

  const DeviceConnectionParams updated =
      ModbusParams(device_.GetUpdatedParams());
  const auto probe = kModbusRtu.createCommand(
      Poco::format(kProbeTemplate, HexUtil::IntToHexText(updated.address)));
  FrameList frames;
  if (!QueueFrame(frames, probe, kTag)) return CreateFailedReply(kTag);
  // QueueFrame already added one probe, so the loop starts at 1, giving kProbeCount identical
  // frames in all.
  for (int i = 1; i < kProbeCount; ++i) frames.Add(*probe);
  if (!device_.DeviceSettingConnectionUntilSuccess(
          updated, frames.GetDataList(), frames.GetSizeList())) {
    LoggerLog::Error(kTag, "Execute Check Restart Error.");
    return CreateFailedReply(kTag);
  }
  // The updated settings now carry the Modbus check kind and stay stored, so a later restart finds
  // them again and restarts at them.
  device_.SetConnectedParams(updated);
  device_.SetUpdatedParams(updated);
  return CreateSuccessReply(kTag);
}

}  // namespace tool::skylet
