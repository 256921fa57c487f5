// A small reader for the XML answers of AWS's query APIs (STS): elements, their character
// data and children. Attributes are skipped, namespace prefixes dropped, and document type
// declarations refused; nesting deeper than kMaxXmlDepth is an error, so hostile input
// cannot exhaust the stack.
// Failures have code "SerializationError".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

inline constexpr int kMaxXmlDepth = 32;

struct XmlElement {
  std::string name;  // the local name, without a namespace prefix
  std::string text;  // the element's own character data, entities decoded, outer blanks trimmed
  std::vector<XmlElement> children;

  // The first child named `name`, or nullptr.
  const XmlElement* Child(std::string_view name) const;
  // The element reached by following child names from this one, or nullptr.
  const XmlElement* Find(std::initializer_list<std::string_view> path) const;
};

// Parses a document and gives its root element. The error says what is wrong and where (a
// byte offset), never quoting the content.
base::Result<XmlElement, Error> ParseXml(std::string_view text);

}  // namespace quillet::aws
