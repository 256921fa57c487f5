// Adding contacts: the merge of a supplied contact list with the stored members of a string
// set, element removal from a sorted list, and the owner display names derived from owner
// addresses. Addresses compare byte for byte; every sort is ascending byte order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillet::contacts {

// Takes the element at index (0 <= index < list.size()) out of list by moving the last
// element over it, then sorts the rest. Works in place and returns list.
std::vector<std::string>& removeSliceElement(std::vector<std::string>& list, size_t index);

// The merge: every address of supplied and of stored once, ascending. Appends the stored
// members to supplied, whose order afterwards is not to be relied on; callers use the result.
std::vector<std::string> addContacts(std::vector<std::string>& supplied,
                                     const std::vector<std::string>& stored);

// One display name per address, in the same order: the organisation mail suffix cut out,
// dots turned into spaces, each word's first character in title case, "Mcn" made "McN".
std::vector<std::string> extractName(const std::vector<std::string>& addresses);

}  // namespace quillet::contacts
