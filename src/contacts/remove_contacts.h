// Removing contacts: the stored members of a string set less the addresses an operator
// supplied. A removal that would leave no address at all is refused.
#pragma once

#include <string>
#include <vector>

#include "aws/backoff.h"
#include "awsservices/account_table.h"
#include "base/result.h"
#include "contacts/update_account.h"

namespace quillet::contacts {

// The stored members, ascending and without repeats, less every address in supplied. Each
// supplied address that is not stored is named in one notice log line. When nothing would
// be left, logs the refusal's notices (both lists) and fails with kRefused "Aborting".
base::Result<std::vector<std::string>> removeContacts(const std::vector<std::string>& supplied,
                                                      const std::vector<std::string>& stored);

// The remove job: takes the supplied owner and technical addresses out of the account's
// stored sets and writes them with the owner display names. Results as AddAccountContacts.
UpdateResult RemoveAccountContacts(awsservices::AccountTable& table, const aws::RetryHooks& pause,
                                   const std::string& account_id,
                                   const std::vector<std::string>& owner_contacts,
                                   const std::vector<std::string>& technical_contacts);

}  // namespace quillet::contacts
