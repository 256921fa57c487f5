#include "awsservices/match.h"

#include <optional>
#include <string_view>

#include "awsservices/rendering.h"
#include "base/text.h"

namespace quillet::awsservices {
namespace {

// The attributes the search reads, in the order it reads them.
constexpr const char* kSearchedAttributes[] = {kOwnerEmailsAttribute, kTechnicalEmailsAttribute};

// What the rendering of a string set writes around its members, lower-cased: braces, brackets,
// the kind name, colon, commas, blanks, line ends and the members' quotation marks.
constexpr std::string_view kFrameChars = "{}[]:, \ns\"";

// A text without quotation marks that holds a character the frame never writes can only be
// found inside the rendering of one member.
bool insideOneMember(std::string_view text) {
  return text.find('"') == std::string_view::npos &&
         text.find_first_not_of(kFrameChars) != std::string_view::npos;
}

// Writes text into out with its ASCII letters in lower case; false when text is not plain ASCII
// (printable, without quotation mark or backslash: quoted as it is, and lower-cased by ASCII
// letters alone), and out then holds no meaningful text. One pass without branches, which the
// compiler vectorises: members are short, and most are plain ASCII.
bool lowerPlainAscii(std::string_view text, std::string& out) {
  out.resize(text.size());
  char* to = out.data();
  unsigned not_plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    not_plain |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c >= 0x7F) |
                 static_cast<unsigned>(c == '"') | static_cast<unsigned>(c == '\\');
    to[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
  }
  return not_plain == 0;
}

// The search's answer for a string set, found in its members alone when every text can only
// lie inside one member and the quoting writes every member as it is (addresses, as a rule);
// nullopt when the rendering has to be searched. A plain ASCII member has its letters
// lowered by ASCII alone; another is lower-cased as by base::AppendLower. No text holds the
// quotation marks that separate the members in the rendering, so none spans two of them.
std::optional<bool> matchMembers(const std::vector<std::string>& members,
                                 const std::vector<std::string>& lowered_texts,
                                 std::string& lowered) {
  for (const auto& text : lowered_texts) {
    if (!insideOneMember(text)) return std::nullopt;
  }
  for (const auto& member : members) {
    if (!lowerPlainAscii(member, lowered)) {
      if (!base::QuotedAsIs(member)) return std::nullopt;
      lowered.clear();
      base::AppendLower(lowered, member);
    }
    for (const auto& text : lowered_texts) {
      if (lowered.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

bool MatchesSearch(const AccountRecord& record, const std::vector<std::string>& lowered_texts,
                   MatchScratch& scratch) {
  for (const char* name : kSearchedAttributes) {
    const aws::AttributeValue* value = aws::FindAttribute(record, name);
    if (value == nullptr) continue;
    if (const std::vector<std::string>* members = value->AsStringSet()) {
      if (std::optional<bool> found = matchMembers(*members, lowered_texts, scratch.lowered)) {
        if (*found) return true;
        continue;
      }
    }
    scratch.rendering.clear();
    AppendRenderedAttributeValue(scratch.rendering, *value);
    scratch.lowered.clear();
    base::AppendLower(scratch.lowered, scratch.rendering);
    for (const auto& text : lowered_texts) {
      if (scratch.lowered.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace quillet::awsservices
