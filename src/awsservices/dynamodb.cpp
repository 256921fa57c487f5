#include "awsservices/dynamodb.h"

#include <cassert>
#include <charconv>
#include <optional>
#include <unordered_set>
#include <utility>

#include "awsservices/match.h"
#include "base/log.h"
#include "base/text.h"

namespace quillet::awsservices {
namespace {

aws::Item keyOf(const std::string& account_id) {
  return {{kAccountIdAttribute, aws::AttributeValue::S(account_id)}};
}

base::Status serviceFailure(const aws::Error& error) {
  return base::Status::Error(base::StatusCode::kService, error.Text());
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
  std::string condition = std::string("attribute_exists(") + kAccountIdAttribute + ")";
  const std::pair<const char*, const char*> guarded[] = {
      {kOwnerEmailsAttribute, ":readowneremail"}, {kTechnicalEmailsAttribute, ":readtechemail"}};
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

base::Status noProgress(size_t page, int segments, int segment) {
  std::string scan = std::string("the scan of ") + kTableName;
  if (segments > 1) {
    scan = "segment " + std::to_string(segment) + " of " + std::to_string(segments) + " of " + scan;
  }
  return base::Status::Error(base::StatusCode::kUnexpectedData,
                             "ScanNoProgress: page " + std::to_string(page) + " of " + scan +
                                 " ended at a key the scan had already started from; the scan "
                                 "would never end");
}

}  // namespace

base::Result<std::unique_ptr<aws::Session>> GetSession(std::shared_ptr<base::System> system) {
  auto session = aws::NewSession(std::move(system));
  if (!session.ok()) return serviceFailure(session.error());
  return std::move(session).value();
}

base::Result<aws::GetItemResponse> GetQBXAccountAccountId(AccountTable& table,
                                                          const std::string& account_id) {
  // A strongly consistent read: the update's condition would catch a stale one, but only
  // after a wasted round.
  auto answer =
      table.GetItem({.table_name = kTableName, .key = keyOf(account_id), .consistent_read = true});
  if (!answer.ok()) return serviceFailure(answer.error());
  return std::move(answer).value();
}

base::Result<int> ScanSegmentsSetting(const base::EnvReader& env) {
  std::optional<std::string> named = env(kScanSegmentsVariable);
  if (!named) return kDefaultScanSegments;
  int count = 0;
  const char* end = named->data() + named->size();
  auto [last, error] = std::from_chars(named->data(), end, count);
  if (error != std::errc() || last != end || count < 1 || count > kMaxScanSegments) {
    return base::Status::Error(
        base::StatusCode::kRefused,
        std::string(kScanSegmentsVariable) + " must be a whole number from 1 to " +
            std::to_string(kMaxScanSegments) + ", not " + base::Quote(*named));
  }
  return count;
}

base::Status ScanQBXAccounts(AccountTable& table, int segments, const SegmentRecord& record) {
  assert(segments >= 1 && segments <= kMaxScanSegments);
  std::vector<aws::ScanRequest> requests;
  std::vector<aws::ScanVisitor> visitors;
  // Per segment: the keys its pages started from, and its pages so far. A page that ends where
  // its segment already started from would be asked for again and again; a set finds it in
  // the same time on every page, however many pages came before.
  std::vector<std::unordered_set<aws::Item, aws::AttributeMapHash>> start_keys(
      static_cast<size_t>(segments));
  std::vector<size_t> pages(static_cast<size_t>(segments), 0);
  base::Status failure;
  for (int segment = 0; segment < segments; ++segment) {
    aws::ScanRequest request{.table_name = kTableName};
    if (segments > 1) request.segment = aws::ScanSegment{.segment = segment, .total = segments};
    requests.push_back(std::move(request));
    auto& keys = start_keys[static_cast<size_t>(segment)];
    size_t& page = pages[static_cast<size_t>(segment)];
    visitors.push_back(
        {.page =
             [&keys, &page, &failure, segments, segment](const std::optional<aws::Item>& next) {
               if (!failure.ok()) return false;  // another segment has failed
               ++page;
               if (next && !keys.insert(*next).second) {
                 failure = noProgress(page, segments, segment);
                 return false;
               }
               return true;
             },
         .item = [&record, segment](AccountRecord& item) { record(segment, item); }});
  }
  if (auto scanned = table.ScanPages(requests, visitors); !scanned.ok()) {
    failure = serviceFailure(scanned.error());
  }
  if (!failure.ok()) base::LogNotice(failure.message());
  return failure;
}

base::Result<aws::UpdateItemResponse> UpdateContacts(
    AccountTable& table, const std::string& account_id, const AccountRecord& read,
    const std::vector<std::string>& owner_emails, const std::vector<std::string>& owner_names,
    const std::vector<std::string>& technical_emails) {
  const std::vector<WrittenAttribute> written = {
      {kOwnerEmailsAttribute, ":owneremail", &owner_emails},
      {kTechnicalEmailsAttribute, ":techemail", &technical_emails},
      {kOwnerNamesAttribute, ":ownername", &owner_names}};
  aws::UpdateItemRequest request{.table_name = kTableName,
                                 .key = keyOf(account_id),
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
  addReadCondition(read, request);

  auto answer = table.UpdateItem(request);
  if (!answer.ok()) {
    if (answer.error().code == "ConditionalCheckFailedException") {
      return base::Status::Error(base::StatusCode::kConflict, answer.error().Text());
    }
    return serviceFailure(answer.error());
  }
  return std::move(answer).value();
}

base::Status ScanQBXAccountsEmail(
    AccountTable& table, const std::vector<std::string>& search_texts, int segments,
    const std::function<void(int segment, const AccountRecord&)>& found) {
  std::vector<std::string> wanted;
  wanted.reserve(search_texts.size());
  for (const auto& text : search_texts) wanted.push_back(base::ToLower(text));
  MatchScratch scratch;
  return ScanQBXAccounts(table, segments, [&](int segment, AccountRecord& record) {
    if (MatchesSearch(record, wanted, scratch)) found(segment, record);
  });
}

}  // namespace quillet::awsservices
