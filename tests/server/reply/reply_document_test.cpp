/*
 * Checks the reply XML that SendReplyCommand renders from the document built by
 * CommandResponseElement. The tests cover the status, the optional detail and responseData
 * elements, the escaping of texts and attributes, and rendering from many names and from several
 * threads. Each reply is parsed back with Poco's DOM parser and reduced by Shape to a compact
 * string of element names, id attributes and non-blank texts. The checks therefore do not depend
 * on indentation or line breaks.
 */
#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/reply/command_detail_element.h"
#include "server/reply/command_response_element.h"
#include "server/reply/response_data_element.h"
#include "server/reply/response_data_xml_element.h"
#include "server/reply/send_reply_command.h"
#include "server/reply/simple_element.h"
#include "server/reply/xml_node.h"

namespace tool {
namespace {

// Renders one reply. detail and responseData default to null, which leaves their elements out.
std::string Reply(bool success, const std::string& id,
                  std::shared_ptr<CommandDetailElement> detail = nullptr,
                  std::shared_ptr<PVXMLElement> responseData = nullptr) {
  return SendReplyCommand(CommandResponseElement::CreateResponseDocument(
                              success, id, detail, responseData))
      .GetReplyXml();
}

// The element tree of a reply, written compactly, e.g.
// commandResponse[id=7](status(SUCCESS)).
std::string Shape(const Poco::XML::Node* node) {
  if (node->nodeType() == Poco::XML::Node::TEXT_NODE) {
    const std::string text = node->nodeValue();
    // Text made only of newlines, tabs and spaces is the writer's indentation, so it yields an
    // empty part, which the caller skips.
    return text.find_first_not_of("\n\t ") == std::string::npos ? "" : text;
  }
  std::string shape = node->nodeName();
  const auto* element = static_cast<const Poco::XML::Element*>(node);
  // Only the id attribute goes into the shape; other attributes are checked on the raw reply text.
  if (element->hasAttribute("id")) {
    shape += "[id=" + element->getAttribute("id") + "]";
  }
  std::string inner;
  for (const Poco::XML::Node* child = node->firstChild(); child != nullptr;
       child = child->nextSibling()) {
    const std::string part = Shape(child);
    if (part.empty()) continue;
    // Parts are joined by commas with none in front, for example
    // status(SUCCESS),detail(code(400)).
    inner += (inner.empty() ? "" : ",") + part;
  }
  return shape + "(" + inner + ")";
}

std::string Shape(const std::string& reply) {
  Poco::XML::DOMParser parser;
  // Parsing the reply back also shows that it is well-formed XML.
  Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply);
  return Shape(document->documentElement());
}

TEST(ReplyDocumentTest, SuccessHoldsOnlyTheStatus) {
  const std::string reply = Reply(true, "17");
  EXPECT_EQ(Shape(reply), "commandResponse[id=17](status(SUCCESS))");
  EXPECT_EQ(reply.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  const std::string lastTag = "</commandResponse>";
  // Newlines after the last tag are allowed, so the end is searched for before them.
  const std::string::size_type end = reply.find_last_not_of('\n') + 1;
  EXPECT_EQ(reply.substr(end - lastTag.size(), lastTag.size()), lastTag);
}

TEST(ReplyDocumentTest, DetailWritesCodeAndMessageWhenGiven) {
  EXPECT_EQ(Shape(Reply(false, "9",
                        std::make_shared<CommandDetailElement>(
                            "400", "command not found."))),
            "commandResponse[id=9](status(FAILURE),"
            "detail(code(400),message(command not found.)))");
  // An empty message leaves out the message element but keeps the code.
  EXPECT_EQ(Shape(Reply(false, "0",
                        std::make_shared<CommandDetailElement>("400", ""))),
            "commandResponse[id=0](status(FAILURE),detail(code(400)))");
  // With both texts empty, detail is still written, as an empty element.
  EXPECT_EQ(
      Shape(Reply(false, "0", std::make_shared<CommandDetailElement>("", ""))),
      "commandResponse[id=0](status(FAILURE),detail())");
}

TEST(ReplyDocumentTest, TextsAreEscaped) {
  const std::string hostile = "a<b & \"c\" 'd'>";
  const std::string reply = Reply(
      false, hostile, std::make_shared<CommandDetailElement>("400", hostile));
  // The parsed id and message equal the raw text, so the <, & and quote characters were escaped on
  // output and restored by the parser.
  EXPECT_EQ(Shape(reply), "commandResponse[id=" + hostile +
                              "](status(FAILURE),detail(code(400),message(" +
                              hostile + ")))");
}

TEST(ReplyDocumentTest, EmptyIdIsStillWritten) {
  // An empty id still gives an id attribute with an empty value, not a missing attribute.
  EXPECT_NE(Reply(true, "").find("<commandResponse id=\"\">"),
            std::string::npos);
}

TEST(ReplyDocumentTest, EmptyPointersLeaveTheDocumentUnchanged) {
  auto data = std::make_shared<ResponseDataElement>();
  // A null child is skipped, so only value(5) appears under responseData.
  data->AddChild(nullptr);
  data->AddChild(std::make_shared<SimpleElement>("value", "5"));
  EXPECT_EQ(Shape(Reply(true, "1", nullptr, data)),
            "commandResponse[id=1](status(SUCCESS),responseData(value(5)))");
  // Explicit null pointers render exactly like the defaults.
  EXPECT_EQ(Reply(true, "1", nullptr, nullptr), Reply(true, "1"));
}

TEST(ReplyDocumentTest, SimpleElementsCarryTheirAttributesEscaped) {
  auto device = std::make_shared<SimpleElement>("device", "");
  device->SetAttribute("channel", "1");
  device->SetAttribute("address", "5");
  device->SetAttribute("channel", "2");  // replaces the first value
  device->SetAttribute("note", "a<b & \"c\"");
  auto data = std::make_shared<ResponseDataElement>();
  data->AddChild(device);
  const std::string reply = Reply(false, "3", nullptr, data);
  // Attributes come out sorted by name, not in the order they were set. The repeated channel
  // appears once, with its last value, and the empty text renders as a self-closing tag.
  EXPECT_NE(reply.find("<device address=\"5\" channel=\"2\" "
                       "note=\"a&lt;b &amp; &quot;c&quot;\"/>"),
            std::string::npos)
      << reply;
  Poco::XML::DOMParser parser;
  Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply);
  // Reading the note back through the parser gives the unescaped text again.
  EXPECT_EQ(document->documentElement()
                ->getChildElement("responseData")
                ->getChildElement("device")
                ->getAttribute("note"),
            "a<b & \"c\"");
}

TEST(ReplyDocumentTest, ResponseDataCarriesACopiedTree) {
  // children_ and text_ are set directly to build a settings node with one baud child.
  auto tree = std::make_unique<XmlNode>("settings");
  tree->children_.push_back(std::make_unique<XmlNode>("baud"));
  tree->children_.back()->text_ = "9600";
  EXPECT_EQ(
      Shape(Reply(true, "1", nullptr,
                  std::make_shared<ResponseDataXmlElement>(std::move(tree)))),
      "commandResponse[id=1](status(SUCCESS),"
      "responseData(settings(baud(9600))))");
}

// The replies of one thread share their element names; names copied from
// requests must not fill that sharing up until replies fail.
TEST(ReplyDocumentTest, ManyDistinctNamesOverTimeStillRender) {
  // 1000 distinct names are rendered one after another on this one thread.
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "n" + std::to_string(i);
    ASSERT_EQ(
        Shape(Reply(true, "1", nullptr,
                    std::make_shared<ResponseDataXmlElement>(
                        std::make_unique<XmlNode>(name)))),
        "commandResponse[id=1](status(SUCCESS),responseData(" + name + "()))")
        << i;
  }
}

TEST(ReplyDocumentTest, ThreadsRenderAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread counts only into its own slot of wrong, and the join below comes before the
    // slots are read, so no lock is needed.
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 300; ++i) {
        // Names repeat every 100 iterations within a thread and carry the thread's number, so no
        // two threads use the same name.
        const std::string name =
            "t" + std::to_string(t) + "n" + std::to_string(i % 100);
        const std::string reply =
            Reply(false, std::to_string(i), nullptr,
                  std::make_shared<ResponseDataXmlElement>(
                      std::make_unique<XmlNode>(name)));
        // An element without children or text renders self-closing, so a missing "<name/>" counts
        // as a wrong reply.
        if (reply.find("<" + name + "/>") == std::string::npos) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tool
