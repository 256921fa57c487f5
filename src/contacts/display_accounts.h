// The account report: one block per account whose contacts match a search text.
#pragma once

#include <string>
#include <vector>

namespace quillet::contacts {

// Searches every account and prints the report to standard output. A failed scan or a
// report that cannot be written ends the process.
void DisplayAccounts(const std::vector<std::string>& search_texts);

}  // namespace quillet::contacts
