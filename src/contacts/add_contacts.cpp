#include "contacts/add_contacts.h"

#include <algorithm>

#include "base/text.h"
#include "contacts/organisation.h"

namespace quillet::contacts {

std::vector<std::string> addContacts(const std::vector<std::string>& supplied,
                                     const std::vector<std::string>& stored) {
  std::vector<std::string> merged;
  merged.reserve(supplied.size() + stored.size());
  merged.insert(merged.end(), supplied.begin(), supplied.end());
  merged.insert(merged.end(), stored.begin(), stored.end());
  std::sort(merged.begin(), merged.end());
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  return merged;
}

std::vector<std::string> extractName(const std::vector<std::string>& addresses) {
  std::vector<std::string> names;
  names.reserve(addresses.size());
  for (const std::string& address : addresses) {
    // The suffix goes first: it holds a dot of its own.
    std::string name = base::ReplaceAll(address, kOrgMailSuffix, "");
    name = base::TitleCase(base::ReplaceAll(name, ".", " "));
    names.push_back(base::ReplaceAll(name, "Mcn", "McN"));
  }
  return names;
}

UpdateResult AddAccountContacts(awsservices::AccountTable& table, const aws::RetryHooks& pause,
                                const std::string& account_id,
                                const std::vector<std::string>& owner_contacts,
                                const std::vector<std::string>& technical_contacts) {
  return updateAccountContacts(
      table, pause, account_id, owner_contacts, technical_contacts,
      [](const std::vector<std::string>& supplied, const std::vector<std::string>& stored) {
        return base::Result<std::vector<std::string>>(addContacts(supplied, stored));
      });
}

}  // namespace quillet::contacts
