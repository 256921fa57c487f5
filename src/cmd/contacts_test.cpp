#include "cmd/contacts.h"
#include "contacts/organisation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "cmd/root.h"
#include "cmd/testing/recording_jobs.h"

namespace quillet::cmd {
namespace {

using Words = std::vector<std::string>;

std::string joined(const Words& words) { return RecordingJobs::Joined(words); }

// Log entries without their date-and-time prefix; an entry without one is marked, so that
// a missing prefix fails the comparison.
std::string stripLogPrefixes(const std::string& text) {
  static const std::regex kEntryStart(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return std::regex_replace(text, kEntryStart, "$1");
}

std::string address(const std::string& local) {
  return local + std::string(contacts::kOrgMailSuffix);
}

// The organisation's name in the refusal of a foreign address, as the build sets it.
std::string notOrganisation(const std::string& address) {
  return "Contact " + address + " is not a " + std::string(contacts::kOrgName) +
         " email address.\n";
}

// What a whole run wrote and the exit status it gave, as main would return it.
struct Ended {
  int status;
  std::string out, log;
};

Ended runToEnd(const Words& words, ContactsJobs& jobs) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = EndRun(RunCommandLine(words, jobs, base::RealSystem()));
  std::string log = testing::internal::GetCapturedStderr();
  return {status, testing::internal::GetCapturedStdout(), stripLogPrefixes(log)};
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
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
      // Twelve bytes that are not UTF-8 would make a request body that is not JSON.
      {{"contacts", "--add", "-a", "12345678901\xff", "-o", good},
       "--account flag is required and must be 12 digits\n"},
      {{"contacts", "--add", "-a", "1234567890\xc3(", "-o", good},
       "--account flag is required and must be 12 digits\n"},
      {{"contacts", "--add", "--remove", "-o", good},  // the account is checked first
       "--account flag is required and must be 12 digits\n"},
      {{"contacts", "--add", "-a", "123456789012"},
       "Missing --owner-contacts and/or --technical-contacts flags which are required\n"},
      {{"contacts", "--add", "-a", "123456789012", "-o", good + ",x@example.com"},
       notOrganisation("x@example.com") + "Contact supplied invalid\n"},
      {{"contacts", "--add", "-a", "123456789012", "-o", upper(good)},
       notOrganisation(upper(good)) + "Contact supplied invalid\n"},
      {{"contacts", "--add", "-a", "123456789012", "-t", "t@example.com", "-o", "o@example.com"},
       notOrganisation("o@example.com") + "Contact supplied invalid\n"},
      {{"contacts", "--add", "-a", "123456789012", "-t", "t@example.com", "-o", good},
       notOrganisation("t@example.com") + "Contacts supplied invalid\n"},
      {{"contacts", "--add", "--remove", "-a", "123456789012", "-o", good}, both},
  };
  for (const Row& row : rows) {
    RecordingJobs fake;
    // The fatal line is the last thing written; no job ran.
    Ended ended = runToEnd(row.words, fake);
    EXPECT_EQ(ended.status, 1) << joined(row.words);
    EXPECT_EQ(ended.out, "") << joined(row.words);
    EXPECT_EQ(ended.log, row.log) << joined(row.words);
    EXPECT_EQ(fake.calls, Words{}) << joined(row.words);
  }
}

// A job's failure becomes its fatal log line; a closed standard output ends the run quietly.
TEST(ContactsAction, FailedJobEndsWithItsErrorText) {
  const Words remove = {"contacts", "--remove", "-a", "123456789012", "-o", ""};
  const Words search = {"contacts", "--search", "x"};
  struct Row {
    Words words;
    base::Status failure;
    std::string log;
  } rows[] = {
      {remove,
       base::Status::Error(base::StatusCode::kNotFound, "account missing from the dynamodb table"),
       "account missing from the dynamodb table\n"},
      {remove, base::Status::Error(base::StatusCode::kRefused, "Aborting"), "Aborting\n"},
      {search, base::Status::Error(base::StatusCode::kService, "RequestError: two\nlines"),
       "RequestError: two\nlines\n"},
      {search, base::Status::Error(base::StatusCode::kOutputClosed, "standard output is closed"),
       ""},
  };
  for (const Row& row : rows) {
    RecordingJobs fake;
    fake.update_answer = row.failure;
    fake.display_answer = row.failure;
    Ended ended = runToEnd(row.words, fake);
    EXPECT_EQ(ended.status, 1) << row.failure.message();
    EXPECT_EQ(ended.out, "") << row.failure.message();
    EXPECT_EQ(ended.log, row.log) << row.failure.message();
  }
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
      {{"contacts", "--remove", "-a", "123456789012", "-o", c + "," + a, "-t",
        address("x") + ".au"},
       "remove 123456789012 owners=[" + c + "," + a + "] technicals=[" + address("x") + ".au]"},
  };
  for (const Row& row : rows) {
    RecordingJobs fake;
    Ended ended = runToEnd(row.words, fake);
    EXPECT_EQ(ended.status, 0) << joined(row.words);
    EXPECT_EQ(fake.calls, Words{row.call}) << joined(row.words);
    EXPECT_EQ(ended.out + ended.log, "") << joined(row.words);
  }
}

TEST(ContactsAction, LogsUpdateResultByAttributeName) {
  RecordingJobs fake;
  fake.update_answer = aws::AttributeMap{
      {"technical_emails", aws::AttributeValue::SS({"t@x"})},
      {"account_owners", aws::AttributeValue::SS({"A B"})},
      {"account_owner_emails", aws::AttributeValue::SS({"a.b@x", "c@x"})},
  };
  testing::internal::CaptureStderr();
  cli::Outcome outcome = RunCommandLine(
      {"contacts", "--add", "-a", "123456789012", "-o", address("a.b")}, fake, base::RealSystem());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(outcome.error.ok());
  EXPECT_EQ(stripLogPrefixes(log),
            "{\n  SS: [\"a.b@x\",\"c@x\"]\n}\n"
            "{\n  SS: [\"A B\"]\n}\n"
            "{\n  SS: [\"t@x\"]\n}\n");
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
            notOrganisation("y@other.com"));
}

// Addresses that are not clean text are refused, in list order with the suffix test, before
// anything is sent; the log line shows them quoted.
TEST(ValidateContacts, RefusesInvalidUtf8AndControlCharacters) {
  const std::string suffix(contacts::kOrgMailSuffix);
  struct Row {
    Words contacts;
    std::string log;
  } rows[] = {
      {{address("x"), "\xff\xfe" + suffix},
       R"(Contact "\xff\xfe)" + suffix +
           R"(" is not valid UTF-8.)"
           "\n"},
      {{"y\x1b]0;pwned\x07" + suffix},
       R"(Contact "y\x1b]0;pwned\a)" + suffix +
           R"(" holds a control character.)"
           "\n"},
      {{"tab\there" + suffix},
       R"(Contact "tab\there)" + suffix +
           R"(" holds a control character.)"
           "\n"},
      {{"c1\u009b" + suffix},
       R"(Contact "c1\u009b)" + suffix +
           R"(" holds a control character.)"
           "\n"},
      {{"nl\n"},
       R"(Contact "nl\n" holds a control character.)"
       "\n"},
      // The first failing address decides, whichever test it fails.
      {{"y@other.com", "\xff" + suffix}, notOrganisation("y@other.com")},
  };
  for (const Row& row : rows) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(validateContacts(row.contacts)) << row.log;
    EXPECT_EQ(stripLogPrefixes(testing::internal::GetCapturedStderr()), row.log);
  }
  EXPECT_TRUE(validateContacts({"\u00e9l\u00e8ve" + suffix}));  // letters beyond ASCII pass
}

}  // namespace
}  // namespace quillet::cmd
