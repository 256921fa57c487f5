// Removing contacts: the stored members of a string set less the addresses an operator
// supplied. A removal that would leave no address at all is refused and ends the process.
#pragma once

#include <string>
#include <vector>

namespace quillet::contacts {

// The stored members, ascending and without repeats, less every address in supplied. Each
// supplied address that is not stored is named in one notice log line. When nothing would
// be left, logs the refusal (both lists) and exits with status 1. supplied is not changed.
std::vector<std::string> removeContacts(const std::vector<std::string>& supplied,
                                        const std::vector<std::string>& stored);

}  // namespace quillet::contacts
