// The fake account table held to the real one: one table of cases, run through the
// AccountTable interface against FakeAccountTable and, when QUILLET_CONTRACT_DYNAMODB names the
// endpoint of a local DynamoDB with the table account_table_contract (the end-to-end test
// account_table_contract starts dynalite for it), against DynamoDbAccountTable there. Every
// case must come out the same on both, so the fake cannot drift from the service it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aws/session.h"
#include "awsservices/account_table.h"
#include "awsservices/testing/fake_account_table.h"
#include "base/testing/memory_system.h"

namespace quillet::awsservices {
namespace {

using aws::AttributeValue;
using List = std::vector<std::string>;

constexpr char kContractTable[] = "account_table_contract";
constexpr char kEndpointVariable[] = "QUILLET_CONTRACT_DYNAMODB";

// The tables the cases run against: the fake always, the local DynamoDB when it is named.
std::vector<std::string> Backends() {
  std::vector<std::string> backends = {"fake"};
  if (const char* endpoint = std::getenv(kEndpointVariable); endpoint && *endpoint) {
    backends.push_back("dynalite");
  }
  return backends;
}

// A session for the local DynamoDB that reads nothing of the caller's AWS settings: the
// endpoint, dummy keys, and files that do not exist.
aws::Session* LocalSession() {
  static std::unique_ptr<aws::Session> session = [] {
    std::string endpoint = std::getenv(kEndpointVariable);
    auto system = std::make_shared<base::MemorySystem>();
    system->env = {
        {"AWS_ENDPOINT_URL_DYNAMODB", endpoint},
        {"AWS_ACCESS_KEY_ID", "AKIACONTRACTTEST0000"},
        {"AWS_SECRET_ACCESS_KEY", "contract/test/dummy/secret/000000000000"},
        {"AWS_EC2_METADATA_DISABLED", "true"},
        {"AWS_MAX_ATTEMPTS", "1"},
        {"HOME", "/nonexistent/quillet-contract-home"},
        {"USERPROFILE", "/nonexistent/quillet-contract-home"},
    };
    auto opened = aws::NewSession(system);
    if (!opened.ok()) ADD_FAILURE() << opened.error().Text();
    return opened.ok() ? std::move(opened).value() : nullptr;
  }();
  return session.get();
}

std::unique_ptr<AccountTable> OpenTable(const std::string& backend) {
  if (backend == "fake") return std::make_unique<FakeAccountTable>();
  aws::Session* session = LocalSession();
  return session ? std::make_unique<DynamoDbAccountTable>(*session) : nullptr;
}

aws::Item KeyOf(const std::string& id) { return {{"account_id", AttributeValue::S(id)}}; }

// The attributes as DynamoDB compares them, without the key: "name=SS[a,b] name=S[x]" sorted
// by name, set members sorted; "(no item)" for none.
std::string Describe(const std::optional<aws::Item>& item) {
  if (!item) return "(no item)";
  std::vector<std::string> parts;
  for (const auto& [name, value] : *item) {
    if (name == "account_id") continue;
    std::string text = name + "=";
    if (const List* members = value.AsStringSet()) {
      List sorted = *members;
      std::sort(sorted.begin(), sorted.end());
      text += "SS[";
      for (size_t i = 0; i < sorted.size(); ++i) text += (i ? "," : "") + sorted[i];
      text += "]";
    } else if (const std::string* s = value.AsString()) {
      text += "S[" + *s + "]";
    } else {
      text += "(another kind)";
    }
    parts.push_back(text);
  }
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
  return out;
}

std::optional<aws::Item> Read(AccountTable& table, const std::string& id) {
  // Consistent, as the program reads: the read that follows a write sees it on both tables.
  auto answer =
      table.GetItem({.table_name = kContractTable, .key = KeyOf(id), .consistent_read = true});
  if (!answer.ok()) {
    ADD_FAILURE() << "GetItem " << id << ": " << answer.error().Text();
    return std::nullopt;
  }
  return answer.value().item;
}

// Writes the attributes into the item of `id` with one unconditional SET.
void Seed(AccountTable& table, const std::string& id, const aws::AttributeMap& attributes) {
  if (attributes.empty()) return;
  aws::UpdateItemRequest request{.table_name = kContractTable, .key = KeyOf(id)};
  for (size_t i = 0; i < attributes.size(); ++i) {
    std::string placeholder = ":seed" + std::to_string(i);
    request.update_expression += (i ? ", " : "SET ") + attributes[i].first + " = " + placeholder;
    request.expression_attribute_values.emplace_back(placeholder, attributes[i].second);
  }
  auto written = table.UpdateItem(request);
  ASSERT_TRUE(written.ok()) << "seeding " << id << ": " << written.error().Text();
}

class AccountTableContract : public testing::TestWithParam<std::string> {};

// Each case seeds one item (or none), sends one update to it and reads it back.
TEST_P(AccountTableContract, UpdatesAsTheServiceDoes) {
  const auto SS = [](List members) { return AttributeValue::SS(std::move(members)); };
  const std::string owners = "account_owner_emails", technicals = "technical_emails",
                    names = "account_owners";
  struct Case {
    std::string name;
    aws::AttributeMap seed;
    std::string update, condition;
    aws::AttributeMap values;
    std::string error_code;  // empty: the update succeeds
    std::string returned;    // Describe of the UPDATED_NEW attributes
    std::string after;       // Describe of the item read afterwards
  } cases[] = {
      {"condition-met",
       {{owners, SS({"a", "b"})}},
       "SET account_owner_emails = :new",
       "attribute_exists(account_id) AND account_owner_emails = :read",
       {{":new", SS({"c"})}, {":read", SS({"a", "b"})}},
       "",
       "account_owner_emails=SS[c]",
       "account_owner_emails=SS[c]"},
      {"condition-met-set-in-other-order",
       {{owners, SS({"a", "b"})}},
       "SET account_owner_emails = :new",
       "account_owner_emails = :read",
       {{":new", SS({"c"})}, {":read", SS({"b", "a"})}},
       "",
       "account_owner_emails=SS[c]",
       "account_owner_emails=SS[c]"},
      {"condition-not-met",
       {{owners, SS({"a", "b"})}},
       "SET account_owner_emails = :new",
       "attribute_exists(account_id) AND account_owner_emails = :read",
       {{":new", SS({"c"})}, {":read", SS({"a"})}},
       "ConditionalCheckFailedException",
       "",
       "account_owner_emails=SS[a,b]"},
      {"condition-on-a-set-met-by-a-text",
       {{owners, AttributeValue::S("a")}},
       "SET account_owner_emails = :new",
       "account_owner_emails = :read",
       {{":new", SS({"c"})}, {":read", SS({"a"})}},
       "ConditionalCheckFailedException",
       "",
       "account_owner_emails=S[a]"},
      {"absent-attribute-met",
       {{owners, SS({"a"})}},
       "SET technical_emails = :tech",
       "attribute_exists(account_id) AND account_owner_emails = :read AND "
       "attribute_not_exists(technical_emails)",
       {{":tech", SS({"t"})}, {":read", SS({"a"})}},
       "",
       "technical_emails=SS[t]",
       "account_owner_emails=SS[a] technical_emails=SS[t]"},
      {"absent-attribute-not-met",
       {{owners, SS({"a"})}, {technicals, SS({"t"})}},
       "SET technical_emails = :tech",
       "attribute_exists(account_id) AND attribute_not_exists(technical_emails)",
       {{":tech", SS({"u"})}},
       "ConditionalCheckFailedException",
       "",
       "account_owner_emails=SS[a] technical_emails=SS[t]"},
      {"missing-item-conditional",
       {},
       "SET account_owner_emails = :new",
       "attribute_exists(account_id) AND attribute_not_exists(account_owner_emails)",
       {{":new", SS({"a"})}},
       "ConditionalCheckFailedException",
       "",
       "(no item)"},
      {"missing-item-unconditional",
       {},
       "SET account_owner_emails = :new",
       "",
       {{":new", SS({"a"})}},
       "",
       "account_owner_emails=SS[a]",
       "account_owner_emails=SS[a]"},
      {"set-and-remove",
       {{owners, SS({"a"})}, {technicals, SS({"t"})}},
       "SET account_owners = :names REMOVE technical_emails",
       "technical_emails = :read",
       {{":names", SS({"A"})}, {":read", SS({"t"})}},
       "",
       "account_owners=SS[A]",
       "account_owner_emails=SS[a] account_owners=SS[A]"},
      {"remove-only",
       {{owners, SS({"a"})}, {names, SS({"A"})}, {technicals, SS({"t"})}},
       "REMOVE account_owner_emails, account_owners",
       "",
       {},
       "",
       "",
       "technical_emails=SS[t]"},
      {"remove-what-is-absent",
       {{owners, SS({"a"})}},
       "REMOVE technical_emails",
       "attribute_not_exists(technical_emails)",
       {},
       "",
       "",
       "account_owner_emails=SS[a]"},
      {"empty-set-refused",
       {{owners, SS({"a"})}},
       "SET technical_emails = :tech",
       "",
       {{":tech", SS({})}},
       "ValidationException",
       "",
       "account_owner_emails=SS[a]"},
      {"repeated-member-refused",
       {{owners, SS({"a"})}},
       "SET technical_emails = :tech",
       "",
       {{":tech", SS({"t", "t"})}},
       "ValidationException",
       "",
       "account_owner_emails=SS[a]"},
  };
  std::unique_ptr<AccountTable> table = OpenTable(GetParam());
  ASSERT_TRUE(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "update-" + c.name;
    Seed(*table, id, c.seed);
    auto answer = table->UpdateItem({.table_name = kContractTable,
                                     .key = KeyOf(id),
                                     .update_expression = c.update,
                                     .condition_expression = c.condition,
                                     .expression_attribute_values = c.values,
                                     .return_values = "UPDATED_NEW"});
    if (answer.ok()) {
      EXPECT_EQ("", c.error_code);
      EXPECT_EQ(Describe(answer.value().attributes), c.returned);
    } else {
      EXPECT_EQ(answer.error().code, c.error_code) << answer.error().Text();
      EXPECT_EQ(answer.error().status_code, 400);
    }
    EXPECT_EQ(Describe(Read(*table, id)), c.after);
  }
}

// The keys of each page's items, page by page, from `start`.
std::vector<List> ScanKeys(AccountTable& table, const std::optional<aws::Item>& start) {
  std::vector<List> pages;
  std::vector<std::optional<aws::Item>> last_keys;
  aws::ScanVisitor visitor{
      .page =
          [&](const std::optional<aws::Item>& last_key) {
            pages.emplace_back();
            last_keys.push_back(last_key);
            return true;
          },
      .item =
          [&](aws::Item& item) {
            const AttributeValue* id = aws::FindAttribute(item, "account_id");
            pages.back().push_back(id && id->AsString() ? *id->AsString() : "(no key)");
          }};
  const aws::ScanRequest request{.table_name = kContractTable, .exclusive_start_key = start};
  auto scanned = table.ScanPages(std::span(&request, 1), std::span(&visitor, 1));
  if (!scanned.ok()) ADD_FAILURE() << scanned.error().Text();
  // A page's LastEvaluatedKey is the key of its last item; only the last page has none.
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(last_keys[i].has_value(), i + 1 < pages.size());
    if (last_keys[i] && !pages[i].empty()) {
      EXPECT_EQ(*last_keys[i], KeyOf(pages[i].back()));
    }
  }
  return pages;
}

// Items large enough that the service's 1 MB page ends before the table does; the fake pages
// by count.
TEST_P(AccountTableContract, ScanPagesFromAnyStartKey) {
  std::unique_ptr<AccountTable> table = OpenTable(GetParam());
  ASSERT_TRUE(table);
  if (auto* fake = dynamic_cast<FakeAccountTable*>(table.get())) fake->page_size = 2;
  const std::string bulk(390 * 1000, 'x');
  const List seeded = {"scan-1", "scan-2", "scan-3", "scan-4"};
  for (const std::string& id : seeded)
    Seed(*table, id, {{"account_label", AttributeValue::S(bulk)}});

  std::vector<List> pages = ScanKeys(*table, std::nullopt);
  EXPECT_GE(pages.size(), 2u);
  List all;
  for (const List& page : pages) all.insert(all.end(), page.begin(), page.end());
  List sorted = all;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an item twice";
  for (const std::string& id : seeded) {
    EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id << " never scanned";
  }

  // From any item's key, the scan goes on with the items after it, in the same order.
  for (size_t from = 0; from < all.size(); ++from) {
    SCOPED_TRACE("from " + all[from]);
    List rest;
    for (const List& page : ScanKeys(*table, KeyOf(all[from]))) {
      rest.insert(rest.end(), page.begin(), page.end());
    }
    EXPECT_EQ(rest, List(all.begin() + static_cast<std::ptrdiff_t>(from) + 1, all.end()));
  }
}

// The keys of each segment's items when `total` segments are read side by side.
base::Result<std::vector<List>, aws::Error> SegmentKeys(AccountTable& table, int total) {
  std::vector<List> segments(static_cast<size_t>(total));
  std::vector<aws::ScanRequest> requests;
  std::vector<aws::ScanVisitor> visitors;
  for (int segment = 0; segment < total; ++segment) {
    requests.push_back({.table_name = kContractTable,
                        .segment = aws::ScanSegment{.segment = segment, .total = total}});
    List& keys = segments[static_cast<size_t>(segment)];
    visitors.push_back({.page = [](const std::optional<aws::Item>&) { return true; },
                        .item =
                            [&keys](aws::Item& item) {
                              const AttributeValue* id = aws::FindAttribute(item, "account_id");
                              keys.push_back(id && id->AsString() ? *id->AsString() : "(no key)");
                            }});
  }
  auto scanned = table.ScanPages(requests, visitors);
  if (!scanned.ok()) return scanned.error();
  return segments;
}

// Segments read side by side and put in their order are the table in the order of one scan,
// whatever their count; a start key from another segment is refused.
TEST_P(AccountTableContract, SegmentsInOrderAreTheScan) {
  std::unique_ptr<AccountTable> table = OpenTable(GetParam());
  ASSERT_TRUE(table);
  if (auto* fake = dynamic_cast<FakeAccountTable*>(table.get())) fake->page_size = 3;
  for (int i = 0; i < 24; ++i) {
    Seed(*table, "segment-" + std::to_string(i), {{"account_label", AttributeValue::S("s")}});
  }
  List all;
  for (const List& page : ScanKeys(*table, std::nullopt))
    all.insert(all.end(), page.begin(), page.end());
  for (int total : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE("segments " + std::to_string(total));
    auto segments = SegmentKeys(*table, total);
    ASSERT_TRUE(segments.ok()) << segments.error().Text();
    List joined;
    for (const List& keys : segments.value()) joined.insert(joined.end(), keys.begin(), keys.end());
    EXPECT_EQ(joined, all);
    if (total < 2 || segments.value()[1].empty()) continue;
    const aws::ScanRequest stray{.table_name = kContractTable,
                                 .exclusive_start_key = KeyOf(segments.value()[1].front()),
                                 .segment = aws::ScanSegment{.segment = 0, .total = total}};
    const aws::ScanVisitor ignore{.page = [](const std::optional<aws::Item>&) { return true; },
                                  .item = [](aws::Item&) {}};
    auto refused = table->ScanPages(std::span(&stray, 1), std::span(&ignore, 1));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "ValidationException");
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, AccountTableContract, testing::ValuesIn(Backends()),
                         [](const testing::TestParamInfo<std::string>& backend) {
                           return backend.param;
                         });

}  // namespace
}  // namespace quillet::awsservices
