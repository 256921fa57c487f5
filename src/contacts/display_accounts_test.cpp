#include "contacts/display_accounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "awsservices/testing/fake_account_table.h"
#include "contacts/organisation.h"
#include "contacts/testing/test_support.h"

namespace quillet::contacts {
namespace {

using aws::AttributeValue;

aws::Item Account(const std::string& id, const std::string& label, const std::string& root,
                  std::vector<std::string> owners, AttributeValue technicals) {
  return {{"account_id", AttributeValue::S(id)},
          {"account_label", AttributeValue::S(label)},
          {"account_email", AttributeValue::S(root)},
          {"account_owner_emails", AttributeValue::SS(std::move(owners))},
          {"technical_emails", std::move(technicals)}};
}

// Runs the report over the table; gives standard output, and standard error's log messages.
struct Report {
  base::Status status;
  std::string out;
  std::vector<std::string> log;
};
Report Display(awsservices::FakeAccountTable& table, const std::vector<std::string>& texts,
               int segments = 1) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  base::Status status = DisplayAccounts(table, texts, segments);
  std::string out = ::testing::internal::GetCapturedStdout();
  return {status, out, LogMessages(::testing::internal::GetCapturedStderr())};
}

TEST(DisplayAccounts, OneBlockPerMatchingAccountInScanOrder) {
  const std::string managed = "aws-payments@" + std::string(kManagedRootDomain);
  const std::string outside = "finance-dl" + std::string(kOrgMailSuffix);
  awsservices::FakeAccountTable table;
  table.page_size = 1;
  table.items = {
      Account("222222222222", "", outside, {Org("alan.turing")},
              AttributeValue::SS({Org("ada.lovelace")})),
      Account("333333333333", "sandbox", "x@elsewhere.example", {Org("edsger.dijkstra")},
              AttributeValue::SS({Org("grace.hopper")})),
      Account("111111111111", "payments-prod", managed, {Org("ada.lovelace"), Org("b")},
              AttributeValue::S(Org("not.a.set"))),
  };
  const std::string notice =
      "\t ** Notice account email is a distribution list and NOT managed by " +
      std::string(kMailSystemName) +
      "\n\t ** Modifing this list will have no impact on notifications\n\n";
  const std::string report = "\nAccount 222222222222 [] - root email [" + outside + "]\n" + notice +
                             "\tOwner Contact:\n\t\t" + Org("alan.turing") +
                             "\n\tTech Account Notifications:\n\t\t" + Org("ada.lovelace") + "\n" +
                             "\nAccount 111111111111 [payments-prod] - root email [" + managed +
                             "]\n\tOwner Contact:\n\t\t" + Org("ada.lovelace") + "\n\t\t" +
                             Org("b") + "\n\tTech Account Notifications:\n";
  // Read in segments side by side, the table's pages come interleaved; the report keeps the
  // order of one scan. Requests: one per page of one item, and one for an empty segment.
  const struct {
    int segments;
    size_t requests;
  } rows[] = {{1, 3}, {2, 3}, {3, 3}, {4, 4}};
  for (const auto& row : rows) {
    SCOPED_TRACE("segments " + std::to_string(row.segments));
    table.scans.clear();
    Report run = Display(table, {"LOVELACE"}, row.segments);
    ASSERT_TRUE(run.status.ok()) << run.status.message();
    EXPECT_TRUE(run.log.empty());
    EXPECT_EQ(run.out, report);
    EXPECT_EQ(table.scans.size(), row.requests);
  }
}

// Table values cannot add lines to the report or reach the terminal as escape sequences.
TEST(DisplayAccounts, ControlCharactersOfValuesAreEscaped) {
  const std::string managed = "root@" + std::string(kManagedRootDomain);
  awsservices::FakeAccountTable table;
  table.items = {Account("1111\r11111111",
                         "sandbox]\n\tOwner Contact:\n\t\tattacker" + std::string(kOrgMailSuffix),
                         managed + "\x1b[8m", {"a\x1b[8mhidden" + Org("x"), "b\u009b2J" + Org("y")},
                         AttributeValue::SS({"tab\tstays\x7f" + Org("z")}))};
  Report run = Display(table, {"x"});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.out, "\nAccount 1111\\r11111111 [sandbox]\\n\tOwner Contact:\\n\t\tattacker" +
                         std::string(kOrgMailSuffix) + "] - root email [" + managed +
                         "\\x1b[8m]\n\tOwner Contact:\n\t\ta\\x1b[8mhidden" + Org("x") +
                         "\n\t\tb\\u009b2J" + Org("y") +
                         "\n\tTech Account Notifications:\n\t\ttab\tstays\\u007f" + Org("z") +
                         "\n");
}

TEST(DisplayAccounts, NoMatchPrintsNothing) {
  awsservices::FakeAccountTable table;
  table.items = {Account("111111111111", "l", "r", {Org("a")}, AttributeValue::SS({Org("b")}))};
  Report run = Display(table, {"nobody"});
  EXPECT_TRUE(run.status.ok());
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.log.empty());
}

// A failed scan is named once by the scan; the caller names it again as it ends the run.
TEST(DisplayAccounts, FailedScanPrintsNothingAndGivesTheError) {
  awsservices::FakeAccountTable table;
  table.page_size = 1;
  table.items = {Account("111111111111", "l", "r", {Org("a")}, AttributeValue::SS({Org("b")})),
                 Account("222222222222", "l", "r", {Org("a")}, AttributeValue::SS({Org("b")}))};
  table.before_request = [](const std::string&,
                            awsservices::FakeAccountTable& t) -> base::Result<void, aws::Error> {
    if (t.scans.size() < 2) return {};
    return awsservices::FakeServiceError("InternalServerError", "page two failed");
  };
  const std::string text =
      "InternalServerError: page two failed\n\tstatus code: 400, request id: FAKE0REQUEST0ID";
  // In two segments the failing request is the second segment's first, after the first
  // segment's match has been found.
  for (int segments : {1, 2}) {
    SCOPED_TRACE("segments " + std::to_string(segments));
    table.scans.clear();
    Report run = Display(table, {"a"}, segments);
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.code(), base::StatusCode::kService);
    EXPECT_EQ(run.status.message(), text);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.log, std::vector<std::string>{text});
  }
}

}  // namespace
}  // namespace quillet::contacts
