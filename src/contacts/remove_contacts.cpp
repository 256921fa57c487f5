#include "contacts/remove_contacts.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "base/log.h"
#include "base/text.h"

namespace quillet::contacts {
namespace {

std::vector<std::string> sortedUnique(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

bool sortedContains(const std::vector<std::string>& sorted, const std::string& text) {
  return std::binary_search(sorted.begin(), sorted.end(), text);
}

// One notice per distinct supplied address that is not stored, in the supplied order.
void noticeUnknown(const std::vector<std::string>& supplied,
                   const std::vector<std::string>& sorted_stored) {
  std::unordered_set<std::string_view> named;
  for (const std::string& address : supplied) {
    if (sortedContains(sorted_stored, address) || !named.insert(address).second) continue;
    base::LogNotice("Contact " + base::EscapeControls(address) +
                    " is not among the existing contacts; nothing to remove");
  }
}

// Names both lists in notices; the caller's fatal line "Aborting" closes the refusal.
base::Status refuseEmptyResult(const std::vector<std::string>& supplied,
                               const std::vector<std::string>& stored) {
  base::LogNotice("Removing contacts :");
  for (const std::string& address : supplied) {
    base::LogNotice(" - " + base::EscapeControls(address) + "\n");
  }
  base::LogNotice("from existing results in empty contacts is not allowed");
  for (const std::string& member : stored)
    base::LogNotice(" - " + base::EscapeControls(member) + "\n");
  return base::Status::Error(base::StatusCode::kRefused, "Aborting");
}

}  // namespace

base::Result<std::vector<std::string>> removeContacts(const std::vector<std::string>& supplied,
                                                      const std::vector<std::string>& stored) {
  std::vector<std::string> remaining = sortedUnique(stored);
  noticeUnknown(supplied, remaining);
  const std::vector<std::string> removed = sortedUnique(supplied);
  std::erase_if(remaining,
                [&](const std::string& member) { return sortedContains(removed, member); });
  if (remaining.empty()) return refuseEmptyResult(supplied, stored);
  return remaining;
}

UpdateResult RemoveAccountContacts(awsservices::AccountTable& table, const aws::RetryHooks& pause,
                                   const std::string& account_id,
                                   const std::vector<std::string>& owner_contacts,
                                   const std::vector<std::string>& technical_contacts) {
  return updateAccountContacts(table, pause, account_id, owner_contacts, technical_contacts,
                               removeContacts);
}

}  // namespace quillet::contacts
