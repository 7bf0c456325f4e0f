/*
 * Renders the document once at construction and keeps the text for each later GetReplyXml call.
 */
#include "server/reply/send_reply_command.h"

#include <utility>

namespace tool {

// This relies on document_ being declared before replyXml_, so document_ is already set when
// ToXmlString runs.
SendReplyCommand::SendReplyCommand(std::unique_ptr<PVXMLDocument> document)
    : document_(std::move(document)), replyXml_(document_->ToXmlString()) {}

std::string SendReplyCommand::GetReplyXml() const { return replyXml_; }

}  // namespace tool
