#include "awsservices/dynamodb.h"

#include <utility>

#include "awsservices/match.h"
#include "base/log.h"
#include "base/text.h"

namespace quillet::awsservices {
namespace {

constexpr char kKeyAttribute[] = "account_id";
constexpr char kOwnerEmails[] = "account_owner_emails";
constexpr char kTechnicalEmails[] = "technical_emails";
constexpr char kOwnerNames[] = "account_owners";

aws::Item KeyOf(const std::string& account_id) {
  return {{kKeyAttribute, aws::AttributeValue::S(account_id)}};
}

// One attribute that the contact update writes.
struct WrittenAttribute {
  const char* name;
  const char* placeholder;
  const std::vector<std::string>* members;
};

// "SET a = :a, ..." for the non-empty lists, then "REMOVE b, ..." for the empty ones:
// DynamoDB refuses an empty string set.
std::string updateExpression(const std::vector<WrittenAttribute>& attributes) {
  std::string set_clause, remove_clause;
  for (const auto& a : attributes) {
    std::string& clause = a.members->empty() ? remove_clause : set_clause;
    clause += clause.empty() ? (a.members->empty() ? "REMOVE " : "SET ") : ", ";
    clause += a.name;
    if (!a.members->empty()) clause += std::string(" = ") + a.placeholder;
  }
  if (set_clause.empty()) return remove_clause;
  return remove_clause.empty() ? set_clause : set_clause + " " + remove_clause;
}

// The item must still exist and hold both contact sets exactly as they were read.
void addReadCondition(const AccountRecord& read, aws::UpdateItemRequest& request) {
  std::string condition = std::string("attribute_exists(") + kKeyAttribute + ")";
  const std::pair<const char*, const char*> guarded[] = {{kOwnerEmails, ":readowneremail"},
                                                         {kTechnicalEmails, ":readtechemail"}};
  for (const auto& [name, placeholder] : guarded) {
    condition += " AND ";
    if (const aws::AttributeValue* value = aws::FindAttribute(read, name)) {
      condition += std::string(name) + " = " + placeholder;
      request.expression_attribute_values.emplace_back(placeholder, *value);
    } else {
      condition += std::string("attribute_not_exists(") + name + ")";
    }
  }
  request.condition_expression = std::move(condition);
}

}  // namespace

std::unique_ptr<aws::Session> GetSession() {
  auto session = aws::NewSession();
  if (!session.ok()) base::LogFatal(session.error().Text());
  return std::move(session).value();
}

aws::GetItemResponse GetQBXAccountAccountId(aws::Session& session, const std::string& account_id) {
  aws::DynamoDbClient client(session, kRegion);
  auto answer = client.GetItem({.table_name = kTableName, .key = KeyOf(account_id)});
  if (!answer.ok()) base::LogFatal(answer.error().Text());
  return std::move(answer).value();
}

base::Result<std::vector<AccountRecord>, aws::Error> ScanQBXAccounts(aws::Session& session,
                                                                     const RecordFilter& keep) {
  aws::DynamoDbClient client(session, kRegion);
  std::vector<AccountRecord> records;
  aws::ScanRequest request{.table_name = kTableName, .exclusive_start_key = std::nullopt};
  while (true) {
    auto page = client.Scan(request);
    if (!page.ok()) {
      base::LogNotice(page.error().Text());
      return page.error();
    }
    aws::ScanResponse& answer = page.value();
    if (!keep && records.empty()) {
      records = std::move(answer.items);
    } else {
      for (AccountRecord& record : answer.items) {
        if (!keep || keep(record)) records.push_back(std::move(record));
      }
    }
    if (!answer.last_evaluated_key) return records;
    request.exclusive_start_key = std::move(answer.last_evaluated_key);
  }
}

UpdateOutcome UpdateContacts(aws::Session& session, const aws::GetItemResponse& read,
                             const std::vector<std::string>& owner_emails,
                             const std::vector<std::string>& owner_names,
                             const std::vector<std::string>& technical_emails) {
  const AccountRecord& record = *read.item;
  const aws::AttributeValue* id = aws::FindAttribute(record, kKeyAttribute);
  const std::string* id_text = id ? id->AsString() : nullptr;

  const std::vector<WrittenAttribute> written = {
      {kOwnerEmails, ":owneremail", &owner_emails},
      {kTechnicalEmails, ":techemail", &technical_emails},
      {kOwnerNames, ":ownername", &owner_names}};
  aws::UpdateItemRequest request{.table_name = kTableName,
                                 .key = KeyOf(id_text ? *id_text : std::string()),
                                 .update_expression = updateExpression(written),
                                 .condition_expression = {},
                                 .expression_attribute_values = {},
                                 .return_values = "UPDATED_NEW"};
  for (const auto& a : written) {
    if (!a.members->empty()) {
      request.expression_attribute_values.emplace_back(a.placeholder,
                                                       aws::AttributeValue::SS(*a.members));
    }
  }
  addReadCondition(record, request);

  aws::DynamoDbClient client(session, kRegion);
  auto answer = client.UpdateItem(request);
  if (!answer.ok()) {
    if (answer.error().code == "ConditionalCheckFailedException") return {};
    base::LogFatal(answer.error().Text());
  }
  return {.written = true, .answer = std::move(answer).value()};
}

std::vector<AccountRecord> ScanQBXAccountsEmail(aws::Session& session,
                                                const std::vector<std::string>& search_texts) {
  std::vector<std::string> wanted;
  wanted.reserve(search_texts.size());
  for (const auto& text : search_texts) wanted.push_back(base::ToLower(text));

  // Records are tested page by page as the scan reads them; the whole table has still been
  // read before the result is given back, and a failed page gives no result at all.
  MatchScratch scratch;
  auto scan = ScanQBXAccounts(
      session, [&](const AccountRecord& record) { return MatchesSearch(record, wanted, scratch); });
  if (!scan.ok()) base::LogFatal(scan.error().Text());
  return std::move(scan).value();
}

}  // namespace quillet::awsservices
