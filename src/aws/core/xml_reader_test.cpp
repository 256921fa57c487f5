#include "aws/core/xml_reader.h"

#include <gtest/gtest.h>

namespace quillet::aws {
namespace {

TEST(XmlReader, ReadsNestedElementsAndDecodesText) {
  auto doc = ParseXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- answer -->\n"
      "<r:Root xmlns:r=\"urn:x\" a='1'>\n"
      "  <Item kind=\"k\">  A &amp; B &lt;&gt; &quot;&apos; &#65;&#x42;&#xE9;&#x20AC;&#128512; "
      "</Item>\n"
      "  <Empty/>\n"
      "  <Raw><![CDATA[<not a tag> & more]]></Raw>\n"
      "  <Outer><Inner>deep</Inner><!-- c --><Inner>second</Inner></Outer>\n"
      "</r:Root>\n");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  const XmlElement& root = doc.value();
  EXPECT_EQ(root.name, "Root");
  EXPECT_EQ(root.Child("Item")->text, "A & B <> \"' AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(root.Child("Empty")->text, "");
  EXPECT_EQ(root.Child("Raw")->text, "<not a tag> & more");
  EXPECT_EQ(root.Find({"Outer", "Inner"})->text, "deep");
  EXPECT_EQ(root.Child("Outer")->children.size(), 2u);
  EXPECT_EQ(root.Find({"Outer", "Missing"}), nullptr);
}

TEST(XmlReader, RefusesMalformedAndHostileDocuments) {
  std::string deep;
  for (int i = 0; i <= kMaxXmlDepth; ++i) deep += "<a>";
  for (int i = 0; i <= kMaxXmlDepth; ++i) deep += "</a>";
  struct Case {
    std::string xml;
    std::string why;
  } cases[] = {
      {"", "no root element"},
      {"just text", "no root element"},
      {"<a>", "an element is not closed"},
      {"<a></b>", "an end tag does not match its start tag"},
      {"<a><b></a></b>", "an end tag does not match its start tag"},
      {"<a x=1></a>", "an attribute value is not quoted"},
      {"<a x=\"1></a>", "an attribute value is not closed"},
      {"<a>&bogus;</a>", "an unknown entity"},
      {"<a>&#0;</a>", "a bad character reference"},
      {"<a>&#xD800;</a>", "a bad character reference"},
      {"<a>& no end</a>", "a bad entity reference"},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "document type declarations are not accepted"},
      {"<a></a><b></b>", "content after the root element"},
      {"<a><!-- open</a>", "a comment is not closed"},
      {"<a><![CDATA[x</a>", "a CDATA section is not closed"},
      {deep, "elements nest too deeply"},
      // A prefix and a local part, each non-empty, at most one colon.
      {"<a:/>", "a tag's name is not a well-formed qualified name"},
      {"<:a/>", "a tag's name is not a well-formed qualified name"},
      {"<a:b:c/>", "a tag's name is not a well-formed qualified name"},
      {"<a><b:></b:></a>", "a tag's name is not a well-formed qualified name"},
      {"<a x:=\"1\"/>", "an attribute's name is not a well-formed qualified name"},
  };
  for (const Case& c : cases) {
    auto doc = ParseXml(c.xml);
    ASSERT_FALSE(doc.ok()) << c.xml;
    EXPECT_NE(doc.error().message.find(c.why), std::string::npos)
        << c.xml << " -> " << doc.error().message;
    EXPECT_EQ(doc.error().message.find("bogus"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet::aws
