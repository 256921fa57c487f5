#include "contacts/update_account.h"

#include <chrono>
#include <unordered_set>
#include <utility>

#include "aws/backoff.h"
#include "awsservices/dynamodb.h"
#include "awsservices/rendering.h"
#include "base/log.h"
#include "base/text.h"
#include "contacts/add_contacts.h"

namespace quillet::contacts {
namespace {

using List = std::vector<std::string>;

// The pause before round r (1 for the second) is a random share of 40 ms * 2^(r-1), at most
// a second, so that racing writers spread out instead of colliding again.
constexpr std::chrono::milliseconds kRoundPauseBase{40};
constexpr std::chrono::milliseconds kRoundPauseCap{1000};

base::Status unexpected(std::string message) {
  return base::Status::Error(base::StatusCode::kUnexpectedData, std::move(message));
}

// The read must have answered with the account asked for: the update is keyed by it.
base::Status checkAccountId(const std::string& account_id, const aws::Item& record) {
  const std::string* text = aws::FindString(record, awsservices::kAccountIdAttribute);
  if (text && *text == account_id) return base::Status::Ok();
  return unexpected("The table answered the read of account " + base::EscapeControls(account_id) +
                    " with " +
                    (text ? "the item of account " + base::EscapeControls(*text)
                          : "an item without an account_id text") +
                    "; nothing was written");
}

// A contact attribute is a string set or absent (an empty set); any other kind would be lost
// by writing the set back, so it stops the job.
base::Result<List> storedMembers(const std::string& account_id, const aws::Item& record,
                                 const char* name) {
  const aws::AttributeValue* value = aws::FindAttribute(record, name);
  if (value == nullptr) return List{};
  if (const List* members = value->AsStringSet()) return *members;
  std::string_view kind = awsservices::KindName(*value);
  return unexpected("Account " + base::EscapeControls(account_id) + ": " + name +
                    " holds a value of kind " + std::string(kind.empty() ? "(none)" : kind) +
                    ", not a string set (SS); nothing was written");
}

// The display names of the owners, each distinct name once, in the order first derived:
// two addresses that differ only in letter case give one name, and a string set may not
// hold a member twice.
List distinctOwnerNames(const List& owner_emails) {
  List names = extractName(owner_emails);
  std::unordered_set<std::string> seen;
  std::erase_if(names, [&](const std::string& name) { return !seen.insert(name).second; });
  return names;
}

// One read-combine-write; kConflict when another writer changed the account in between.
UpdateResult updateOnce(awsservices::AccountTable& table, const std::string& account_id,
                        const List& owner_contacts, const List& technical_contacts,
                        const CombineContacts& combine) {
  auto read = awsservices::GetQBXAccountAccountId(table, account_id);
  if (!read.ok()) return read.error();
  if (!read.value().item) {
    base::LogNotice("Account " + base::EscapeControls(account_id) + " not found in the table");
    return base::Status::Error(base::StatusCode::kNotFound,
                               "account missing from the dynamodb table");
  }
  const aws::Item& record = *read.value().item;
  if (base::Status id = checkAccountId(account_id, record); !id.ok()) return id;
  auto stored_owners = storedMembers(account_id, record, awsservices::kOwnerEmailsAttribute);
  if (!stored_owners.ok()) return stored_owners.error();
  auto stored_technicals =
      storedMembers(account_id, record, awsservices::kTechnicalEmailsAttribute);
  if (!stored_technicals.ok()) return stored_technicals.error();

  auto owner_emails = combine(owner_contacts, stored_owners.value());
  if (!owner_emails.ok()) return owner_emails.error();
  List owner_names = distinctOwnerNames(owner_emails.value());
  auto technical_emails = combine(technical_contacts, stored_technicals.value());
  if (!technical_emails.ok()) return technical_emails.error();

  auto written = awsservices::UpdateContacts(table, account_id, record, owner_emails.value(),
                                             owner_names, technical_emails.value());
  if (!written.ok()) return written.error();
  return std::move(written.value().attributes);
}

}  // namespace

UpdateResult updateAccountContacts(awsservices::AccountTable& table, const aws::RetryHooks& pause,
                                   const std::string& account_id, const List& owner_contacts,
                                   const List& technical_contacts, const CombineContacts& combine) {
  for (int round = 0; round < kMaxUpdateRounds; ++round) {
    if (round > 0) {
      pause.sleep(aws::JitteredDelay(round, kRoundPauseBase, kRoundPauseCap, pause.random()));
    }
    UpdateResult result =
        updateOnce(table, account_id, owner_contacts, technical_contacts, combine);
    if (result.ok() || result.error().code() != base::StatusCode::kConflict) return result;
  }
  return base::Status::Error(
      base::StatusCode::kConflict,
      "Account " + base::EscapeControls(account_id) +
          " kept changing while its contacts were being updated; nothing was written");
}

}  // namespace quillet::contacts
