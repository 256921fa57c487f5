// The read-combine-write cycle shared by the add and remove procedures. The update is
// conditional on the contact sets being as read; when another writer changed them in
// between, the cycle starts again from a fresh read after a pause, a bounded number of times.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aws/attribute_value.h"
#include "aws/backoff.h"
#include "awsservices/account_table.h"
#include "base/result.h"

namespace quillet::contacts {

// The new values of the written attributes, by attribute name.
using UpdateResult = base::Result<aws::AttributeMap>;

// Combines a supplied contact list with the stored members of one contact set; a failure
// (a refused removal) stops the cycle with nothing written.
using CombineContacts = std::function<base::Result<std::vector<std::string>>(
    const std::vector<std::string>& supplied, const std::vector<std::string>& stored)>;

// Rounds of read-combine-write before the cycle gives up on an account that keeps changing.
inline constexpr int kMaxUpdateRounds = 12;

// Reads the account, combines both supplied lists with its stored sets, derives the owner
// display names (each distinct name once) and writes all three attributes. `pause` sleeps
// between rounds for a jittered, growing delay. Fails with
//   kNotFound        "account missing from the dynamodb table", after a notice naming it;
//   kUnexpectedData  the read gave another account's item, or a contact attribute that is
//                    present but no string set;
//   kConflict        the account kept changing through every round;
//   kRefused         from `combine`; kService from a failed request.
// Nothing is written on any failure.
UpdateResult updateAccountContacts(awsservices::AccountTable& table, const aws::RetryHooks& pause,
                                   const std::string& account_id,
                                   const std::vector<std::string>& owner_contacts,
                                   const std::vector<std::string>& technical_contacts,
                                   const CombineContacts& combine);

}  // namespace quillet::contacts
