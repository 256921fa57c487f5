// The readable rendering of an attribute value: a multi-line text that names each present
// member and shows its content, with texts quoted. The account search matches against it and
// the contacts action logs update results in it, so its exact form is observable.
#pragma once

#include <string>
#include <string_view>

#include "aws/attribute_value.h"

namespace quillet::awsservices {

// The readable rendering of value at indentation level 0. It never ends with a line feed.
std::string RenderAttributeValue(const aws::AttributeValue& value);

// Appends the rendering of value at the given indentation level (the closing brace is
// indented by that many spaces, the members by two more). Allocates only by growing out.
void AppendRenderedAttributeValue(std::string& out, const aws::AttributeValue& value,
                                  int indent = 0);

// The DynamoDB name of the kind value holds ("S", "SS", "NULL", ...), as the rendering names
// it; empty for a value that holds no kind.
std::string_view KindName(const aws::AttributeValue& value);

}  // namespace quillet::awsservices
