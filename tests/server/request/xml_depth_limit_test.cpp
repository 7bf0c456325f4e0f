#include "server/request/xml_depth_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace tool {
namespace {

constexpr char kTooDeep[] = "document nested deeper than 64 elements.";
constexpr char kEntitiesTooDeep[] = "entities nested deeper than 64 levels.";

// `levels` elements, each inside the one before, closed or not.
std::string Nested(int levels, bool closed) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  for (int i = 0; closed && i < levels; ++i) text += "</a>";
  return text;
}

// The declaration of e0 ("x"), and of e1 to e`last`, each referring to the
// one before; in reverse order when `backwards`, so that each refers to an
// entity declared later.
std::string EntityChain(int last, bool backwards) {
  std::string declarations;
  for (int i = 0; i <= last; ++i) {
    const int n = backwards ? last - i : i;
    declarations += "<!ENTITY e" + std::to_string(n) + " \"" +
                    (n == 0 ? "x" : "&e" + std::to_string(n - 1) + ";") + "\">";
  }
  return declarations;
}

std::string WithDoctype(const std::string& declarations,
                        const std::string& root) {
  return "<!DOCTYPE r [" + declarations + "]>" + root;
}

struct Case {
  const char* name;
  std::string document;
  std::string refusal;
};

class XmlDepthLimitTest : public ::testing::TestWithParam<Case> {};

TEST_P(XmlDepthLimitTest, RefusesOnlyWhatNestsTooDeeply) {
  EXPECT_EQ(XmlDepthLimit(64).Check(GetParam().document), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, XmlDepthLimitTest,
    ::testing::Values(
        Case{"Flat", "<r><a/><a>t</a></r>", ""},
        Case{"Depth64", Nested(64, true), ""},
        Case{"Depth65", Nested(65, true), kTooDeep},
        // Closed levels no longer count.
        Case{"ManyDepth64Siblings",
             "<r>" + Nested(63, true) + Nested(63, true) + Nested(63, true) +
                 "</r>",
             ""},
        // A parse error before the limit is left to the tree's parser; the
        // limit still holds for a document whose error comes after it.
        Case{"ErrorBeforeTheLimit", "<r><a></r>" + Nested(100, false), ""},
        Case{"ErrorAfterTheLimit", Nested(65, false) + "</b>", kTooDeep},
        // Elements that an entity brings in are levels like any other.
        Case{"ElementsFromAnEntity",
             WithDoctype("<!ENTITY deep \"" + Nested(64, true) + "\">",
                         "<r>&deep;</r>"),
             kTooDeep},
        Case{"EntityChain64",
             WithDoctype(EntityChain(63, false), "<r a=\"&e63;\">&e63;</r>"),
             ""},
        Case{"EntityChain65Unused", WithDoctype(EntityChain(64, false), "<r/>"),
             kEntitiesTooDeep},
        Case{"EntityChain64Backwards",
             WithDoctype(EntityChain(63, true), "<r>&e63;</r>"), ""},
        Case{"EntityChain65Backwards",
             WithDoctype(EntityChain(64, true), "<r>&e64;</r>"),
             kEntitiesTooDeep},
        // Refused while the declarations are read, before the attribute
        // default that expat expands at once.
        Case{"EntityChain3000InAnAttributeDefault",
             WithDoctype(EntityChain(3000, false) +
                             "<!ATTLIST r a CDATA \"&e3000;\">",
                         "<r/>"),
             kEntitiesTooDeep},
        Case{"EntitiesInACycle",
             WithDoctype("<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">", "<r/>"),
             kEntitiesTooDeep},
        // Character references and predefined entities refer to no
        // declared entity...
        Case{"CharacterReferences",
             WithDoctype("<!ENTITY e \"&#38;#38;&amp;&lt;\">", "<r>&e;</r>"),
             ""},
        // ...but one that makes "&name;" of the replacement text refers to
        // that entity when the text is expanded.
        Case{"ReferenceMadeOfACharacterReference",
             WithDoctype(EntityChain(63, false) + "<!ENTITY e64 \"&#38;e63;\">",
                         "<r>&e64;</r>"),
             kEntitiesTooDeep},
        // Ten references at each of ten levels: wide, not deep. Expat's own
        // limit on the expansion refuses it afterwards.
        Case{"WideEntities",
             WithDoctype(
                 [] {
                   std::string declarations = "<!ENTITY l0 \"lol\">";
                   for (int level = 1; level <= 9; ++level) {
                     declarations +=
                         "<!ENTITY l" + std::to_string(level) + " \"";
                     for (int i = 0; i < 10; ++i) {
                       declarations += "&l" + std::to_string(level - 1) + ";";
                     }
                     declarations += "\">";
                   }
                   return declarations;
                 }(),
                 "<r>&l9;</r>"),
             ""}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(info.param.name);
    });

TEST(XmlDepthLimitOtherLimitTest, CountsAgainstItsOwnLimit) {
  const XmlDepthLimit limit(3);
  EXPECT_EQ(limit.MaxDepth(), 3);
  EXPECT_EQ(limit.Check(Nested(3, true)), "");
  EXPECT_EQ(limit.Check(Nested(4, true)),
            "document nested deeper than 3 elements.");
  EXPECT_EQ(limit.Check(WithDoctype(EntityChain(3, false), "<r/>")),
            "entities nested deeper than 3 levels.");
}

}  // namespace
}  // namespace tool
