// The production wiring of the contacts action's jobs.
#pragma once

#include "cmd/contacts.h"

namespace quillet::cmd {

// The jobs that reach the account table.
ContactsJobs ProductionJobs();

}  // namespace quillet::cmd
