/*
 * Builds the root element of every reply and assembles the whole reply. CreateResponseDocument
 * puts the status first, then the detail and the response data, and hands the tree to a
 * PVXMLDocument that renders it.
 */
#include "server/reply/command_response_element.h"

#include <utility>

#include "server/reply/command_status_element.h"

namespace tool {

CommandResponseElement::CommandResponseElement(std::string requestId)
    : requestId_(std::move(requestId)) {}

std::unique_ptr<PVXMLDocument> CommandResponseElement::CreateResponseDocument(
    bool success, const std::string& requestId,
    std::shared_ptr<CommandDetailElement> detail,
    std::shared_ptr<PVXMLElement> responseData) {
  auto root = std::make_unique<CommandResponseElement>(requestId);
  // The order of the AddChild calls is the order of the written elements, so the status always
  // comes before the detail and the data.
  root->AddChild(std::make_shared<CommandStatusElement>(success));
  root->AddChild(std::move(detail));
  root->AddChild(std::move(responseData));
  return std::make_unique<PVXMLDocument>(std::move(root));
}

std::string CommandResponseElement::GetTagName() const {
  return "commandResponse";
}

void CommandResponseElement::SetAttributes(Poco::XML::Element* element) const {
  element->setAttribute("id", requestId_);
}

}  // namespace tool
