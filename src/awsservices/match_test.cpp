#include "awsservices/match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "awsservices/rendering.h"
#include "base/text.h"

namespace quillet::awsservices {
namespace {

using aws::AttributeValue;

AccountRecord Record(std::vector<std::string> owners, std::vector<std::string> technicals) {
  AccountRecord record = {{"account_id", AttributeValue::S("123456789012")},
                          {"account_email", AttributeValue::S("root-ops@postvane.halvorn.com")}};
  if (!owners.empty()) record.emplace_back("account_owner_emails", AttributeValue::SS(owners));
  if (!technicals.empty()) record.emplace_back("technical_emails", AttributeValue::SS(technicals));
  return record;
}

struct Case {
  const char* name;
  AccountRecord record;
  std::vector<std::string> lowered_texts;
  bool want;
};

TEST(MatchesSearch, Cases) {
  const std::vector<Case> cases = {
      {"owner address", Record({"clara.vance@halvorn.com"}, {}), {"vance"}, true},
      {"technical address",
       Record({"a@halvorn.com"}, {"mei.tanaka@halvorn.com"}),
       {"tanaka"},
       true},
      {"letter case of the record ignored",
       Record({"Clara.VANCE@Halvorn.com"}, {}),
       {"vance@h"},
       true},
      {"texts are taken as already lowered",
       Record({"clara.vance@halvorn.com"}, {}),
       {"VANCE"},
       false},
      {"non-ASCII letters lowered", Record({"ÅSA.ÖBERG@halvorn.com"}, {}), {"åsa.öberg"}, true},
      {"second text matches", Record({"x@halvorn.com"}, {"y@halvorn.com"}), {"zzz", "y@"}, true},
      {"no text matches", Record({"x@halvorn.com"}, {"y@halvorn.com"}), {"z@", "w@"}, false},
      {"root address is not searched", Record({"x@halvorn.com"}, {}), {"root-ops"}, false},
      {"the kind in the rendering is searched too", Record({"x@halvorn.com"}, {}), {"ss:"}, true},
      {"missing attributes match nothing", Record({}, {}), {"@"}, false},
      // The rendering quotes each member, so a text may span the quotes of two members.
      {"quotes of the rendering",
       Record({"a@halvorn.com", "b@halvorn.com"}, {}),
       {"com\",\"b@"},
       true},
      {"escapes of the rendering", Record({"tab\there@halvorn.com"}, {}), {"tab\\there"}, true},
      // Texts that lie inside one member are looked for in the members; these must agree with
      // the rendering.
      {"the kind's letters inside a member", Record({"mass.ss@halvorn.com"}, {}), {"ss.s"}, true},
      {"the frame between many members",
       Record({"a@halvorn.com", "b@halvorn.com", "c@halvorn.com", "d@halvorn.com"}, {}),
       {",\n    "},
       true},
      {"a letter of the kind name alone", Record({"x@halvorn.com"}, {}), {"s"}, true},
      {"non-ASCII text, ASCII members",
       Record({"kwame.strom@halvorn.com"}, {}),
       {"kwame.str\u00f6m"},
       false},
      {"a Kelvin sign lower-cases to k", Record({"\u212awame@halvorn.com"}, {}), {"kwame@"}, true},
      {"a member with a quotation mark", Record({"a\"b@halvorn.com"}, {}), {"a\\\"b@"}, true},
  };
  MatchScratch scratch;
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesSearch(c.record, c.lowered_texts, scratch), c.want) << c.name;
  }
}

// The search's answer is defined on the lower-cased rendering; the members are only a shortcut
// to it. Every pairing of these members and texts must answer as the rendering does.
TEST(MatchesSearch, MembersAnswerAsTheRenderingDoes) {
  const std::vector<std::string> members = {
      "clara.vance@halvorn.com",
      "Clara.VANCE@Halvorn.COM",
      "o'brien+ops@halvorn.com",
      "a\"b@halvorn.com",
      "back\\slash@halvorn.com",
      "\u00c5SA.\u00d6BERG@halvorn.com",
      "\u212awame@halvorn.com",
      "tab\there@halvorn.com",
      std::string("nul") + std::string(1, '\0') + "x@halvorn.com",
      "del\x7f@halvorn.com",
      "bad\xff@halvorn.com",
      "[ss]: {x}",
      "",
  };
  const std::vector<std::string> texts = {"vance@h", "clara.vance@halvorn.com",
                                          "o'brien", "@halvorn.com",
                                          "\\slash", "\\\\slash",
                                          "a\\\"b",  "\u00e5sa.\u00f6berg",
                                          "kwame",   "\\u212awame",
                                          "\\t",     "tab",
                                          "\\x00",   "nul",
                                          "\\u007f", "\\xff",
                                          "\xff",    "ss]",
                                          "x}",      "m\"",
                                          "COM",     "clara.vance@halvorn.comx",
                                          "a",       "@"};
  MatchScratch scratch;
  for (size_t i = 0; i < members.size(); ++i) {
    // One member alone, and beside the next one, so that a member compared in place meets one
    // that is not.
    const std::vector<std::vector<std::string>> sets = {
        {members[i]}, {members[i], members[(i + 1) % members.size()]}};
    for (const auto& set : sets) {
      const AccountRecord record = {{"technical_emails", AttributeValue::SS(set)}};
      const std::string lowered_rendering =
          base::ToLower(RenderAttributeValue(*aws::FindAttribute(record, "technical_emails")));
      for (size_t t = 0; t < texts.size(); ++t) {
        // Each text alone, then with the next one, which may take the other path.
        const std::vector<std::string> pair = {texts[t], texts[(t + 1) % texts.size()]};
        const bool alone = lowered_rendering.find(pair[0]) != std::string::npos;
        const bool either = alone || lowered_rendering.find(pair[1]) != std::string::npos;
        EXPECT_EQ(MatchesSearch(record, {pair[0]}, scratch), alone)
            << base::Quote(pair[0]) << " in " << base::Quote(lowered_rendering);
        EXPECT_EQ(MatchesSearch(record, pair, scratch), either)
            << base::Quote(pair[0]) << ", " << base::Quote(pair[1]) << " in "
            << base::Quote(lowered_rendering);
      }
    }
  }
}

TEST(MatchesSearch, OtherKindsAreMatchedInTheirRendering) {
  AccountRecord record = {{"technical_emails", AttributeValue::S("Ops@Halvorn.com")}};
  MatchScratch scratch;
  EXPECT_TRUE(MatchesSearch(record, {"s: \"ops@"}, scratch));
  EXPECT_FALSE(MatchesSearch(record, {"ss:"}, scratch));
}

}  // namespace
}  // namespace quillet::awsservices
