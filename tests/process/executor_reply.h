#ifndef TOOL_TESTS_PROCESS_EXECUTOR_REPLY_H_
#define TOOL_TESTS_PROCESS_EXECUTOR_REPLY_H_

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>

#include <string>

#include "command/weather/skylet_profile.h"
#include "rs485/no_device.h"
#include "server/request/receive_request_command_executor.h"

namespace tool {
namespace testing {

// What the running service must answer, computed in the test: the reply
// text that Skylet's executor gives for `body`. Only for bodies that never
// reach a device command. Inline, since only the test programs that link
// the service's libraries use it.
inline std::string ExecutorReply(const std::string& body) {
  NoDevice noDevice;
  return ReceiveRequestCommandExecutor(skylet::kSkyletProfile.commands,
                                       noDevice)
      .ExecuteRequest(body);
}

// The reply's "status", "detail/message" or "@id", "" when absent; throws
// when the reply is not well-formed.
inline std::string ReplyText(const std::string& reply,
                             const std::string& path) {
  Poco::XML::DOMParser parser;
  Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply);
  if (path == "@id") return document->documentElement()->getAttribute("id");
  const Poco::XML::Node* node =
      document->getNodeByPath("/commandResponse/" + path);
  return node == nullptr ? "" : node->innerText();
}

}  // namespace testing
}  // namespace tool

#endif  // TOOL_TESTS_PROCESS_EXECUTOR_REPLY_H_
