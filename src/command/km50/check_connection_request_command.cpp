/*
 * Handles the KM50 connection check. Execute reads the request items and builds one probe frame in
 * the protocol chosen by the protocol item. It sends the probe at the given channel, baud code,
 * address and serial parameters and, on success, stores them as the device's connected parameters.
 * CreateProbe is shared with the scan command, which builds the same probes for each address it
 * tries. kTagFields maps request tags to the string members that SetTagValue fills.
 */
#include "command/km50/check_connection_request_command.h"

#include <Poco/Format.h>

#include "log/logger_log.h"
#include "protocol/frame_list.h"
#include "protocol/protocol_backend.h"
#include "protocol/string_util.h"

namespace tool::wattlet {
namespace {

constexpr char kTag[] = "CheckConnectionRequestCommand";

// The probe in each protocol the KM50 speaks.
struct Probe {
  const ProtocolBackend* backend;
  const char* requestTemplate;
};
// Each template's %02s takes the backend's address field. When FindForBackend finds no entry for a
// backend, CreateProbe returns null.
constexpr Probe kProbes[] = {
    // Echoback test of the text "1234".
    {&kCompowayF, "%02s00008011234"},
    // Diagnostics, Return Query Data with the test word 0x1234.
    {&kModbusRtu, "%02s0800001234"},
};

}  // namespace

const TagField<CheckConnectionRequestCommand>
    CheckConnectionRequestCommand::kTagFields[5] = {
        {"1", " ch:", &CheckConnectionRequestCommand::ch_},
        {"2", " protocol_:", &CheckConnectionRequestCommand::protocol_},
        {"3", " baudrate_:", &CheckConnectionRequestCommand::baudrate_},
        {"4", " address_:", &CheckConnectionRequestCommand::address_},
        {"5", " param_:", &CheckConnectionRequestCommand::param_},
};

std::shared_ptr<ByteDataHolder> CheckConnectionRequestCommand::CreateProbe(
    const ProtocolBackend& backend, const std::string& addressText) {
  const Probe* probe = FindForBackend(kProbes, backend);
  if (probe == nullptr) return nullptr;
  return backend.createCommand(
      Poco::format(probe->requestTemplate, backend.addressField(addressText)));
}

std::shared_ptr<SendReplyCommand> CheckConnectionRequestCommand::Execute() {
  if (!ReadRequestItems(kTag)) return CreateFailedReply(kTag);
  // The texts are converted only after ReadRequestItems succeeded; the protocol item picks the
  // backend through ProtocolBackendFor.
  const int channel = StringUtil::StringToInt(ch_);
  const int address = StringUtil::StringToInt(address_);
  const int baudrate = StringUtil::StringToInt(baudrate_);
  const int param = StringUtil::StringToInt(param_);
  const int checkKind = StringUtil::StringToInt(protocol_);

  // The CompoWay/F node field carries the address text as it came.
  FrameList frames;
  if (!QueueFrame(frames, CreateProbe(ProtocolBackendFor(checkKind), address_),
                  kTag)) {
    return CreateFailedReply(kTag);
  }

  const DeviceConnectionParams params = {checkKind, channel, baudrate, address,
                                         param};
  // The connected parameters change only after SendFrames succeeds. A probe that fails leaves the
  // earlier settings in place for a later update.
  if (!SendFrames(params, frames, kTag)) return CreateFailedReply(kTag);
  device_.SetConnectedParams(params);
  LoggerLog::DebugFormat(kTag, "### %d, %d, %d, %d,", channel, address,
                         baudrate, param);
  return CreateSuccessReply(kTag);
}

void CheckConnectionRequestCommand::SetTagValue(const std::string& tag,
                                                const std::string& value) {
  // Each tag is matched against kTagFields, which holds the five tags "1" to "5".
  SetTagField(this, kTagFields, tag, value, kTag);
}

}  // namespace tool::wattlet
