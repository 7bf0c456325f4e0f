/*
 * Builds the FAILURE reply for a request that cannot run. The command has no name and no
 * requestData, and its device is a NoDevice that Execute never touches. ReplyText builds a code
 * "400" detail from a message and returns the reply's XML in one call.
 */
#include "server/request/failed_request_command.h"

#include <utility>

#include "rs485/no_device.h"
#include "server/reply/command_response_element.h"

namespace tool {
namespace {

// A failed request never reaches a device.
DeviceSettingInterface& NoDeviceInstance() {
  // The base keeps a reference to its device, so a function-local static is used: it is built once
  // on first use and outlives every command.
  static NoDevice none;
  return none;
}

}  // namespace

FailedRequestCommand::FailedRequestCommand(
    std::string requestId, std::shared_ptr<CommandDetailElement> detail)
    : ReceiveRequestCommand(std::move(requestId), "", nullptr,
                            NoDeviceInstance()),
      detail_(std::move(detail)) {}

std::shared_ptr<SendReplyCommand> FailedRequestCommand::Execute() {
  return std::make_shared<SendReplyCommand>(
      CommandResponseElement::CreateResponseDocument(false, requestId_, detail_,
                                                     nullptr));
}

std::string FailedRequestCommand::ReplyText(const std::string& requestId,
                                            const std::string& message) {
  return FailedRequestCommand(
             requestId, std::make_shared<CommandDetailElement>("400", message))
      .Execute()
      ->GetReplyXml();
}

}  // namespace tool
