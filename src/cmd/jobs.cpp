#include "cmd/jobs.h"

#include "aws/session.h"
#include "awsservices/account_table.h"
#include "awsservices/dynamodb.h"
#include "contacts/add_contacts.h"
#include "contacts/display_accounts.h"
#include "contacts/remove_contacts.h"

namespace quillet::cmd {

using List = std::vector<std::string>;

namespace {

// Opens the store session and runs `job` on it and the account table in DynamoDB; a session
// that cannot be opened is the job's failure.
template <typename Outcome, typename Job>
Outcome onAccountTable(const std::shared_ptr<base::System>& system, const Job& job) {
  auto session = awsservices::GetSession(system);
  if (!session.ok()) return session.error();
  awsservices::DynamoDbAccountTable table(*session.value());
  return job(table, *session.value());
}

}  // namespace

base::Status DynamoDbContactsJobs::DisplayAccounts(const List& search_texts) {
  auto segments = awsservices::ScanSegmentsSetting(base::EnvironmentOf(*system_));
  if (!segments.ok()) return segments.error();
  return onAccountTable<base::Status>(
      system_, [&](awsservices::AccountTable& table, aws::Session&) {
        return contacts::DisplayAccounts(table, search_texts, segments.value());
      });
}

// An add or remove paces its rounds with the session's retry pause.
contacts::UpdateResult DynamoDbContactsJobs::AddAccountContacts(const std::string& account_id,
                                                                const List& owners,
                                                                const List& technicals) {
  return onAccountTable<contacts::UpdateResult>(
      system_, [&](awsservices::AccountTable& table, aws::Session& session) {
        return contacts::AddAccountContacts(table, session.retry_hooks(), account_id, owners,
                                            technicals);
      });
}

contacts::UpdateResult DynamoDbContactsJobs::RemoveAccountContacts(const std::string& account_id,
                                                                   const List& owners,
                                                                   const List& technicals) {
  return onAccountTable<contacts::UpdateResult>(
      system_, [&](awsservices::AccountTable& table, aws::Session& session) {
        return contacts::RemoveAccountContacts(table, session.retry_hooks(), account_id, owners,
                                               technicals);
      });
}

}  // namespace quillet::cmd
