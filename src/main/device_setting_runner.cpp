/*
 * Carries out device-setting exchanges on an RS-485 channel. The channel's controller is looked up
 * and its setting mutex held for the operation. The line is opened with codes from the product's
 * port tables, each frame goes as an access request through the communication service's socket,
 * and each reply is judged by the protocol backend for the check kind. SendFrames runs a frame
 * list to the first failure or the first success. ProbeUntilAnswered sends probes to several
 * addresses and can hand the channel to a waiting operation between probes.
 */
#include "main/device_setting_runner.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <string>
#include <utility>

#include "log/logger_log.h"
#include "protocol/protocol_backend.h"
#include "protocol/send_device_setting_command_result.h"
#include "rs485/channel_controller_set.h"
#include "rs485/rs485_access_request.h"
#include "rs485/rs485_channel_controller.h"
#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_send_command_request.h"

namespace tool {
namespace {

// The operations are ToolManager's, and their log lines say so.
constexpr char kTag[] = "ToolManager";
// Also the prefix of the send-failure log lines.
constexpr char kSendCommand[] = "SendCommandDeviceSettingConnection";

// Written for every send attempt, even when the channel has no controller.
void LogSendCommand(int channel, int address, int baudCode) {
  LoggerLog::DebugFormat(kTag, "%s ch:%d, add:%d, baud:%d",
                         std::string(kSendCommand), channel, address, baudCode);
}

}  // namespace

DeviceSettingRunner::DeviceSettingRunner(
    const ChannelControllerSet& controllers, const PortComTables& tables,
    int modbusCompareLength, std::string socketPath)
    : controllers_(controllers),
      tables_(tables),
      modbusCompareLength_(modbusCompareLength),
      socketPath_(std::move(socketPath)) {}

bool DeviceSettingRunner::SendFrames(
    Until until, const DeviceConnectionParams& params,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist) {
  const bool untilSuccess = until == Until::kFirstSuccess;
  const char* name = untilSuccess ? "DeviceSettingConnectionUntilSuccess"
                                  : "DeviceSettingConnection";
  const int channel = params.channel;
  const int address = params.address;
  const std::string operation = name;
  LoggerLog::DebugFormat(kTag, "%s call ch:%d, address:%d", operation, channel,
                         address);
  // Both list checks come before the controller is taken, so a malformed call neither waits for
  // the channel nor touches the line.
  if (datalist.empty() || sizelist.empty()) {
    LoggerLog::Error(
        kTag,
        Poco::format("%s datalist sizelist empty datalist:%d, sizelist:%d",
                     operation, static_cast<int>(datalist.size()),
                     static_cast<int>(sizelist.size())));
    return false;
  }
  if (datalist.size() != sizelist.size()) {
    LoggerLog::Error(
        kTag, Poco::format("%s datalist sizelist not equal data:%d, size:%d",
                           operation, static_cast<int>(datalist.size()),
                           static_cast<int>(sizelist.size())));
    return false;
  }
  // Holding the controller keeps it alive should Stop release the list now.
  const std::shared_ptr<RS485ChannelController> controller =
      controllers_.Get(channel);
  // No controller on that channel: false, with nothing logged here.
  if (!controller) return false;
  // Held until return, across Open, every send and StopLogging, so two operations on one channel
  // never interleave their frames.
  std::lock_guard<FairMutex> lock(controller->GetSettingMutex());

  int baudCode = 0;
  if (!Open(*controller, params, operation, &baudCode)) return false;
  bool result = false;
  // Example with three frames where the second gets no reply: kFirstFailure stops there with
  // false, while kFirstSuccess goes on to the third and returns true only if that one is accepted.
  for (std::size_t i = 0; i < datalist.size(); ++i) {
    const std::shared_ptr<ByteDataHolder> reply = SendCommand(
        *controller, channel, address, baudCode, datalist[i], sizelist[i]);
    if (!reply) {
      result = false;
      LoggerLog::Error(kTag, "### received data null");
      if (untilSuccess) continue;
      break;
    }
    if (Judge(params, datalist[i], sizelist[i], reply)) {
      LoggerLog::Debug(kTag, "### send data response OK");
      result = true;
      if (untilSuccess) break;
    } else {
      result = false;
      LoggerLog::Error(kTag, "### send data response error");
      if (!untilSuccess) break;
    }
  }
  // Reached on every path after a successful Open, so the line is released even when a frame
  // failed.
  controller->StopLogging();
  return result;
}

int DeviceSettingRunner::ProbeUntilAnswered(
    const DeviceConnectionParams& params, int lineTimeoutMs,
    const std::vector<int>& addresses,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist, const std::function<bool()>& keepGoing,
    int* sent) {
  const std::string operation = "ProbeUntilAnswered";
  const int channel = params.channel;
  *sent = 0;
  LoggerLog::DebugFormat(kTag, "%s call ch:%d, probes:%d, timeout:%d",
                         operation, channel, static_cast<int>(datalist.size()),
                         lineTimeoutMs);
  // All three lists must have the same, non-zero length; -1 also means that no probe was accepted.
  if (datalist.empty() || datalist.size() != sizelist.size() ||
      datalist.size() != addresses.size()) {
    LoggerLog::Error(
        kTag,
        Poco::format("%s probe lists empty or not equal data:%d, size:%d, "
                     "address:%d",
                     operation, static_cast<int>(datalist.size()),
                     static_cast<int>(sizelist.size()),
                     static_cast<int>(addresses.size())));
    return -1;
  }
  const std::shared_ptr<RS485ChannelController> controller =
      controllers_.Get(channel);
  if (!controller) return -1;
  FairMutex& settingMutex = controller->GetSettingMutex();
  // unique_lock rather than lock_guard so the loop can release and retake the mutex during a
  // hand-over.
  std::unique_lock<FairMutex> lock(settingMutex);
  int baudCode = 0;
  if (!Open(*controller, params, operation, &baudCode, lineTimeoutMs)) {
    return -1;
  }
  int answered = -1;
  for (std::size_t i = 0; i < datalist.size(); ++i) {
    // keepGoing is optional; an empty function never stops the probing.
    if (keepGoing && !keepGoing()) break;
    // A check or update waiting for the channel has it for its own
    // connection now; the probing then goes on with a new connection, whose
    // port-setting record sets the line again.
    if (i > 0 && settingMutex.HasWaiters()) {
      LoggerLog::DebugFormat(kTag, "%s hand over ch:%d", operation, channel);
      controller->StopLogging();
      // Released and retaken at once; the relock waits until the waiting operation has let the
      // channel go.
      lock.unlock();
      lock.lock();
      // The other operation may have taken long: the budget or a stop may
      // have ended the probing meanwhile.
      if ((keepGoing && !keepGoing()) ||
          !Open(*controller, params, operation, &baudCode, lineTimeoutMs)) {
        return -1;
      }
    }
    // Counted before sending, so it includes a probe that the service then failed to answer.
    ++*sent;
    bool serviceAnswered = false;
    const std::shared_ptr<ByteDataHolder> reply =
        SendCommand(*controller, channel, addresses[i], baudCode, datalist[i],
                    sizelist[i], &serviceAnswered);
    // A silent service ends the whole probe, since later probes would get no answer either; a
    // missing or rejected device reply only moves on to the next address.
    if (!serviceAnswered) {
      LoggerLog::Error(kTag,
                       operation + " communication service not answering");
      break;
    }
    if (!reply) {
      LoggerLog::Debug(kTag, "### received data null");
    } else if (Judge(params, datalist[i], sizelist[i], reply)) {
      LoggerLog::Debug(kTag, "### send data response OK");
      // The index of the accepted probe in the lists, e.g. 2 when the third address answered.
      answered = static_cast<int>(i);
      break;
    } else {
      LoggerLog::Debug(kTag, "### send data response error");
    }
  }
  controller->StopLogging();
  return answered;
}

bool DeviceSettingRunner::Open(RS485ChannelController& controller,
                               const DeviceConnectionParams& params,
                               const std::string& operation, int* baudCode,
                               int lineTimeoutMs) {
  const PortComParams codes =
      GetPortComParams(static_cast<unsigned>(params.param));
  *baudCode = BaudCode(params.baudrate);
  try {
    // Only Poco exceptions from StartLogging are turned into false.
    controller.StartLogging(params.channel, *baudCode, params.address,
                            codes.dataBit, codes.stopBit, codes.parity,
                            lineTimeoutMs);
  } catch (const Poco::Exception& e) {
    LoggerLog::Error(
        kTag, operation + " connection failed. [" + e.displayText() + "]");
    return false;
  }
  return true;
}

bool DeviceSettingRunner::Judge(
    const DeviceConnectionParams& params, const std::uint8_t* data, int length,
    const std::shared_ptr<ByteDataHolder>& reply) const {
  // A fresh result object per frame, built from the sent bytes, the backend for the check kind and
  // modbusCompareLength_, decides whether the reply matches.
  return SendDeviceSettingCommandResult(ProtocolBackendFor(params.checkKind),
                                        data, length, modbusCompareLength_)
      .CheckReceivedData(reply);
}

std::shared_ptr<ByteDataHolder>
DeviceSettingRunner::SendCommandDeviceSettingConnection(
    int channel, int address, int baudCode, const std::uint8_t* data,
    int length) {
  const std::shared_ptr<RS485ChannelController> controller =
      controllers_.Get(channel);
  if (!controller) {
    LogSendCommand(channel, address, baudCode);
    return nullptr;
  }
  // No Open and no setting mutex here: it sends on whatever connection the calling operation
  // already holds open.
  return SendCommand(*controller, channel, address, baudCode, data, length);
}

std::shared_ptr<ByteDataHolder> DeviceSettingRunner::SendCommand(
    RS485ChannelController& controller, int channel, int address, int baudCode,
    const std::uint8_t* data, int length, bool* serviceAnswered) {
  // Cleared first so that every early return reports the service as not answering.
  if (serviceAnswered != nullptr) *serviceAnswered = false;
  LogSendCommand(channel, address, baudCode);
  const std::shared_ptr<DeviceComProcessAccessData> access =
      controller.GetAccessData();
  if (!access || data == nullptr || length < 0) {
    LoggerLog::Error(kTag, kSendCommand + std::string(" Send data set failed"));
    return nullptr;
  }
  LoggerLog::Info(
      kTag, "Send Data [" + ByteDataHolder::ToHexString(data, length) + "]");
  // A refused frame is not sent at all, and the caller gets an empty reply.
  if (!access->SetSendData(address, data, length)) {
    LoggerLog::Error(kTag, kSendCommand + std::string(" Send data set failed"));
    return nullptr;
  }
  std::uint8_t* record = access->GetBuffer();
  // Channel number and baud code go into fixed offsets of the same record buffer that is sent,
  // after SetSendData has filled it.
  record::StoreUint32(record + record::kChannelNoOffset, channel);
  record[record::kBaudCodeOffset] = static_cast<std::uint8_t>(baudCode);

  RS485SendCommandRequest request(socketPath_);
  std::future<std::shared_ptr<ByteDataHolder>> reply = request.GetFuture();
  RS485AccessRequest* accessRequest = request.CreateAccessRequest();
  accessRequest->SetAccessData(access->GetBuffer(), access->GetSize(), access);
  // The controller takes the request from here; get() below blocks until the exchange completes.
  controller.PushAccessRequest(accessRequest);
  // Completed in every case, with an empty reply when the exchange failed.
  std::shared_ptr<ByteDataHolder> replyBytes = reply.get();
  // Lets the probe tell a silent service apart from a device that did not reply.
  if (serviceAnswered != nullptr) *serviceAnswered = request.ServiceAnswered();
  return replyBytes;
}

PortComParams DeviceSettingRunner::GetPortComParams(unsigned param) const {
  const PortComParams codes = tables_.serialParams.Lookup(param);
  LoggerLog::DebugFormat(kTag, "%s in:%d, data_bit:%d, stop_bit:%d, parity:%d",
                         std::string("GetPortComParams"),
                         static_cast<int>(param), codes.dataBit, codes.stopBit,
                         codes.parity);
  return codes;
}

int DeviceSettingRunner::GetPortComBaudrate(unsigned baudrate) const {
  const BaudrateTable& table = tables_.baudrates;
  int code = static_cast<int>(baudrate);
  // Example with a table of size 4: setting 2 gives codes[2], setting 7 gives table.other; without
  // a table the setting itself is the code.
  if (table.codes != nullptr) {
    code = baudrate < table.size ? table.codes[baudrate] : table.other;
  }
  LoggerLog::DebugFormat(kTag, "%s baudrate:%d->%d",
                         std::string("GetPortComBaudrate"),
                         static_cast<int>(baudrate), code);
  return code;
}

int DeviceSettingRunner::BaudCode(int baudrate) const {
  // Without a table the baud rate passes through unchanged and no lookup line is logged.
  if (tables_.baudrates.codes == nullptr) return baudrate;
  return GetPortComBaudrate(static_cast<unsigned>(baudrate));
}

}  // namespace tool
