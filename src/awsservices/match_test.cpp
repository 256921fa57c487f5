#include "awsservices/match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(MatchesSearch, OtherKindsAreMatchedInTheirRendering) {
  AccountRecord record = {{"technical_emails", AttributeValue::S("Ops@Halvorn.com")}};
  MatchScratch scratch;
  EXPECT_TRUE(MatchesSearch(record, {"s: \"ops@"}, scratch));
  EXPECT_FALSE(MatchesSearch(record, {"ss:"}, scratch));
}

}  // namespace
}  // namespace quillet::awsservices
