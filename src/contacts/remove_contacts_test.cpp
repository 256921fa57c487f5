#include "contacts/remove_contacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/testing/test_support.h"

namespace quillet::contacts {
namespace {

using List = std::vector<std::string>;

// Three organisation addresses, P < Q < R in byte order, and one more that is never stored.
const std::string P = Org("anna.berg");
const std::string Q = Org("carl.dahl");
const std::string R = Org("eva.fors");
const std::string X = Org("xavier.young");

std::string NotStored(const std::string& address) {
  return "Contact " + address + " is not among the existing contacts; nothing to remove";
}

TEST(RemoveContacts, StoredMembersLessSuppliedOnes) {
  const std::string upper_p = Org("Anna.berg");
  struct Row {
    const char* name;
    List supplied, stored, want, notices;
  } rows[] = {
      {"one stored", {P}, {P, Q}, {Q}, {}},
      {"not stored", {R}, {P, Q}, {P, Q}, {NotStored(R)}},
      {"supplied twice", {P, P}, {P, Q}, {Q}, {}},
      {"supplied three times", {P, P, P}, {P, Q}, {Q}, {}},
      {"unknown twice, named once", {R, R}, {P}, {P}, {NotStored(R)}},
      {"nothing supplied", {}, {Q, P}, {P, Q}, {}},
      {"stored repeats dropped", {}, {Q, P, Q}, {P, Q}, {}},
      {"letter case distinct", {upper_p}, {P, Q}, {P, Q}, {NotStored(upper_p)}},
      {"unknowns in supplied order", {X, P, R, X}, {P, Q}, {Q}, {NotStored(X), NotStored(R)}},
  };
  for (const auto& r : rows) {
    testing::internal::CaptureStderr();
    const auto got = removeContacts(r.supplied, r.stored);
    const List notices = LogMessages(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(got.ok()) << r.name << ": " << got.error().message();
    EXPECT_EQ(got.value(), r.want) << r.name;
    EXPECT_EQ(notices, r.notices) << r.name;
  }
}

TEST(RemoveContacts, RefusesAnEmptyResultNamingBothLists) {
  const std::string refused = "from existing results in empty contacts is not allowed";
  struct Row {
    const char* name;
    List supplied, stored, notices;
  } rows[] = {
      {"last member", {P}, {P}, {"Removing contacts :", " - " + P, refused, " - " + P}},
      {"nothing at all", {}, {}, {"Removing contacts :", refused}},
      {"lists as given",
       {Q, P, Q},
       {Q, P},
       {"Removing contacts :", " - " + Q, " - " + P, " - " + Q, refused, " - " + Q, " - " + P}},
      {"unknown named first", {R}, {}, {NotStored(R), "Removing contacts :", " - " + R, refused}},
  };
  for (const auto& r : rows) {
    testing::internal::CaptureStderr();
    const auto got = removeContacts(r.supplied, r.stored);
    EXPECT_EQ(LogMessages(testing::internal::GetCapturedStderr()), r.notices) << r.name;
    ASSERT_FALSE(got.ok()) << r.name;
    EXPECT_EQ(got.error().code(), base::StatusCode::kRefused) << r.name;
    EXPECT_EQ(got.error().message(), "Aborting") << r.name;
  }
}

}  // namespace
}  // namespace quillet::contacts
