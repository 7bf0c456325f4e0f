/*
 * Builds the inputs command tests send and reads back what comes out. Requests are XML strings
 * that always carry kRequestId, and their items are numbered from 1. Replies are parsed into a
 * Reply, with "-" for any part that is absent. Modbus and CompoWay/F frames are assembled byte by
 * byte, given their checksums, and then prefixed by WithLength, so each helper returns exactly the
 * length-prefixed bytes the device-setting operations receive.
 */
#include "command/command_test_util.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Node.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {
namespace testing {
namespace {

// The length goes first as two bytes, low byte first. An 8-byte frame, for example, becomes {0x08,
// 0x00} followed by the frame's 8 bytes.
Bytes WithLength(const Bytes& frame) {
  Bytes bytes(frame.size() + 2);
  bytes[0] = static_cast<std::uint8_t>(frame.size() & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(frame.size() >> 8);
  std::copy(frame.begin(), frame.end(), bytes.begin() + 2);
  return bytes;
}

}  // namespace

// Each item's x attribute is its 1-based position. For example, {"a", "b"} gives <item
// x="1">a</item><item x="2">b</item>.
std::string CommandRequest(const std::string& command,
                           const std::vector<std::string>& items) {
  std::string data = "<requestData>";
  for (std::size_t i = 0; i < items.size(); ++i) {
    data += "<item x=\"" + std::to_string(i + 1) + "\">" + items[i] + "</item>";
  }
  return std::string("<commandRequest id=\"") + kRequestId + "\"><command>" +
         command + "</command>" + data + "</requestData></commandRequest>";
}

std::string CommandRequestWithoutData(const std::string& command) {
  return std::string("<commandRequest id=\"") + kRequestId + "\"><command>" +
         command + "</command></commandRequest>";
}

Reply ParseReply(const std::string& text) {
  Poco::XML::DOMParser parser;
  Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
  const Poco::XML::Element* root = document->documentElement();
  // getNodeByPath returns null when an element is absent, and that case maps to "-", so a reply
  // without a detail still parses.
  const auto textAt = [&document](const char* path) -> std::string {
    const Poco::XML::Node* node = document->getNodeByPath(path);
    return node == nullptr ? "-" : node->innerText();
  };
  return {root != nullptr && root->hasAttribute("id") ? root->getAttribute("id")
                                                      : "-",
          textAt("/commandResponse/status"),
          textAt("/commandResponse/detail/code"),
          textAt("/commandResponse/detail/message")};
}

Bytes ModbusBytes(const std::string& hexRequest) {
  Bytes frame;
  // The loop reads two hex digits per byte, so "0103" gives {0x01, 0x03}. A lone trailing digit is
  // dropped because of the i + 1 bound, and a non-hex pair makes std::stoul throw.
  for (std::size_t i = 0; i + 1 < hexRequest.size(); i += 2) {
    frame.push_back(static_cast<std::uint8_t>(
        std::stoul(hexRequest.substr(i, 2), nullptr, 16)));
  }
  // Reflected polynomial 0xA001 from 0xFFFF, low byte first.
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : frame) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
  }
  // The CRC is appended low byte first, after the request bytes and before the length prefix is
  // added.
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return WithLength(frame);
}

// `item` counts from 1. items.at throws std::out_of_range when item is 0 or past the end.
std::string InvalidItemMessage(const std::vector<std::string>& items, int item,
                               const std::string& allowed) {
  return "requestData item " + std::to_string(item) + " is not valid: \"" +
         items.at(item - 1) + "\" (allowed: " + allowed + ")";
}

Bytes CompowayBytes(const std::string& text) {
  Bytes frame = {0x02};
  frame.insert(frame.end(), text.begin(), text.end());
  frame.push_back(0x03);
  // Exclusive or over the text and ETX.
  std::uint8_t bcc = 0;
  // The loop starts at 1, so STX is left out of the BCC. For text "A", the BCC is 0x41 ^ 0x03 =
  // 0x42, which gives {0x04, 0x00, 0x02, 0x41, 0x03, 0x42}.
  for (std::size_t i = 1; i < frame.size(); ++i) bcc ^= frame[i];
  frame.push_back(bcc);
  return WithLength(frame);
}

}  // namespace testing
}  // namespace tool
