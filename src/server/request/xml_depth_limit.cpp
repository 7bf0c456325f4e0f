#include "server/request/xml_depth_limit.h"

#include <Poco/Exception.h>
#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/DeclHandler.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLReader.h>
#include <Poco/XML/XMLString.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tool {
namespace {

using Poco::XML::XMLString;

// Ends the pass at the first nesting past the limit. Of a type of its own,
// so that no parse error can be taken for it.
struct Refusal {
  std::string reason;
};

// The names that `text` refers to as "&name;". Character references
// ("&#...;") are no entities.
std::vector<std::string> ReferencedNames(const std::string& text) {
  std::vector<std::string> names;
  std::string::size_type at = text.find('&');
  while (at != std::string::npos) {
    const std::string::size_type end = text.find_first_of("&;", at + 1);
    if (end == std::string::npos) break;
    if (text[end] == ';' && end > at + 1 && text[at + 1] != '#') {
      names.push_back(text.substr(at + 1, end - at - 1));
    }
    at = text[end] == '&' ? end : text.find('&', end + 1);
  }
  return names;
}

// Counts the element levels open, and the nesting of each declared entity:
// one more than the deepest entity its replacement text refers to.
class DepthCounter : public Poco::XML::DefaultHandler,
                     public Poco::XML::DeclHandler {
 public:
  explicit DepthCounter(int maxDepth) : maxDepth_(maxDepth) {}

  void startElement(const XMLString&, const XMLString&, const XMLString&,
                    const Poco::XML::Attributes&) override {
    if (++depth_ > maxDepth_) {
      throw Refusal{"document nested deeper than " + std::to_string(maxDepth_) +
                    " elements."};
    }
  }

  void endElement(const XMLString&, const XMLString&,
                  const XMLString&) override {
    --depth_;
  }

  // Expat expands references in content, in attribute values and in
  // attribute defaults declared further on, all after the declarations
  // they need: a nesting past the limit is refused as soon as it is
  // declared. An entity may refer to one declared later, so each entity
  // keeps those that refer to it, and a declaration deepens them in turn.
  // Poco reports general and parameter entities alike; a parameter entity
  // is counted as if it were general, which can only deepen the count.
  void internalEntityDecl(const XMLString& name,
                          const XMLString& value) override {
    Entity& declared = entities_[name];
    int depth = 1;
    for (const std::string& referenced : ReferencedNames(value)) {
      Entity& entity = entities_[referenced];
      entity.referrers.push_back(&declared);
      depth = std::max(depth, entity.depth + 1);
    }
    // Each step deepens an entity, and none past the limit: however the
    // entities refer to each other, in a cycle too, the walk ends.
    std::vector<std::pair<Entity*, int>> pending = {{&declared, depth}};
    while (!pending.empty()) {
      const auto [entity, newDepth] = pending.back();
      pending.pop_back();
      if (newDepth <= entity->depth) continue;
      if (newDepth > maxDepth_) {
        throw Refusal{"entities nested deeper than " +
                      std::to_string(maxDepth_) + " levels."};
      }
      entity->depth = newDepth;
      for (Entity* referrer : entity->referrers) {
        pending.emplace_back(referrer, newDepth + 1);
      }
    }
  }

  void attributeDecl(const XMLString&, const XMLString&, const XMLString*,
                     const XMLString*) override {}
  void elementDecl(const XMLString&, const XMLString&) override {}
  void externalEntityDecl(const XMLString&, const XMLString*,
                          const XMLString&) override {}

 private:
  // Kept in the map's nodes, which stay where they are as the map grows.
  struct Entity {
    int depth = 0;  // 0 until it is declared
    std::vector<Entity*> referrers;
  };

  const int maxDepth_;
  int depth_ = 0;
  std::unordered_map<std::string, Entity> entities_;
};

}  // namespace

std::string XmlDepthLimit::Check(const std::string& document) const {
  DepthCounter counter(maxDepth_);
  // As the request parser reads a body, so that the pass sees the same
  // elements and stops at the same errors.
  Poco::XML::SAXParser parser;
  parser.setEncoding("UTF-8");
  parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
  parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACE_PREFIXES, true);
  parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES,
                    false);
  parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES,
                    false);
  parser.setContentHandler(&counter);
  parser.setProperty(Poco::XML::XMLReader::PROPERTY_DECLARATION_HANDLER,
                     static_cast<Poco::XML::DeclHandler*>(&counter));
  try {
    parser.parseString(document);
  } catch (const Refusal& refusal) {
    return refusal.reason;
  } catch (const Poco::Exception&) {
    // Not well-formed, or beyond expat's own limits: the parser that builds
    // the tree stops at the same place and gives the reply.
  }
  return std::string();
}

}  // namespace tool
