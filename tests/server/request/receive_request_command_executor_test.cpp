#include "server/request/receive_request_command_executor.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <gtest/gtest.h>

#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "command/weather/skylet_profile.h"
#include "rs485/no_device.h"
#include "server/reply/command_response_element.h"
#include "server/reply/xml_node.h"

namespace tool {
namespace {

struct Reply {
  std::string id;
  std::string status;
  std::string code;     // "-" when the reply has no detail
  std::string message;  // "-" when the detail has no message
};

std::string TextAt(const Poco::XML::Document& document,
                   const std::string& path) {
  const Poco::XML::Node* node = document.getNodeByPath(path);
  return node == nullptr ? "-" : node->innerText();
}

Reply Parse(const std::string& text) {
  Poco::XML::DOMParser parser;
  Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
  return {document->documentElement()->getAttribute("id"),
          TextAt(*document, "/commandResponse/status"),
          TextAt(*document, "/commandResponse/detail/code"),
          TextAt(*document, "/commandResponse/detail/message")};
}

// Answers SUCCESS with the value of its requestData item, so a test sees
// which command ran and what it was given.
class EchoCommand : public ReceiveRequestCommand {
 public:
  using ReceiveRequestCommand::ReceiveRequestCommand;
  std::shared_ptr<SendReplyCommand> Execute() override {
    const XmlNode data(nullptr, requestData_);
    const std::string value =
        data.children_.empty() ? "no data" : data.children_[0]->text_;
    return std::make_shared<SendReplyCommand>(
        CommandResponseElement::CreateResponseDocument(
            true, requestId_ + ":" + commandName_ + ":" + value, nullptr,
            nullptr));
  }
};

class ThrowingCommand : public ReceiveRequestCommand {
 public:
  using ReceiveRequestCommand::ReceiveRequestCommand;
  std::shared_ptr<SendReplyCommand> Execute() override {
    if (commandName_ == "ThrowPoco") throw Poco::IOException("line <down>");
    throw std::bad_alloc();
  }
};

constexpr CommandEntry kEntries[] = {
    {"Echo", MakeCommand<EchoCommand>},
    {"Echo", MakeCommand<ThrowingCommand>},  // shadowed by the first
    {"ThrowPoco", MakeCommand<ThrowingCommand>},
    {"ThrowStd", MakeCommand<ThrowingCommand>},
    {"Silent", MakeCommand<ReceiveRequestCommand>},
};
constexpr CommandTable kTable = {kEntries, std::size(kEntries)};

Reply Execute(const std::string& body) {
  NoDevice noDevice;
  return Parse(
      ReceiveRequestCommandExecutor(kTable, noDevice).ExecuteRequest(body));
}

std::string Request(const std::string& command,
                    const std::string& idAttribute = " id=\"5\"") {
  return "<commandRequest" + idAttribute + "><command>" + command +
         "</command><requestData><item x=\"a\">7</item></requestData>"
         "</commandRequest>";
}

void ExpectReply(const Reply& reply, const Reply& expected) {
  EXPECT_EQ(reply.id, expected.id);
  EXPECT_EQ(reply.status, expected.status);
  EXPECT_EQ(reply.code, expected.code);
  EXPECT_EQ(reply.message, expected.message);
}

TEST(ExecutorTest, KnownNameRunsItsCommandWithIdAndRequestData) {
  ExpectReply(Execute(Request("Echo")), {"5:Echo:7", "SUCCESS", "-", "-"});
  ExpectReply(Execute("<commandRequest id=\"5\"><command>Echo</command>"
                      "</commandRequest>"),
              {"5:Echo:no data", "SUCCESS", "-", "-"});
}

TEST(ExecutorTest, UnknownNamesAreNotFoundWithTheRequestsId) {
  for (const char* name : {"Other", "echo", " Echo", "Echo\n", ""}) {
    ExpectReply(Execute(Request(name)),
                {"5", "FAILURE", "400", "command not found."});
  }
}

TEST(ExecutorTest, CommandNameIsAllTextOfItsElement) {
  ExpectReply(Execute(Request("Ec<!-- split -->ho")),
              {"5:Echo:7", "SUCCESS", "-", "-"});
}

TEST(ExecutorTest, FirstCommandElementDecides) {
  ExpectReply(Execute("<commandRequest id=\"5\"><command>Other</command>"
                      "<command>Echo</command></commandRequest>"),
              {"5", "FAILURE", "400", "command not found."});
}

TEST(ExecutorTest, EmptyOrMissingIdGivesEmptyId) {
  ExpectReply(Execute(Request("Other", " id=\"\"")),
              {"", "FAILURE", "400", "command not found."});
  ExpectReply(Execute(Request("Other", "")),
              {"", "FAILURE", "400", "command not found."});
}

TEST(ExecutorTest, MissingCommandElementGivesCodeOnly) {
  ExpectReply(Execute("<commandRequest id=\"5\"/>"),
              {"0", "FAILURE", "400", "-"});
  ExpectReply(Execute("<otherRequest id=\"5\"><command>Echo</command>"
                      "</otherRequest>"),
              {"0", "FAILURE", "400", "-"});
}

TEST(ExecutorTest, BodyThatIsNotXmlGivesTheParserText) {
  for (const char* body : {"", "not xml", "<commandRequest id=\"5\">"}) {
    const Reply reply = Execute(body);
    EXPECT_EQ(reply.id, "0") << body;
    EXPECT_EQ(reply.status, "FAILURE");
    EXPECT_EQ(reply.code, "400");
    EXPECT_EQ(reply.message.rfind("SAXParseException: ", 0), 0u)
        << reply.message;
  }
}

TEST(ExecutorTest, ExceptionsInsideACommandBecomeFailureWithIdZero) {
  ExpectReply(Execute(Request("ThrowPoco")),
              {"0", "FAILURE", "400", "I/O error: line <down>"});
  ExpectReply(Execute(Request("ThrowStd")),
              {"0", "FAILURE", "400", std::bad_alloc().what()});
}

TEST(ExecutorTest, CommandWithoutReplyStillGetsAFailureReply) {
  const Reply reply = Execute(Request("Silent"));
  EXPECT_EQ(reply.id, "0");
  EXPECT_EQ(reply.status, "FAILURE");
}

// An Echo request whose requestData item holds "7" and then `levels`
// elements, each inside the one before: the item's innermost element is at
// depth 3 + `levels`. Unclosed from the item on when `closed` is false.
std::string NestedEchoRequest(int levels, bool closed = true) {
  std::string body =
      "<commandRequest id=\"5\"><command>Echo</command><requestData><item>7";
  for (int i = 0; i < levels; ++i) body += "<a>";
  if (!closed) return body;
  for (int i = 0; i < levels; ++i) body += "</a>";
  return body + "</item></requestData></commandRequest>";
}

// An Echo request whose item is a reference to the last of a chain of
// entities `last` + 1 deep, the innermost being "7".
std::string EntityEchoRequest(int last) {
  std::string body = "<!DOCTYPE commandRequest [<!ENTITY e0 \"7\">";
  for (int i = 1; i <= last; ++i) {
    body += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) +
            ";\">";
  }
  return body + "]><commandRequest id=\"5\"><command>Echo</command>" +
         "<requestData><item>&e" + std::to_string(last) +
         ";</item></requestData></commandRequest>";
}

const Reply kTooDeep = {"0", "FAILURE", "400",
                        "document nested deeper than 64 elements."};

// A parse error met before the limit keeps the parser's own reply.
TEST(ExecutorDepthTest, ParseErrorBeforeTheLimitKeepsTheParsersReply) {
  const Reply reply =
      Execute("<commandRequest id=\"5\"></command>" + NestedEchoRequest(100));
  EXPECT_EQ(reply.id, "0");
  EXPECT_EQ(reply.message.rfind("SAXParseException: ", 0), 0u) << reply.message;
}

// A thread stack a fraction of the HTTP threads'; the sanitizers' runtimes
// give every thread at least this much below their thread-local storage.
constexpr int kSmallStackBytes = 128 * 1024;

// Runs bodies through an executor of kTable, on the thread it is run on.
class ExecuteAll : public Poco::Runnable {
 public:
  explicit ExecuteAll(std::vector<std::string> bodies)
      : bodies_(std::move(bodies)) {}

  void run() override {
    NoDevice noDevice;
    const ReceiveRequestCommandExecutor executor(kTable, noDevice);
    for (const std::string& body : bodies_) {
      replies_.push_back(executor.ExecuteRequest(body));
    }
  }

  const std::vector<std::string>& Replies() const { return replies_; }

 private:
  const std::vector<std::string> bodies_;
  std::vector<std::string> replies_;
};

// Documents nested to the limit run the command, deeper ones are refused,
// and the stack a request needs does not grow with its nesting: all of them
// are answered on a thread with a stack far smaller than the HTTP threads'.
TEST(ExecutorDepthTest, AnyDepthIsAnsweredOnASmallStack) {
  const Reply ran = {"5:Echo:7", "SUCCESS", "-", "-"};
  const std::vector<std::pair<std::string, Reply>> runs = {
      {NestedEchoRequest(61), ran},
      {NestedEchoRequest(62), kTooDeep},
      {NestedEchoRequest(62, false), kTooDeep},
      {NestedEchoRequest(20000), kTooDeep},
      {NestedEchoRequest(21000, false), kTooDeep},
      {EntityEchoRequest(63), ran},
      {EntityEchoRequest(64),
       {"0", "FAILURE", "400", "entities nested deeper than 64 levels."}},
  };
  std::vector<std::string> bodies;
  for (const auto& run : runs) bodies.push_back(run.first);
  ExecuteAll executeAll(bodies);
  Poco::Thread thread;
  thread.setStackSize(kSmallStackBytes);
  thread.start(executeAll);
  thread.join();
  ASSERT_EQ(executeAll.Replies().size(), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ExpectReply(Parse(executeAll.Replies()[i]), runs[i].second);
  }
}

TEST(ExecutorTest, ServicesOwnTableKnowsNoneOfTheOtherServicesCommands) {
  NoDevice noDevice;
  const ReceiveRequestCommandExecutor executor(skylet::kSkyletProfile.commands,
                                               noDevice);
  for (const char* name : {"CheckConnectionForKM50", "UpdateSettingsForKM50"}) {
    ExpectReply(Parse(executor.ExecuteRequest(Request(name))),
                {"5", "FAILURE", "400", "command not found."});
  }
}

}  // namespace
}  // namespace tool
