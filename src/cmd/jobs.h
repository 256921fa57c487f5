// The production wiring of the contacts action's jobs: each opens the store session and hands
// the job the account table in DynamoDB.
#pragma once

#include "cmd/contacts.h"

namespace quillet::cmd {

// The jobs that reach the account table. A session that cannot be opened is the job's failure.
ContactsJobs ProductionJobs();

}  // namespace quillet::cmd
