/*
 * Implements the steps that device commands share. ReadRequestItems passes each requestData child
 * to the subclass's SetTagValue, and ReadSettingItem checks a setting's text. QueueFrame collects
 * the frames a protocol built, and SendFrames sends them over one device-setting connection. The
 * Create...Reply methods wrap the outcome into a SUCCESS, FAILURE or refused FAILURE document for
 * the request's id. The message helpers give every refusal the same wording.
 */
#include "server/request/receive_request_command.h"

#include <utility>

#include "log/logger_log.h"
#include "protocol/string_util.h"
#include "server/reply/command_detail_element.h"
#include "server/reply/command_response_element.h"
#include "server/reply/xml_node.h"

namespace tool {
namespace {

// The detail code of every refused reply; FailedRequestCommand::ReplyText uses the same "400".
constexpr char kRefusedCode[] = "400";

}  // namespace

const char ReceiveRequestCommand::kNoDeviceMessage[] =
    "no device connected: check the device first";

ReceiveRequestCommand::ReceiveRequestCommand(std::string requestId,
                                             std::string commandName,
                                             Poco::XML::Node* requestData,
                                             DeviceSettingInterface& device)
    : requestId_(std::move(requestId)),
      commandName_(std::move(commandName)),
      requestData_(requestData),
      device_(device) {}

std::shared_ptr<SendReplyCommand> ReceiveRequestCommand::Execute() {
  // The executor turns this empty reply into a FAILURE that names the command as having given no
  // reply.
  return nullptr;
}

void ReceiveRequestCommand::SetTagValue(const std::string&,
                                        const std::string&) {}

bool ReceiveRequestCommand::ReadRequestItems(const char* tag) {
  if (requestData_ == nullptr) {
    LoggerLog::Error(tag, "Execute requestData not found.");
    return false;
  }
  const XmlNode tree(nullptr, requestData_);
  // Each direct child is one item, unknown tags included. A repeated tag reaches SetTagValue once
  // per occurrence in document order, so the subclass decides which one wins.
  for (const auto& child : tree.children_) {
    SetTagValue(child->GetAttribute("x"), child->text_);
  }
  return true;
}

bool ReceiveRequestCommand::QueueFrame(
    FrameList& frames, const std::shared_ptr<ByteDataHolder>& commandBytes,
    const char* tag, const char* error) {
  // Nothing is queued when the frame could not be built, so the caller can stop before anything is
  // sent.
  if (!commandBytes) {
    LoggerLog::Error(tag, error);
    return false;
  }
  frames.Queue(tag, *commandBytes);
  return true;
}

bool ReceiveRequestCommand::SendFrames(const DeviceConnectionParams& params,
                                       const FrameList& frames,
                                       const char* tag) {
  // FrameList hands over its frames as matching data and size lists, and the device sends them
  // over one connection.
  if (!device_.DeviceSettingConnection(params, frames.GetDataList(),
                                       frames.GetSizeList())) {
    LoggerLog::Error(tag, "ExecuteSendDeviceCommand.");
    return false;
  }
  return true;
}

std::shared_ptr<SendReplyCommand> ReceiveRequestCommand::CreateSuccessReply(
    const char* tag) const {
  auto reply = std::make_shared<SendReplyCommand>(
      CommandResponseElement::CreateResponseDocument(true, requestId_, nullptr,
                                                     nullptr));
  LoggerLog::Debug(tag, "### Create success reply");
  return reply;
}

std::shared_ptr<SendReplyCommand> ReceiveRequestCommand::CreateFailedReply(
    const char* tag) const {
  LoggerLog::Debug(tag, "### Create failed reply");
  return std::make_shared<SendReplyCommand>(
      CommandResponseElement::CreateResponseDocument(false, requestId_, nullptr,
                                                     nullptr));
}

std::shared_ptr<SendReplyCommand> ReceiveRequestCommand::CreateRefusedReply(
    const char* tag, const std::string& message) const {
  // The message goes to Error, and the Debug line matches CreateFailedReply's, so both failures
  // read alike in the log.
  LoggerLog::Error(tag, "Execute " + message);
  LoggerLog::Debug(tag, "### Create failed reply");
  return std::make_shared<SendReplyCommand>(
      CommandResponseElement::CreateResponseDocument(
          false, requestId_,
          std::make_shared<CommandDetailElement>(kRefusedCode, message),
          nullptr));
}

std::string ReceiveRequestCommand::MissingItemMessage(const std::string& tag) {
  return "requestData item " + tag + " is missing";
}

std::string ReceiveRequestCommand::InvalidItemMessage(const std::string& tag,
                                                      const std::string& value,
                                                      SettingRange allowed) {
  // For example, tag "baudrate", value "abc" and allowed {1, 5} give: requestData item baudrate is
  // not valid: "abc" (allowed: 1-5).
  return InvalidItemMessage(
      tag, value,
      std::to_string(allowed.min) + "-" + std::to_string(allowed.max));
}

std::string ReceiveRequestCommand::InvalidItemMessage(
    const std::string& tag, const std::string& value,
    const std::string& allowed) {
  return "requestData item " + tag + " is not valid: \"" + value +
         "\" (allowed: " + allowed + ")";
}

bool ReceiveRequestCommand::ReadSettingItem(const std::string& tag,
                                            const std::string& value,
                                            SettingRange allowed, int* number,
                                            std::string* message,
                                            FrameReading frameReading) {
  // An empty text counts as missing rather than invalid, so a blank item and an absent one get the
  // same message.
  if (value.empty()) {
    *message = MissingItemMessage(tag);
    return false;
  }
  int framed = 0;
  // Checks run in order and stop at the first that fails: parse, range, then frameReading. With a
  // frameReading, the frame must read the text as the very same number, or the device would get a
  // setting other than the one stored.
  if (!StringUtil::ParseWholeNumber(value, 0, number) ||
      !allowed.Contains(*number) ||
      (frameReading != nullptr &&
       (!frameReading(value, &framed) || framed != *number))) {
    *message = InvalidItemMessage(tag, value, allowed);
    return false;
  }
  return true;
}

}  // namespace tool
