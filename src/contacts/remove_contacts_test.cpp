#include "contacts/remove_contacts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "contacts/organisation.h"

namespace quillet::contacts {
namespace {

using List = std::vector<std::string>;

std::string Org(std::string_view local) { return std::string(local) + std::string(kOrgMailSuffix); }

// Three organisation addresses, P < Q < R in byte order, and one more that is never stored.
const std::string P = Org("anna.berg");
const std::string Q = Org("carl.dahl");
const std::string R = Org("eva.fors");
const std::string X = Org("xavier.young");

constexpr std::string_view kTimePrefix = "YYYY/MM/DD HH:MM:SS ";

std::string NotStored(const std::string& address) {
  return "Contact " + address + " is not among the existing contacts; nothing to remove";
}

// The messages of the log lines in captured standard error, without their time prefix.
List LogMessages(const std::string& captured) {
  List messages;
  std::istringstream lines(captured);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_GE(line.size(), kTimePrefix.size()) << line;
    messages.push_back(line.substr(std::min(line.size(), kTimePrefix.size())));
  }
  return messages;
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
    const List before = r.supplied;
    testing::internal::CaptureStderr();
    const List got = removeContacts(r.supplied, r.stored);
    const List notices = LogMessages(testing::internal::GetCapturedStderr());
    EXPECT_EQ(got, r.want) << r.name;
    EXPECT_EQ(notices, r.notices) << r.name;
    EXPECT_EQ(r.supplied, before) << r.name;
  }
}

std::string EscapeRegex(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".[]{}()\\*+?|^$").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A pattern for exactly these log lines on standard error.
std::string LogLinesPattern(const List& messages) {
  const std::string time = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
  std::string pattern = "^";
  for (const auto& m : messages) pattern += time + EscapeRegex(m) + "\n";
  return pattern + "$";
}

TEST(RemoveContactsDeathTest, RefusesAnEmptyResult) {
  const std::string refused = "from existing results in empty contacts is not allowed";
  struct Row {
    const char* name;
    List supplied, stored, lines;
  } rows[] = {
      {"last member", {P}, {P}, {"Removing contacts :", " - " + P, refused, " - " + P, "Aborting"}},
      {"nothing at all", {}, {}, {"Removing contacts :", refused, "Aborting"}},
      {"lists as given",
       {Q, P, Q},
       {Q, P},
       {"Removing contacts :", " - " + Q, " - " + P, " - " + Q, refused, " - " + Q, " - " + P,
        "Aborting"}},
      {"unknown named first",
       {R},
       {},
       {NotStored(R), "Removing contacts :", " - " + R, refused, "Aborting"}},
  };
  for (const auto& r : rows) {
    EXPECT_EXIT(removeContacts(r.supplied, r.stored), testing::ExitedWithCode(1),
                LogLinesPattern(r.lines))
        << r.name;
  }
}

}  // namespace
}  // namespace quillet::contacts
