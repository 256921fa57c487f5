// The production wiring of the contacts action's jobs: each opens the store session and hands
// the job the account table in DynamoDB.
#pragma once

#include <memory>

#include "base/system.h"
#include "cmd/contacts.h"

namespace quillet::cmd {

// The jobs that reach the account table. A session that cannot be opened is the job's failure.
// The session reaches the files, helpers and environment through `system`.
ContactsJobs ProductionJobs(std::shared_ptr<base::System> system);

}  // namespace quillet::cmd
