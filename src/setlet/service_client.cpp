/*
 * Sends XML commands to the device-setting service over HTTP and turns its XML replies into
 * CommandReply. Post builds a commandRequest with a fresh id, opens one session per call and hands
 * the body to ParseReply. Any transport failure or parse failure becomes false, but a refusal
 * inside a well-formed reply still returns true with its code and message filled in. Detect uses
 * Post to tell the two services apart by how each one answers a single probe command.
 */
#include "setlet/service_client.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NumberParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/Timespan.h>

namespace tool::setlet {
namespace {

// Wattlet's message must match exactly; for Skylet only the start of the refusal message is
// compared with this prefix.
constexpr char kCommandNotFound[] = "command not found.";
constexpr char kChannelRefusal[] = "requestData item 1 ";

// tryParse reports failure instead of throwing, so an attribute that is absent (read as empty) or
// not a number keeps the fallback.
int IntAttribute(const Poco::XML::Element& element, const std::string& name,
                 int fallback) {
  int value = fallback;
  Poco::NumberParser::tryParse(element.getAttribute(name), value);
  return value;
}

std::string ChildText(const Poco::XML::Element* parent,
                      const std::string& name) {
  const Poco::XML::Element* child =
      parent == nullptr ? nullptr : parent->getChildElement(name);
  return child == nullptr ? "" : child->innerText();
}

// Only a root named commandResponse counts as a reply. The reply is reset before it is filled, so
// nothing from an earlier command remains. A body that is not XML makes the parser throw, and
// Post's catch turns that into false.
bool ParseReply(const std::string& body, CommandReply* reply) {
  Poco::XML::DOMParser parser;
  Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(body);
  const Poco::XML::Element* root = document->documentElement();
  if (root == nullptr || root->localName() != "commandResponse") return false;
  *reply = CommandReply();
  reply->success = ChildText(root, "status") == "SUCCESS";
  // Without a detail element, code stays 0 and message stays empty, which callers read as not
  // refused.
  const Poco::XML::Element* detail = root->getChildElement("detail");
  if (detail != nullptr) {
    Poco::NumberParser::tryParse(ChildText(detail, "code"), reply->code);
    reply->message = ChildText(detail, "message");
  }
  const Poco::XML::Element* data = root->getChildElement("responseData");
  if (data == nullptr) return true;
  // getElementsByTagName searches all descendants, so device elements are taken from any depth
  // under responseData, in document order.
  Poco::AutoPtr<Poco::XML::NodeList> devices =
      data->getElementsByTagName("device");
  for (unsigned long i = 0; i < devices->length(); ++i) {
    const auto* device =
        static_cast<const Poco::XML::Element*>(devices->item(i));
    DeviceSettings found;
    found.channel = IntAttribute(*device, "channel", 0);
    found.address = IntAttribute(*device, "address", 0);
    found.baud = IntAttribute(*device, "baudrate", 0);
    found.param = IntAttribute(*device, "param", 0);
    // A missing protocol attribute is read as CompoWay, not 0.
    found.protocol = IntAttribute(*device, "protocol", kCompoway);
    reply->devices.push_back(found);
  }
  const Poco::XML::Element* scan = data->getChildElement("scan");
  if (scan != nullptr) {
    reply->probes = IntAttribute(*scan, "probes", 0);
    Poco::NumberParser::tryParseFloat(scan->getAttribute("seconds"),
                                      reply->seconds);
  }
  return true;
}

}  // namespace

ServiceClient::ServiceClient(std::string host, int port)
    : host_(std::move(host)), port_(port) {}

bool ServiceClient::Post(const std::string& command, const Items& items,
                         std::chrono::milliseconds timeout,
                         CommandReply* reply) {
  // Items are numbers and lists of them: nothing to escape.
  std::string body = "<commandRequest id=\"" + std::to_string(nextId_++) +
                     "\"><command>" + command + "</command>";
  // nextId_ is atomic, so posts made at the same time still get distinct ids.
  if (!items.empty()) {
    body += "<requestData>";
    for (const auto& [x, value] : items) {
      body += "<item x=\"" + x + "\">" + value + "</item>";
    }
    body += "</requestData>";
  }
  body += "</commandRequest>";
  try {
    Poco::Net::HTTPClientSession session(host_,
                                         static_cast<Poco::UInt16>(port_));
    // Timespan counts microseconds, so the millisecond timeout is multiplied by 1000: 30 s becomes
    // 30000000.
    session.setTimeout(Poco::Timespan(timeout.count() * 1000));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/",
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("text/xml");
    request.setContentLength(static_cast<std::streamsize>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string text;
    Poco::StreamCopier::copyToString(in, text);
    // A status other than 200 counts as failure even when a body came with it. A 200 whose body is
    // not a commandResponse also counts as failure.
    return response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK &&
           ParseReply(text, reply);
  } catch (const Poco::Exception&) {
    // Refused, reset or timed-out connections and XML parse errors all end here as no reply.
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool ServiceClient::Detect(Service* service) {
  CommandReply reply;
  // Waits up to 10 s. A reply that matches neither pattern leaves *service unchanged.
  if (!Post("ScanForWeatherSensor", {{"1", "0"}}, std::chrono::seconds(10),
            &reply)) {
    return false;
  }
  if (reply.message == kCommandNotFound) {
    *service = Service::kWattlet;
    return true;
  }
  // rfind at position 0 is a prefix test: the message must start with the item text and come with
  // code 400.
  if (reply.code == 400 && reply.message.rfind(kChannelRefusal, 0) == 0) {
    *service = Service::kSkylet;
    return true;
  }
  return false;
}

}  // namespace tool::setlet
