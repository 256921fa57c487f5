#include "cmd/contacts.h"
#include "contacts/organisation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "cmd/root.h"

namespace quillet::cmd {
namespace {

using Words = std::vector<std::string>;

std::string joined(const Words& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? "," : "") + words[i];
  return "[" + out + "]";
}

// Log entries without their date-and-time prefix; an entry without one is marked, so that
// a missing prefix fails the comparison.
std::string stripLogPrefixes(const std::string& text) {
  static const std::regex kEntryStart(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return std::regex_replace(text, kEntryStart, "$1");
}

// Jobs that record their calls; add and remove answer with `answer`.
struct FakeJobs {
  std::vector<std::string> calls;
  UpdateResult answer;

  ContactsJobs Jobs() {
    auto update = [this](std::string name) {
      return [this, name](const std::string& account, Words& owners, Words& technicals) {
        calls.push_back(name + " " + account + " owners=" + joined(owners) +
                        " technicals=" + joined(technicals));
        return answer;
      };
    };
    return {
        .display = [this](Words& texts) { calls.push_back("display " + joined(texts)); },
        .add = update("add"),
        .remove = update("remove"),
        .render =
            [](const aws::AttributeValue& v) {
              const Words* members = v.AsStringSet();
              return "{\n  SS: " + joined(members ? *members : Words{}) + "\n}";
            },
    };
  }
};

std::string address(const std::string& local) {
  return local + std::string(contacts::kOrgMailSuffix);
}

TEST(ContactsAction, RefusalsEndTheRunWithFatalLines) {
  const std::string good = address("jane.doe");
  const std::string both =
      "--add / --remove switches are exclusive to each other.  One of which is required when not "
      "searching.\n";
  struct Row {
    Words words;
    std::string log;
  } rows[] = {
      {{"contacts"}, "Must supply one of --search --add or --remove\n"},
      {{"contacts", "--search", ""}, "Must supply one of --search --add or --remove\n"},
      {{"contacts", "--search", "a", "--config", "x"},
       "--search flag is exclusive and cannot be used with any other flags.\n"},
      {{"--config", "x", "contacts", "-s", "a"},
       "--search flag is exclusive and cannot be used with any other flags.\n"},
      {{"contacts", "-s", "a", "--add=false"},
       "--search flag is exclusive and cannot be used with any other flags.\n"},
      {{"contacts", "--add"}, "--account flag is required and must be 12 digits\n"},
      {{"contacts", "--add", "-a", "12345678901", "-o", good},
       "--account flag is required and must be 12 digits\n"},
      {{"contacts", "--remove", "-a", "1234567890123", "-o", good},
       "--account flag is required and must be 12 digits\n"},
      {{"contacts", "--add", "--remove", "-o", good},  // the account is checked first
       "--account flag is required and must be 12 digits\n"},
      {{"contacts", "--add", "-a", "123456789012"},
       "Missing --owner-contacts and/or --technical-contacts flags which are required\n"},
      {{"contacts", "--add", "-a", "123456789012", "-o", good + ",x@example.com"},
       "Contact x@example.com is not a Halvorn email address.\nContact supplied invalid\n"},
      {{"contacts", "--add", "-a", "123456789012", "-o", "JANE@HALVORN.COM"},
       "Contact JANE@HALVORN.COM is not a Halvorn email address.\nContact supplied invalid\n"},
      {{"contacts", "--add", "-a", "123456789012", "-t", "t@example.com", "-o", "o@example.com"},
       "Contact o@example.com is not a Halvorn email address.\nContact supplied invalid\n"},
      {{"contacts", "--add", "-a", "123456789012", "-t", "t@example.com", "-o", good},
       "Contact t@example.com is not a Halvorn email address.\nContacts supplied invalid\n"},
      {{"contacts", "--add", "--remove", "-a", "123456789012", "-o", good}, both},
  };
  for (const Row& row : rows) {
    FakeJobs fake;
    EXPECT_EXIT(RunCommandLine(row.words, fake.Jobs()), testing::ExitedWithCode(1),
                testing::ResultOf(stripLogPrefixes, testing::Eq(row.log)))
        << joined(row.words);
  }
}

TEST(ContactsAction, FailedUpdateEndsWithItsErrorText) {
  FakeJobs fake;
  fake.answer.error = "account missing from the dynamodb table";
  EXPECT_EXIT(RunCommandLine({"contacts", "--remove", "-a", "123456789012", "-o", ""}, fake.Jobs()),
              testing::ExitedWithCode(1),
              testing::ResultOf(stripLogPrefixes,
                                testing::Eq("account missing from the dynamodb table\n")));
}

TEST(ContactsAction, DispatchesToExactlyOneJob) {
  const std::string a = address("a.b"), c = address("c.d");
  struct Row {
    Words words;
    std::string call;
  } rows[] = {
      {{"contacts", "--search", "a,b", "-s", "c"}, "display [a,b,c]"},
      {{"contacts", "-s", "x", "positional", "words"}, "display [x]"},
      {{"contacts", "--add", "-a", "abcdefghijkl", "-o", ""},  // any 12 bytes pass
       "add abcdefghijkl owners=[] technicals=[]"},
      {{"contacts", "--add=true", "--remove=false", "-a", "123456789012", "-t", a + "," + a},
       "add 123456789012 owners=[] technicals=[" + a + "," + a + "]"},
      {{"contacts", "--remove", "-a", "123456789012", "-o", c + "," + a, "-t", "x@halvorn.com.au"},
       "remove 123456789012 owners=[" + c + "," + a + "] technicals=[x@halvorn.com.au]"},
  };
  for (const Row& row : rows) {
    FakeJobs fake;
    testing::internal::CaptureStderr();
    cli::Outcome outcome = RunCommandLine(row.words, fake.Jobs());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.error.ok()) << joined(row.words);
    EXPECT_EQ(fake.calls, Words{row.call}) << joined(row.words);
    EXPECT_EQ(log, "") << joined(row.words);
  }
}

TEST(ContactsAction, LogsUpdateResultByAttributeName) {
  FakeJobs fake;
  fake.answer.attributes = {
      {"technical_emails", aws::AttributeValue::SS({"t@x"})},
      {"account_owners", aws::AttributeValue::SS({"A B"})},
      {"account_owner_emails", aws::AttributeValue::SS({"a.b@x", "c@x"})},
  };
  testing::internal::CaptureStderr();
  cli::Outcome outcome = RunCommandLine(
      {"contacts", "--add", "-a", "123456789012", "-o", address("a.b")}, fake.Jobs());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(outcome.error.ok());
  EXPECT_EQ(stripLogPrefixes(log),
            "{\n  SS: [a.b@x,c@x]\n}\n"
            "{\n  SS: [A B]\n}\n"
            "{\n  SS: [t@x]\n}\n");
  // One entry per value: only the first line of each rendering carries the date and time.
  std::ptrdiff_t prefixed =
      std::count_if(log.begin(), log.end(), [](char ch) { return ch == '/'; });
  EXPECT_EQ(prefixed, 3 * 2);
}

TEST(ValidateContacts, StopsAtTheFirstForeignAddress) {
  EXPECT_TRUE(validateContacts({}));
  EXPECT_TRUE(
      validateContacts({address("x"), "a" + std::string(contacts::kOrgMailSuffix) + ".example"}));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(validateContacts({address("x"), "y@other.com", "z@other.com"}));
  EXPECT_EQ(stripLogPrefixes(testing::internal::GetCapturedStderr()),
            "Contact y@other.com is not a Halvorn email address.\n");
}

}  // namespace
}  // namespace quillet::cmd
