#include "cmd/jobs.h"

#include "aws/session.h"
#include "awsservices/account_table.h"
#include "awsservices/dynamodb.h"
#include "contacts/add_contacts.h"
#include "contacts/display_accounts.h"
#include "contacts/remove_contacts.h"

namespace quillet::cmd {

using List = std::vector<std::string>;

base::Status DynamoDbContactsJobs::DisplayAccounts(const List& search_texts) {
  auto segments = awsservices::ScanSegmentsSetting(base::EnvironmentOf(*system_));
  if (!segments.ok()) return segments.error();
  auto session = awsservices::GetSession(system_);
  if (!session.ok()) return session.error();
  awsservices::DynamoDbAccountTable table(*session.value());
  return contacts::DisplayAccounts(table, search_texts, segments.value());
}

// An add or remove paces its rounds with the session's retry pause.
contacts::UpdateResult DynamoDbContactsJobs::AddAccountContacts(const std::string& account_id,
                                                                const List& owners,
                                                                const List& technicals) {
  auto session = awsservices::GetSession(system_);
  if (!session.ok()) return session.error();
  awsservices::DynamoDbAccountTable table(*session.value());
  return contacts::AddAccountContacts(table, session.value()->retry_hooks(), account_id, owners,
                                      technicals);
}

contacts::UpdateResult DynamoDbContactsJobs::RemoveAccountContacts(const std::string& account_id,
                                                                   const List& owners,
                                                                   const List& technicals) {
  auto session = awsservices::GetSession(system_);
  if (!session.ok()) return session.error();
  awsservices::DynamoDbAccountTable table(*session.value());
  return contacts::RemoveAccountContacts(table, session.value()->retry_hooks(), account_id, owners,
                                         technicals);
}

}  // namespace quillet::cmd
