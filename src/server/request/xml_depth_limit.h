#ifndef TOOL_SERVER_REQUEST_XML_DEPTH_LIMIT_H_
#define TOOL_SERVER_REQUEST_XML_DEPTH_LIMIT_H_

#include <string>

namespace tool {

// Tells whether a document nests too deeply for the code that handles a
// request, before any tree is built from it. Building, releasing and
// copying a DOM tree recurse once per element level, and expat expands an
// entity reference inside the replacement text of another entity
// recursively; a request may therefore nest neither deeper than the limit.
//
// One streaming pass with Poco's SAXParser, set up as the request parser is
// (UTF-8, namespaces, no external entities): expat reads elements without
// recursing, the pass stops at the first element past the limit, and entity
// declarations are checked as they are read, before any reference to them
// is expanded. So the pass's own stack use does not grow with the depth.
//
// Holds only the limit: one object may serve any number of threads at once.
class XmlDepthLimit {
 public:
  // Admits elements nested `maxDepth` deep (the root element is level 1)
  // and entity references nested `maxDepth` deep (an entity whose
  // replacement text refers to no other entity is level 1).
  constexpr explicit XmlDepthLimit(int maxDepth) : maxDepth_(maxDepth) {}

  // The reason `document` is refused, "document nested deeper than N
  // elements." or "entities nested deeper than N levels.", or "" when it
  // nests no deeper than the limit. Entities that refer to each other in a
  // cycle nest without end and are refused. A document that is not
  // well-formed is checked up to its first error, which is left to the
  // parser that builds the tree: its reply stays that parser's. Throws only
  // what the parser throws for lack of memory.
  std::string Check(const std::string& document) const;

  int MaxDepth() const { return maxDepth_; }

 private:
  int maxDepth_;
};

}  // namespace tool

#endif  // TOOL_SERVER_REQUEST_XML_DEPTH_LIMIT_H_
