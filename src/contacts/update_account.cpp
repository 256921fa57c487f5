#include "contacts/update_account.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "awsservices/dynamodb.h"
#include "base/log.h"
#include "contacts/add_contacts.h"

namespace quillet::contacts {
namespace {

// Enough rounds for a score of operators changing one account at the same moment.
constexpr int kMaxUpdateRounds = 12;

// The members of a string-set attribute; a missing attribute or one of another kind
// counts as an empty set.
std::vector<std::string> storedMembers(const aws::Item& record, const char* name) {
  const aws::AttributeValue* value = aws::FindAttribute(record, name);
  const std::vector<std::string>* members = value ? value->AsStringSet() : nullptr;
  return members ? *members : std::vector<std::string>{};
}

// A random pause before the next round, growing with the round, so that racing writers
// spread out instead of colliding again.
void pauseBeforeRound(int round) {
  static std::mt19937 random{std::random_device{}()};
  int ceiling_ms = std::min(1000, 20 << std::min(round, 6));
  std::uniform_int_distribution<int> pause_ms(0, ceiling_ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
}

}  // namespace

UpdateResult updateAccountContacts(const std::string& account_id,
                                   const std::vector<std::string>& owner_contacts,
                                   const std::vector<std::string>& technical_contacts,
                                   const CombineContacts& combine) {
  auto session = awsservices::GetSession();
  for (int round = 0; round < kMaxUpdateRounds; ++round) {
    if (round > 0) pauseBeforeRound(round);
    aws::GetItemResponse read = awsservices::GetQBXAccountAccountId(*session, account_id);
    if (!read.item) {
      base::LogNotice("Account " + account_id + " not found in the table");
      return {.attributes = {}, .error = "account missing from the dynamodb table"};
    }
    // The combining operations may extend the list they are given; each round starts
    // from the lists as supplied.
    std::vector<std::string> owners = owner_contacts;
    std::vector<std::string> owner_emails =
        combine(owners, storedMembers(*read.item, "account_owner_emails"));
    std::vector<std::string> owner_names = extractName(owner_emails);
    std::vector<std::string> technicals = technical_contacts;
    std::vector<std::string> technical_emails =
        combine(technicals, storedMembers(*read.item, "technical_emails"));

    awsservices::UpdateOutcome outcome =
        awsservices::UpdateContacts(*session, read, owner_emails, owner_names, technical_emails);
    if (outcome.written) return {.attributes = std::move(outcome.answer.attributes), .error = {}};
  }
  base::LogFatal("Account " + account_id +
                 " kept changing while its contacts were being updated; nothing was written");
}

}  // namespace quillet::contacts
