// The read-combine-write cycle shared by the add and remove procedures. The update is
// conditional on the contact sets being as read; when another writer changed them in
// between, the cycle starts again from a fresh read, a bounded number of times.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aws/attribute_value.h"

namespace quillet::contacts {

// The new values of the written attributes, or an error text (empty on success).
struct UpdateResult {
  aws::AttributeMap attributes;
  std::string error;
};

// Combines a supplied contact list with the stored members of one contact set.
using CombineContacts = std::function<std::vector<std::string>(
    std::vector<std::string>& supplied, const std::vector<std::string>& stored)>;

// Reads the account, combines both supplied lists with its stored sets, derives the owner
// display names and writes all three attributes. A missing account logs a notice and
// returns the error "account missing from the dynamodb table"; other failures end the
// process.
UpdateResult updateAccountContacts(const std::string& account_id,
                                   const std::vector<std::string>& owner_contacts,
                                   const std::vector<std::string>& technical_contacts,
                                   const CombineContacts& combine);

}  // namespace quillet::contacts
