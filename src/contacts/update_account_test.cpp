// The add and remove jobs' read-combine-write rounds against the fake account table.
#include "contacts/update_account.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "awsservices/testing/fake_account_table.h"
#include "contacts/add_contacts.h"
#include "contacts/remove_contacts.h"
#include "contacts/testing/test_support.h"

namespace quillet::contacts {
namespace {

using aws::AttributeValue;
using std::chrono::milliseconds;
using List = std::vector<std::string>;

const std::string kId = "123456789012";
const std::string kAda = Org("ada.lovelace");
const std::string kMary = Org("mary.mcneil");
const std::string kOps = Org("ops.team");
const std::string kZoe = Org("zoe.mcnamara");

aws::Item Account(const std::string& id, const List& owners, const List& technicals) {
  aws::Item item = {{"account_id", AttributeValue::S(id)},
                    {"account_label", AttributeValue::S("payments-prod")}};
  if (!owners.empty()) item.emplace_back("account_owner_emails", AttributeValue::SS(owners));
  if (!technicals.empty()) item.emplace_back("technical_emails", AttributeValue::SS(technicals));
  return item;
}

// The members of a string-set attribute of an item; empty when it is absent.
List Members(const aws::Item* item, const char* name) {
  const AttributeValue* value = item ? aws::FindAttribute(*item, name) : nullptr;
  const List* members = value ? value->AsStringSet() : nullptr;
  return members ? *members : List{};
}

// A table holding the one account, pauses that are recorded instead of slept, and the jobs.
struct UpdateTest : ::testing::Test {
  awsservices::FakeAccountTable table;
  std::vector<milliseconds> pauses;
  aws::RetryHooks pause{.sleep = [this](milliseconds d) { pauses.push_back(d); },
                        .random = [] { return 0.5; }};

  void SetUp() override { table.items = {Account(kId, {kMary, kAda}, {kOps})}; }

  // Runs the add job with standard error captured into log.
  UpdateResult Add(const List& owners, const List& technicals, const std::string& id = kId) {
    ::testing::internal::CaptureStderr();
    UpdateResult result = AddAccountContacts(table, pause, id, owners, technicals);
    log = LogMessages(::testing::internal::GetCapturedStderr());
    return result;
  }
  UpdateResult Remove(const List& owners, const List& technicals) {
    ::testing::internal::CaptureStderr();
    UpdateResult result = RemoveAccountContacts(table, pause, kId, owners, technicals);
    log = LogMessages(::testing::internal::GetCapturedStderr());
    return result;
  }
  const aws::Item* Stored() { return table.Find(kId); }

  List log;
};

TEST_F(UpdateTest, WrittenInTheFirstRound) {
  UpdateResult result = Add({kZoe, kAda}, {});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(Members(Stored(), "account_owner_emails"), (List{kAda, kMary, kZoe}));
  EXPECT_EQ(Members(Stored(), "account_owners"),
            (List{"Ada Lovelace", "Mary McNeil", "Zoe McNamara"}));
  EXPECT_EQ(Members(Stored(), "technical_emails"), List{kOps});
  EXPECT_EQ(*aws::FindAttribute(*Stored(), "account_label")->AsString(), "payments-prod");
  EXPECT_EQ(result.value(),
            (aws::AttributeMap{{"account_owner_emails", AttributeValue::SS({kAda, kMary, kZoe})},
                               {"technical_emails", AttributeValue::SS({kOps})},
                               {"account_owners", AttributeValue::SS({"Ada Lovelace", "Mary McNeil",
                                                                      "Zoe McNamara"})}}));
  EXPECT_EQ(table.operations, (List{"GetItem", "UpdateItem"}));
  EXPECT_TRUE(pauses.empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(UpdateTest, WrittenAfterOneLostRound) {
  const std::string other = Org("other.writer");
  int updates = 0;
  table.before_request = [&](const std::string& operation,
                             awsservices::FakeAccountTable& t) -> base::Result<void, aws::Error> {
    // Another operator adds a technical contact between the first read and its update.
    if (operation == "UpdateItem" && updates++ == 0) {
      *t.Find(kId) = Account(kId, {kMary, kAda}, {kOps, other});
    }
    return {};
  };
  UpdateResult result = Add({kZoe}, {});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(Members(Stored(), "account_owner_emails"), (List{kAda, kMary, kZoe}));
  EXPECT_EQ(Members(Stored(), "technical_emails"), (List{kOps, other}));
  EXPECT_EQ(table.operations, (List{"GetItem", "UpdateItem", "GetItem", "UpdateItem"}));
  EXPECT_EQ(table.writes, 1);
  EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(20)});
}

TEST_F(UpdateTest, StillLosingAfterTheLastRound) {
  int changes = 0;
  table.before_request = [&](const std::string& operation,
                             awsservices::FakeAccountTable& t) -> base::Result<void, aws::Error> {
    if (operation == "UpdateItem") {
      *t.Find(kId) = Account(kId, {kMary}, {Org("writer." + std::to_string(++changes))});
    }
    return {};
  };
  UpdateResult result = Add({kZoe}, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), base::StatusCode::kConflict);
  EXPECT_EQ(result.error().message(), "Account " + kId +
                                          " kept changing while its contacts were being "
                                          "updated; nothing was written");
  EXPECT_EQ(table.writes, 0);
  EXPECT_EQ(changes, kMaxUpdateRounds);
  EXPECT_EQ(Members(Stored(), "account_owner_emails"), List{kMary});
  // Half of a ceiling that doubles from 40 ms up to a second.
  std::vector<milliseconds> want;
  for (int ms : {20, 40, 80, 160, 320, 500, 500, 500, 500, 500, 500}) want.emplace_back(ms);
  EXPECT_EQ(pauses, want);
  EXPECT_TRUE(log.empty());
}

TEST_F(UpdateTest, AccountVanishingBetweenRounds) {
  table.before_request = [&](const std::string& operation,
                             awsservices::FakeAccountTable& t) -> base::Result<void, aws::Error> {
    if (operation == "UpdateItem") t.items.clear();
    return {};
  };
  UpdateResult result = Add({kZoe}, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), base::StatusCode::kNotFound);
  EXPECT_EQ(result.error().message(), "account missing from the dynamodb table");
  EXPECT_EQ(log, List{"Account " + kId + " not found in the table"});
  EXPECT_TRUE(table.items.empty()) << "the update must not create the item again";
  EXPECT_EQ(table.operations, (List{"GetItem", "UpdateItem", "GetItem"}));
}

TEST_F(UpdateTest, UnknownAccountIsNamedAndNothingWritten) {
  UpdateResult result = Add({kZoe}, {}, "999999999999");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), base::StatusCode::kNotFound);
  EXPECT_EQ(log, List{"Account 999999999999 not found in the table"});
  EXPECT_EQ(table.operations, List{"GetItem"});
}

// The account asked for and the table's texts reach the log escaped; printable ones as they are.
TEST_F(UpdateTest, OutsideTextInMessagesIsEscaped) {
  const std::string id = "12345678901\n";
  const std::string shown = "12345678901\\n";
  EXPECT_FALSE(Add({kZoe}, {}, id).ok());
  EXPECT_EQ(log, List{"Account " + shown + " not found in the table"});

  table.items = {
      {{"account_id", AttributeValue::S(id)}, {"account_owner_emails", AttributeValue::S(kAda)}}};
  UpdateResult refused = Add({kZoe}, {}, id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Account " + shown +
                ": account_owner_emails holds a value of kind S, not a string set (SS); nothing "
                "was written");

  const std::string forged = "ops\x1b[2J\r" + Org("x");
  table.items = {Account(kId, {kMary}, {forged})};
  UpdateResult removed = Remove({}, {forged});
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(log, (List{"Removing contacts :", " - ops\\x1b[2J\\r" + Org("x"),
                       "from existing results in empty contacts is not allowed",
                       " - ops\\x1b[2J\\r" + Org("x")}));
}

TEST_F(UpdateTest, RefusedRemovalWritesNothing) {
  UpdateResult result = Remove({}, {kOps});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), base::StatusCode::kRefused);
  EXPECT_EQ(result.error().message(), "Aborting");
  EXPECT_EQ(log.front(), "Removing contacts :");
  EXPECT_EQ(table.operations, List{"GetItem"});
}

TEST_F(UpdateTest, RemovalRewritesTheDisplayNames) {
  UpdateResult result = Remove({kMary}, {});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(Members(Stored(), "account_owner_emails"), List{kAda});
  EXPECT_EQ(Members(Stored(), "account_owners"), List{"Ada Lovelace"});
  EXPECT_EQ(Members(Stored(), "technical_emails"), List{kOps});
}

TEST_F(UpdateTest, FailedRequestsGiveTheAwsErrorText) {
  for (const char* failing : {"GetItem", "UpdateItem"}) {
    table.before_request = [&](const std::string& operation,
                               awsservices::FakeAccountTable&) -> base::Result<void, aws::Error> {
      if (operation != failing) return {};
      return awsservices::FakeServiceError("ResourceNotFoundException", "no table");
    };
    UpdateResult result = Add({kZoe}, {});
    ASSERT_FALSE(result.ok()) << failing;
    EXPECT_EQ(result.error().code(), base::StatusCode::kService) << failing;
    EXPECT_EQ(result.error().message(),
              "ResourceNotFoundException: no table\n\tstatus code: 400, request id: "
              "FAKE0REQUEST0ID")
        << failing;
    EXPECT_EQ(table.writes, 0);
  }
}

// Two owner addresses that differ only in letter case give one display name: a string set
// may not hold a member twice.
TEST_F(UpdateTest, DisplayNamesAreWrittenOnceEach) {
  const std::string capitalised = Org("Ada.Lovelace");
  UpdateResult result = Add({capitalised}, {});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(Members(Stored(), "account_owner_emails"), (List{capitalised, kAda, kMary}));
  EXPECT_EQ(Members(Stored(), "account_owners"), (List{"Ada Lovelace", "Mary McNeil"}));
}

// The update is keyed by the account asked for, and a read that answers with another account's
// item (or one without an account ID) stops the job.
TEST_F(UpdateTest, UpdateGoesOnlyToTheAccountAskedFor) {
  UpdateResult written = Add({kZoe}, {});
  ASSERT_TRUE(written.ok()) << written.error().message();
  ASSERT_EQ(table.updates.size(), 1u);
  EXPECT_EQ(table.updates[0].key, (aws::Item{{"account_id", AttributeValue::S(kId)}}));

  struct Row {
    AttributeValue id;
    std::string message;
  } rows[] = {
      {AttributeValue::S("999999999999"),
       "The table answered the read of account " + kId +
           " with the item of account 999999999999; nothing was written"},
      {AttributeValue::S("9\x1b]0;pwned\a\r\n2026/01/01 00:00:00 x\xc2\x9b"),
       "The table answered the read of account " + kId +
           " with the item of account 9\\x1b]0;pwned\\a\\r\\n2026/01/01 00:00:00 x\\u009b; "
           "nothing was written"},
      {AttributeValue{AttributeValue::Number{"123456789012"}},
       "The table answered the read of account " + kId +
           " with an item without an account_id text; nothing was written"},
  };
  for (const Row& row : rows) {
    table = awsservices::FakeAccountTable{};
    table.items = {Account(kId, {kMary}, {kOps})};
    table.edit_get_answer = [&](const aws::GetItemRequest&, aws::GetItemResponse& answer) {
      answer.item->front().second = row.id;
    };
    UpdateResult result = Add({kZoe}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), base::StatusCode::kUnexpectedData);
    EXPECT_EQ(result.error().message(), row.message);
    EXPECT_EQ(table.operations, List{"GetItem"});
  }
}

// A contact attribute stored as anything but a string set is never overwritten or removed.
TEST_F(UpdateTest, ContactAttributeOfAnotherKindStopsTheJob) {
  const struct Kind {
    const char* name;
    AttributeValue value;
  } kinds[] = {
      {"S", AttributeValue::S(kOps)},
      {"NULL", AttributeValue{AttributeValue::Null{true}}},
      {"L", AttributeValue{AttributeValue::List{{AttributeValue::S(kOps)}}}},
      {"NS", AttributeValue{AttributeValue::NumberSet{{"1", "2"}}}},
      {"M", AttributeValue{AttributeValue::Map{{{"a", AttributeValue::S(kOps)}}}}},
      {"BOOL", AttributeValue{true}},
  };
  for (const char* attribute : {"account_owner_emails", "technical_emails"}) {
    for (const Kind& kind : kinds) {
      for (bool add : {true, false}) {
        aws::Item item = Account(kId, {kMary, kAda}, {kOps});
        for (auto& [name, value] : item) {
          if (name == attribute) value = kind.value;
        }
        table = awsservices::FakeAccountTable{};
        table.items = {item};
        UpdateResult result = add ? Add({kZoe}, {}) : Remove({kAda}, {});
        const std::string label = std::string(attribute) + " " + kind.name;
        ASSERT_FALSE(result.ok()) << label;
        EXPECT_EQ(result.error().code(), base::StatusCode::kUnexpectedData) << label;
        EXPECT_EQ(result.error().message(), "Account " + kId + ": " + attribute +
                                                " holds a value of kind " + kind.name +
                                                ", not a string set (SS); nothing was written")
            << label;
        EXPECT_EQ(table.operations, List{"GetItem"}) << label;
        EXPECT_EQ(table.items, std::vector<aws::Item>{item}) << label;
        EXPECT_TRUE(log.empty()) << label;
      }
    }
  }
}

// A missing contact attribute counts as an empty set and stays absent when nothing is added.
TEST_F(UpdateTest, MissingContactAttributeCountsAsEmpty) {
  table.items = {Account(kId, {kMary}, {})};
  UpdateResult result = Add({kZoe}, {});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(aws::FindAttribute(*Stored(), "technical_emails"), nullptr);
  EXPECT_EQ(Members(Stored(), "account_owner_emails"), (List{kMary, kZoe}));
  EXPECT_EQ(result.value().size(), 2u) << "only the written values come back";
}

}  // namespace
}  // namespace quillet::contacts
