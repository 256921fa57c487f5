#include "awsservices/rendering.h"

#include <charconv>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/text.h"

namespace quillet::awsservices {
namespace {

using aws::AttributeValue;

// Lists of up to this many members stay on one line.
constexpr size_t kMaxInlineMembers = 3;

void appendIndent(std::string& out, int indent) { out.append(static_cast<size_t>(indent), ' '); }

void appendBinary(std::string& out, const std::string& bytes) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, bytes.size());
  (void)ec;  // 24 digits hold every size_t
  out.append("<binary> len ");
  out.append(digits, end);
}

void appendBool(std::string& out, bool b) { out.append(b ? "true" : "false"); }

// Appends a list of members at level indent; appendMember(out, member, level) writes one.
template <typename Member, typename AppendMember>
void appendList(std::string& out, const std::vector<Member>& members, int indent,
                AppendMember appendMember) {
  const int inner = indent + 2;
  const bool inline_list = members.size() <= kMaxInlineMembers;
  out.push_back('[');
  for (size_t i = 0; i < members.size(); ++i) {
    if (inline_list) {
      if (i > 0) out.push_back(',');
    } else {
      out.append(i > 0 ? ",\n" : "\n");
      appendIndent(out, inner);
    }
    appendMember(out, members[i], inner);
  }
  if (!inline_list) {
    out.push_back('\n');
    appendIndent(out, indent);
  }
  out.push_back(']');
}

void appendQuotedList(std::string& out, const std::vector<std::string>& texts, int indent) {
  appendList(out, texts, indent,
             [](std::string& o, const std::string& text, int) { base::AppendQuoted(o, text); });
}

void appendMap(std::string& out, const aws::AttributeMap& entries, int indent) {
  out.append("{\n");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out.append(",\n");
    appendIndent(out, indent + 2);
    // Keys are shown unquoted; only their control characters are escaped.
    base::AppendEscapedControls(out, entries[i].first);
    out.append(": ");
    AppendRenderedAttributeValue(out, entries[i].second, indent + 2);
  }
  out.push_back('\n');
  appendIndent(out, indent);
  out.push_back('}');
}

// Appends the member's content at level indent.
void appendContent(std::string& out, const AttributeValue::Value& value, int indent) {
  std::visit(
      [&](const auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<T, AttributeValue::Binary>) {
          appendBinary(out, member.bytes);
        } else if constexpr (std::is_same_v<T, bool>) {
          appendBool(out, member);
        } else if constexpr (std::is_same_v<T, AttributeValue::BinarySet>) {
          appendList(out, member.members, indent,
                     [](std::string& o, const std::string& b, int) { appendBinary(o, b); });
        } else if constexpr (std::is_same_v<T, AttributeValue::List>) {
          appendList(out, member.members, indent,
                     [](std::string& o, const AttributeValue& v, int level) {
                       AppendRenderedAttributeValue(o, v, level);
                     });
        } else if constexpr (std::is_same_v<T, AttributeValue::Map>) {
          appendMap(out, member.entries, indent);
        } else if constexpr (std::is_same_v<T, AttributeValue::Number>) {
          base::AppendQuoted(out, member.text);
        } else if constexpr (std::is_same_v<T, AttributeValue::NumberSet>) {
          appendQuotedList(out, member.members, indent);
        } else if constexpr (std::is_same_v<T, AttributeValue::Null>) {
          appendBool(out, member.value);
        } else if constexpr (std::is_same_v<T, AttributeValue::String>) {
          base::AppendQuoted(out, member.text);
        } else if constexpr (std::is_same_v<T, AttributeValue::StringSet>) {
          appendQuotedList(out, member.members, indent);
        }
      },
      value);
}

// Member names by variant index; index 0 (no member) has none.
constexpr std::string_view kMemberNames[] = {"",  "B",  "BOOL", "BS", "L", "M",
                                             "N", "NS", "NULL", "S",  "SS"};
static_assert(std::size(kMemberNames) == std::variant_size_v<AttributeValue::Value>);

}  // namespace

void AppendRenderedAttributeValue(std::string& out, const AttributeValue& value, int indent) {
  out.append("{\n");
  // A value holds at most one member, so there is never a separating ",\n" to write.
  if (!std::holds_alternative<std::monostate>(value.value)) {
    appendIndent(out, indent + 2);
    out.append(KindName(value));
    out.append(": ");
    appendContent(out, value.value, indent + 2);
  }
  out.push_back('\n');
  appendIndent(out, indent);
  out.push_back('}');
}

std::string_view KindName(const AttributeValue& value) { return kMemberNames[value.value.index()]; }

std::string RenderAttributeValue(const AttributeValue& value) {
  std::string out;
  AppendRenderedAttributeValue(out, value);
  return out;
}

}  // namespace quillet::awsservices
