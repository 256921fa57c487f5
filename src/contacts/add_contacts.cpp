#include "contacts/add_contacts.h"

#include <algorithm>

#include "base/text.h"
#include "contacts/organisation.h"

namespace quillet::contacts {

std::vector<std::string>& removeSliceElement(std::vector<std::string>& list, size_t index) {
  if (index != list.size() - 1) list[index] = std::move(list.back());
  list.pop_back();
  std::sort(list.begin(), list.end());
  return list;
}

std::vector<std::string> addContacts(std::vector<std::string>& supplied,
                                     const std::vector<std::string>& stored) {
  supplied.insert(supplied.end(), stored.begin(), stored.end());
  std::vector<std::string> merged = supplied;
  // Sorting once and dropping equal neighbours gives the same list as taking repeats out one
  // at a time with removeSliceElement, without re-sorting after each.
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

}  // namespace quillet::contacts
