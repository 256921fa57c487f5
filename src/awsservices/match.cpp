#include "awsservices/match.h"

#include "awsservices/rendering.h"
#include "base/text.h"

namespace quillet::awsservices {
namespace {

// The attributes the search reads, in the order it reads them.
constexpr const char* kSearchedAttributes[] = {kOwnerEmailsAttribute, kTechnicalEmailsAttribute};

}  // namespace

bool MatchesSearch(const AccountRecord& record, const std::vector<std::string>& lowered_texts,
                   MatchScratch& scratch) {
  for (const char* name : kSearchedAttributes) {
    const aws::AttributeValue* value = aws::FindAttribute(record, name);
    if (value == nullptr) continue;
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
