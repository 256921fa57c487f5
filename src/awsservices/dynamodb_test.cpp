// The table operations against the fake account table.
#include "awsservices/dynamodb.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "awsservices/testing/fake_account_table.h"
#include "base/text.h"

namespace quillet::awsservices {
namespace {

using aws::AttributeValue;
using List = std::vector<std::string>;

aws::Item Account(const std::string& id, const List& owners) {
  return {{"account_id", AttributeValue::S(id)},
          {"account_owner_emails", AttributeValue::SS(owners)}};
}

// A table of five accounts in pages of two.
FakeAccountTable FivePages() {
  FakeAccountTable table;
  table.page_size = 2;
  for (const char* id : {"5", "3", "1", "4", "2"}) table.items.push_back(Account(id, {"x"}));
  return table;
}

// What a scan in segments handed over: the ids of each segment's records, in the order given.
base::Result<std::vector<List>> ScanIds(FakeAccountTable& table, int segments) {
  std::vector<List> ids(static_cast<size_t>(segments));
  base::Status scanned = ScanQBXAccounts(table, segments, [&](int segment, AccountRecord& r) {
    ids.at(static_cast<size_t>(segment)).push_back(*FindAttribute(r, "account_id")->AsString());
  });
  if (!scanned.ok()) return scanned;
  return ids;
}

TEST(ScanQBXAccounts, ReadsEveryPageInOrder) {
  FakeAccountTable table = FivePages();
  ::testing::internal::CaptureStderr();
  auto all = ScanIds(table, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all.value(), (std::vector<List>{{"5", "3", "1", "4", "2"}}));
  ASSERT_EQ(table.scans.size(), 3u);
  EXPECT_FALSE(table.scans[0].exclusive_start_key);
  EXPECT_FALSE(table.scans[0].segment) << "one segment is the plain scan";
  EXPECT_EQ(table.scans[1].exclusive_start_key,
            (aws::Item{{"account_id", AttributeValue::S("3")}}));
  EXPECT_EQ(table.scans[0].table_name, "qbx_accounts");
}

// Each segment is paged with its own start keys; its records come to the caller tagged with
// it, and the segments in order are the table in scan order.
TEST(ScanQBXAccounts, SegmentsArePagedOnTheirOwn) {
  FakeAccountTable table = FivePages();
  table.page_size = 1;
  auto scanned = ScanIds(table, 3);
  ASSERT_TRUE(scanned.ok()) << scanned.error().message();
  EXPECT_EQ(scanned.value(), (std::vector<List>{{"5"}, {"3", "1"}, {"4", "2"}}));
  std::vector<std::string> requests;
  for (const aws::ScanRequest& scan : table.scans) {
    ASSERT_TRUE(scan.segment);
    EXPECT_EQ(scan.segment->total, 3);
    requests.push_back(std::to_string(scan.segment->segment) + ":" +
                       (scan.exclusive_start_key
                            ? *FindAttribute(*scan.exclusive_start_key, "account_id")->AsString()
                            : "-"));
  }
  EXPECT_EQ(requests, (List{"0:-", "1:-", "2:-", "1:3", "2:4"}));
}

TEST(ScanQBXAccounts, EmptyTableGivesNoRecords) {
  FakeAccountTable table;
  for (int segments : {1, 4}) {
    auto none = ScanIds(table, segments);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), std::vector<List>(static_cast<size_t>(segments)));
  }
}

// A failure on a later page, of any segment, is logged once here and returned.
TEST(ScanQBXAccounts, FailureOnALaterPage) {
  for (int segments : {1, 2}) {
    SCOPED_TRACE("segments " + std::to_string(segments));
    FakeAccountTable table = FivePages();
    table.before_request = [](const std::string&,
                              FakeAccountTable& t) -> base::Result<void, aws::Error> {
      if (t.scans.size() < 3) return {};
      return FakeServiceError("ProvisionedThroughputExceededException", "slow down");
    };
    ::testing::internal::CaptureStderr();
    auto scan = ScanIds(table, segments);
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
}

// A page that ends where its segment already started from would be asked for forever.
TEST(ScanQBXAccounts, PageWithoutProgressIsAFailure) {
  struct Row {
    const char* name;
    int segments;
    size_t requests;
    std::string failure;
    std::function<void(const aws::ScanRequest&, aws::ScanResponse&)> edit;
  } rows[] = {
      {"the second page repeats its own start key", 1, 2, "page 2 of the scan",
       [](const aws::ScanRequest& request, aws::ScanResponse& answer) {
         if (request.exclusive_start_key) answer.last_evaluated_key = request.exclusive_start_key;
       }},
      {"third page goes back to the second page's start key", 1, 3, "page 3 of the scan",
       [](const aws::ScanRequest& request, aws::ScanResponse& answer) {
         if (request.exclusive_start_key &&
             *FindAttribute(*request.exclusive_start_key, "account_id")->AsString() == "4") {
           answer.last_evaluated_key = aws::Item{{"account_id", AttributeValue::S("3")}};
         }
       }},
      // Segment 1 holds 1, 4, 2: its first page ends at 4, its second page at 4 again.
      {"a segment's second page repeats its start key", 2, 3,
       "page 2 of segment 1 of 2 of the scan",
       [](const aws::ScanRequest& request, aws::ScanResponse& answer) {
         if (request.segment->segment == 1 && request.exclusive_start_key) {
           answer.last_evaluated_key = request.exclusive_start_key;
         }
       }},
      // Segment 0 (5, 3) says its first page ends at 5, then again; segment 1 (1, 4, 2), paged
      // one item at a time, is not asked for more once segment 0 has failed.
      {"one segment fails while another goes on", 2, 4, "page 2 of segment 0 of 2 of the scan",
       [](const aws::ScanRequest& request, aws::ScanResponse& answer) {
         if (request.segment->segment == 0) {
           answer.last_evaluated_key = aws::Item{{"account_id", AttributeValue::S("5")}};
         } else if (answer.items.size() > 1) {
           answer.items.resize(1);
           answer.last_evaluated_key =
               aws::Item{{"account_id", *FindAttribute(answer.items[0], "account_id")}};
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeAccountTable table = FivePages();
    table.edit_scan_answer = row.edit;
    ::testing::internal::CaptureStderr();
    auto scan = ScanIds(table, row.segments);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(scan.ok());
    EXPECT_EQ(scan.error().code(), base::StatusCode::kUnexpectedData);
    const std::string text = "ScanNoProgress: " + row.failure +
                             " of qbx_accounts ended at a key the scan had already "
                             "started from; the scan would never end";
    EXPECT_EQ(scan.error().message(), text);
    EXPECT_EQ(log.substr(20), text + "\n");
    EXPECT_EQ(table.scans.size(), row.requests);
  }
}

// The segment count an operator may set; a bad value is named, quoted, before anything is sent.
TEST(ScanSegmentsSetting, DefaultOrAWholeNumberInRange) {
  const struct {
    std::optional<std::string> value;
    int count;  // 0: refused
  } rows[] = {{std::nullopt, kDefaultScanSegments},
              {"1", 1},
              {"8", 8},
              {"64", 64},
              {"0", 0},
              {"65", 0},
              {"-2", 0},
              {"", 0},
              {"4 ", 0},
              {"+4", 0},
              {"0x4", 0},
              {"99999999999999999999", 0},
              {"4\x1b[2J", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value.value_or("(unset)"));
    auto count = ScanSegmentsSetting([&](std::string_view name) -> std::optional<std::string> {
      return name == "QUILLET_SCAN_SEGMENTS" ? row.value : std::nullopt;
    });
    if (row.count > 0) {
      ASSERT_TRUE(count.ok()) << count.error().message();
      EXPECT_EQ(count.value(), row.count);
      continue;
    }
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error().code(), base::StatusCode::kRefused);
    EXPECT_EQ(count.error().message(),
              "QUILLET_SCAN_SEGMENTS must be a whole number from 1 to 64, not " +
                  base::Quote(*row.value));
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
