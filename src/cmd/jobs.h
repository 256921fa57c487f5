// The work the contacts action hands on: the search, an add and a removal, behind an
// interface so that the action's checks run against a fake. DynamoDbContactsJobs does them
// on the account table in DynamoDB.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/system.h"
#include "contacts/update_account.h"

namespace quillet::cmd {

// Each job gives its failure back; the contacts action turns it into the fatal log line.
class ContactsJobs {
 public:
  virtual ~ContactsJobs() = default;

  // Prints the accounts whose contacts contain any of the search texts.
  virtual base::Status DisplayAccounts(const std::vector<std::string>& search_texts) = 0;
  // Add or remove contacts of one account; give the new values of the written attributes.
  virtual contacts::UpdateResult AddAccountContacts(const std::string& account_id,
                                                    const std::vector<std::string>& owners,
                                                    const std::vector<std::string>& technicals) = 0;
  virtual contacts::UpdateResult RemoveAccountContacts(
      const std::string& account_id, const std::vector<std::string>& owners,
      const std::vector<std::string>& technicals) = 0;
};

// Each job opens the store session and hands the contacts procedure of the same name the
// account table in DynamoDB. A session that cannot be opened is the job's failure. The session
// reaches the files, helpers and environment through `system`.
class DynamoDbContactsJobs : public ContactsJobs {
 public:
  explicit DynamoDbContactsJobs(std::shared_ptr<base::System> system)
      : system_(std::move(system)) {}

  base::Status DisplayAccounts(const std::vector<std::string>& search_texts) override;
  contacts::UpdateResult AddAccountContacts(const std::string& account_id,
                                            const std::vector<std::string>& owners,
                                            const std::vector<std::string>& technicals) override;
  contacts::UpdateResult RemoveAccountContacts(const std::string& account_id,
                                               const std::vector<std::string>& owners,
                                               const std::vector<std::string>& technicals) override;

 private:
  std::shared_ptr<base::System> system_;
};

}  // namespace quillet::cmd
