// The table operations against the fake account table.
#include "awsservices/dynamodb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "awsservices/testing/fake_account_table.h"

namespace quillet::awsservices {
namespace {

using aws::AttributeValue;
using List = std::vector<std::string>;

aws::Item Account(const std::string& id, const List& owners) {
  return {{"account_id", AttributeValue::S(id)},
          {"account_owner_emails", AttributeValue::SS(owners)}};
}

List Ids(const std::vector<AccountRecord>& records) {
  List ids;
  for (const auto& r : records) ids.push_back(*FindAttribute(r, "account_id")->AsString());
  return ids;
}

// A table of five accounts in pages of two.
FakeAccountTable FivePages() {
  FakeAccountTable table;
  table.page_size = 2;
  for (const char* id : {"5", "3", "1", "4", "2"}) table.items.push_back(Account(id, {"x"}));
  return table;
}

TEST(ScanQBXAccounts, ReadsEveryPageInOrder) {
  FakeAccountTable table = FivePages();
  ::testing::internal::CaptureStderr();
  auto all = ScanQBXAccounts(table);
  auto odd = ScanQBXAccounts(table, [](const AccountRecord& r) {
    return (FindAttribute(r, "account_id")->AsString()->back() - '0') % 2 == 1;
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(all.ok() && odd.ok());
  EXPECT_EQ(Ids(all.value()), (List{"5", "3", "1", "4", "2"}));
  EXPECT_EQ(Ids(odd.value()), (List{"5", "3", "1"}));
  ASSERT_EQ(table.scans.size(), 6u);
  EXPECT_FALSE(table.scans[0].exclusive_start_key);
  EXPECT_EQ(table.scans[1].exclusive_start_key,
            (aws::Item{{"account_id", AttributeValue::S("3")}}));
  EXPECT_EQ(table.scans[0].table_name, "qbx_accounts");
}

TEST(ScanQBXAccounts, EmptyTableGivesNoRecords) {
  FakeAccountTable table;
  auto none = ScanQBXAccounts(table);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
}

// A failure on a later page is logged once here and returned; no records come back.
TEST(ScanQBXAccounts, FailureOnALaterPage) {
  FakeAccountTable table = FivePages();
  table.before_request = [](const std::string&,
                            FakeAccountTable& t) -> base::Result<void, aws::Error> {
    if (t.scans.size() < 3) return {};
    return FakeServiceError("ProvisionedThroughputExceededException", "slow down");
  };
  ::testing::internal::CaptureStderr();
  auto scan = ScanQBXAccounts(table);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(scan.ok());
  EXPECT_EQ(scan.error().code(), base::StatusCode::kService);
  const std::string text =
      "ProvisionedThroughputExceededException: slow down\n\tstatus code: 400, request id: "
      "FAKE0REQUEST0ID";
  EXPECT_EQ(scan.error().message(), text);
  EXPECT_EQ(log.substr(20), text + "\n") << "one log entry after its date and time";
  EXPECT_EQ(table.scans.size(), 3u);
}

// A page that ends where the scan already started from would be asked for forever.
TEST(ScanQBXAccounts, PageWithoutProgressIsAFailure) {
  struct Row {
    const char* name;
    size_t failing_page;
    std::function<void(const aws::ScanRequest&, aws::ScanResponse&)> edit;
  } rows[] = {
      {"the second page repeats its own start key", 2,
       [](const aws::ScanRequest& request, aws::ScanResponse& answer) {
         if (request.exclusive_start_key) answer.last_evaluated_key = request.exclusive_start_key;
       }},
      {"third page goes back to the second page's start key", 3,
       [](const aws::ScanRequest& request, aws::ScanResponse& answer) {
         if (request.exclusive_start_key &&
             *FindAttribute(*request.exclusive_start_key, "account_id")->AsString() == "4") {
           answer.last_evaluated_key = aws::Item{{"account_id", AttributeValue::S("3")}};
         }
       }},
  };
  for (const Row& row : rows) {
    FakeAccountTable table = FivePages();
    table.edit_scan_answer = row.edit;
    ::testing::internal::CaptureStderr();
    auto scan = ScanQBXAccounts(table);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(scan.ok()) << row.name;
    EXPECT_EQ(scan.error().code(), base::StatusCode::kUnexpectedData) << row.name;
    const std::string text = "ScanNoProgress: page " + std::to_string(row.failing_page) +
                             " of the scan of qbx_accounts ended at a key the scan had already "
                             "started from; the scan would never end";
    EXPECT_EQ(scan.error().message(), text) << row.name;
    EXPECT_EQ(log.substr(20), text + "\n") << row.name;
    EXPECT_EQ(table.scans.size(), row.failing_page) << row.name;
  }
}

TEST(GetQBXAccountAccountId, KeyIsTheIdByteForByte) {
  FakeAccountTable table;
  table.items = {Account("123456789012", {"x"})};
  for (const std::string id : {"123456789012", "12345678901 "}) {
    auto read = GetQBXAccountAccountId(table, id);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().item.has_value(), id == "123456789012") << id;
    EXPECT_EQ(table.gets.back().key, (aws::Item{{"account_id", AttributeValue::S(id)}}));
    EXPECT_EQ(table.gets.back().table_name, "qbx_accounts");
    EXPECT_TRUE(table.gets.back().consistent_read);
  }
}

TEST(UpdateContacts, WritesTheSetsIfUnchangedSinceTheRead) {
  FakeAccountTable table;
  const aws::Item read = Account("123456789012", {"a"});
  table.items = {read};
  auto written = UpdateContacts(table, "123456789012", read, {"a", "b"}, {"A", "B"}, {});
  ASSERT_TRUE(written.ok()) << written.error().message();
  ASSERT_EQ(table.updates.size(), 1u);
  const aws::UpdateItemRequest& request = table.updates[0];
  EXPECT_EQ(request.key, (aws::Item{{"account_id", AttributeValue::S("123456789012")}}));
  EXPECT_EQ(request.update_expression,
            "SET account_owner_emails = :owneremail, account_owners = :ownername "
            "REMOVE technical_emails");
  EXPECT_EQ(request.condition_expression,
            "attribute_exists(account_id) AND account_owner_emails = :readowneremail AND "
            "attribute_not_exists(technical_emails)");
  EXPECT_EQ(request.return_values, "UPDATED_NEW");
  EXPECT_EQ(written.value().attributes,
            (aws::AttributeMap{{"account_owner_emails", AttributeValue::SS({"a", "b"})},
                               {"account_owners", AttributeValue::SS({"A", "B"})}}));

  // The stored set no longer matches `read`: nothing is written.
  auto lost = UpdateContacts(table, "123456789012", read, {"c"}, {"C"}, {});
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error().code(), base::StatusCode::kConflict);
  EXPECT_EQ(table.writes, 1);
}

}  // namespace
}  // namespace quillet::awsservices
