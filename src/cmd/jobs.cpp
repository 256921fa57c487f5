// The contacts action's jobs as they reach the account table.
#include "cmd/jobs.h"

#include "awsservices/rendering.h"
#include "contacts/add_contacts.h"
#include "contacts/display_accounts.h"
#include "contacts/remove_contacts.h"

namespace quillet::cmd {

ContactsJobs ProductionJobs() {
  return {
      .display = [](std::vector<std::string>& texts) { contacts::DisplayAccounts(texts); },
      .add = contacts::AddAccountContacts,
      .remove = contacts::RemoveAccountContacts,
      .render = awsservices::RenderAttributeValue,
  };
}

}  // namespace quillet::cmd
