// The account report: one block per account whose contacts match a search text.
#pragma once

#include <string>
#include <vector>

#include "awsservices/account_table.h"
#include "base/result.h"

namespace quillet::contacts {

// Searches every account of the table, reading `segments` segments of it side by side, and
// prints the report to standard output, in scan order whatever the count. Fails as the search
// does (nothing printed then), with kOutputClosed when the reader of standard output went away,
// or with "writing the account report failed: <reason>".
// REQUIRES: 1 <= segments <= awsservices::kMaxScanSegments.
base::Status DisplayAccounts(awsservices::AccountTable& table,
                             const std::vector<std::string>& search_texts, int segments);

}  // namespace quillet::contacts
