// Adding contacts: the merge of a supplied contact list with the stored members of a string
// set, and the owner display names derived from owner addresses. Addresses compare byte for
// byte; every sort is ascending byte order.
#pragma once

#include <string>
#include <vector>

#include "aws/backoff.h"
#include "awsservices/account_table.h"
#include "contacts/update_account.h"

namespace quillet::contacts {

// The merge: every address of supplied and of stored once, ascending.
std::vector<std::string> addContacts(const std::vector<std::string>& supplied,
                                     const std::vector<std::string>& stored);

// One display name per address, in the same order: the organisation mail suffix cut out,
// dots turned into spaces, each word's first character in title case, "Mcn" made "McN".
std::vector<std::string> extractName(const std::vector<std::string>& addresses);

// The add job: merges the supplied owner and technical lists into the account's stored
// sets and writes them with the owner display names. Gives the new values; fails as
// updateAccountContacts does.
UpdateResult AddAccountContacts(awsservices::AccountTable& table, const aws::RetryHooks& pause,
                                const std::string& account_id,
                                const std::vector<std::string>& owner_contacts,
                                const std::vector<std::string>& technical_contacts);

}  // namespace quillet::contacts
