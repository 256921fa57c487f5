#include "cmd/jobs.h"

#include <memory>

#include "aws/session.h"
#include "awsservices/account_table.h"
#include "awsservices/dynamodb.h"
#include "awsservices/rendering.h"
#include "contacts/add_contacts.h"
#include "contacts/display_accounts.h"
#include "contacts/remove_contacts.h"

namespace quillet::cmd {
namespace {

using List = std::vector<std::string>;
using UpdateJob = contacts::UpdateResult (*)(awsservices::AccountTable&, const aws::RetryHooks&,
                                             const std::string&, const List&, const List&);

// An add or remove over the table in DynamoDB; the pause between its rounds sleeps as the
// session's retries do.
auto updateOverSession(UpdateJob job, std::shared_ptr<base::System> system) {
  return [job, system](const std::string& account_id, const List& owners,
                       const List& technicals) -> contacts::UpdateResult {
    auto session = awsservices::GetSession(system);
    if (!session.ok()) return session.error();
    awsservices::DynamoDbAccountTable table(*session.value());
    return job(table, session.value()->retry_hooks(), account_id, owners, technicals);
  };
}

base::Status displayOverSession(const std::shared_ptr<base::System>& system,
                                const List& search_texts) {
  auto segments = awsservices::ScanSegmentsSetting(base::EnvironmentOf(*system));
  if (!segments.ok()) return segments.error();
  auto session = awsservices::GetSession(system);
  if (!session.ok()) return session.error();
  awsservices::DynamoDbAccountTable table(*session.value());
  return contacts::DisplayAccounts(table, search_texts, segments.value());
}

}  // namespace

ContactsJobs ProductionJobs(std::shared_ptr<base::System> system) {
  return {
      .display =
          [system](const List& search_texts) { return displayOverSession(system, search_texts); },
      .add = updateOverSession(contacts::AddAccountContacts, system),
      .remove = updateOverSession(contacts::RemoveAccountContacts, system),
      .render = awsservices::RenderAttributeValue,
  };
}

}  // namespace quillet::cmd
