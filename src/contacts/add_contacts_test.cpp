#include "contacts/add_contacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/organisation.h"
#include "contacts/testing/test_support.h"

namespace quillet::contacts {
namespace {

using List = std::vector<std::string>;

// Three organisation addresses, P < Q < R in byte order.
const std::string P = Org("anna.berg");
const std::string Q = Org("carl.dahl");
const std::string R = Org("eva.fors");

TEST(AddContacts, MergesSortedWithoutRepeats) {
  const std::string lower_b = Org("bob.x");
  const std::string upper_b = Org("Bob.x");
  struct Row {
    const char* name;
    List supplied, stored, want;
  } rows[] = {
      {"both sides", {Q, P}, {R, P}, {P, Q, R}},
      {"repeats in supplied", {P, P, P}, {}, {P}},
      {"nothing supplied", {}, {R, P}, {P, R}},
      {"nothing at all", {}, {}, {}},
      {"repeats in stored", {Q}, {P, P}, {P, Q}},
      {"letter case distinct", {lower_b}, {upper_b}, {upper_b, lower_b}},
      {"prefix sorts first", {P + "x"}, {P}, {P, P + "x"}},
  };
  for (const auto& r : rows) EXPECT_EQ(addContacts(r.supplied, r.stored), r.want) << r.name;
}

TEST(ExtractName, DisplayNamesOfOrganisationAddresses) {
  struct Row {
    std::string local, want;
  } rows[] = {
      {"given.family", "Given Family"},
      {"given.family-second", "Given Family-Second"},
      {"given.o'family", "Given O'Family"},
      {"given.o\u2019family", "Given O\u2019family"},
      {"GIVEN.FAMILY", "GIVEN FAMILY"},
      {"gIVEN.fAMILY", "GIVEN FAMILY"},
      {"given_second.family", "Given_second Family"},
      {"given.second.family", "Given Second Family"},
      {"2nd.given", "2nd Given"},
      {"aa.mcnbb", "Aa McNbb"},
      {"aa.mcdbb", "Aa Mcdbb"},
      {"aamcnbb", "Aamcnbb"},
      {"aaMcnbb", "AaMcNbb"},
      {"aa.Mcnbb-mcnbb", "Aa McNbb-McNbb"},
      {"\u00e9lan.bb", "\u00c9lan Bb"},
      {"given..family", "Given  Family"},
      {"", ""},                                    // the suffix alone
      {"\xffgiven.family", "\ufffdgiven Family"},  // invalid byte joins the word
  };
  List addresses;
  List want;
  for (const auto& r : rows) {
    addresses.push_back(Org(r.local));
    want.push_back(r.want);
  }
  EXPECT_EQ(extractName(addresses), want);
}

TEST(ExtractName, SuffixAnywhereOrNowhere) {
  const std::string suffix(kOrgMailSuffix);
  const List addresses = {
      "given.family" + suffix + suffix, "given" + suffix + ".family",
      "given.family@elsewhere.invalid", "given.family",
      "Given.family" + suffix,          "given.family" + suffix,
  };
  const List want = {
      "Given Family", "Given Family", "Given Family@Elsewhere Invalid",
      "Given Family", "Given Family", "Given Family",
  };
  EXPECT_EQ(extractName(addresses), want);
  EXPECT_EQ(extractName({}), List{});
}

}  // namespace
}  // namespace quillet::contacts
