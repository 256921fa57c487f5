// The account table layer is not part of this build yet: every job ends the run with a
// fatal line. This file is replaced when the table operations are wired in.
#include "cmd/jobs.h"

#include "base/log.h"

namespace quillet::cmd {
namespace {

constexpr char kUnreachable[] = "the account table is not reachable in this build";

}  // namespace

ContactsJobs ProductionJobs() {
  return {
      .display = [](std::vector<std::string>&) { base::LogFatal(kUnreachable); },
      .add = [](const std::string&, std::vector<std::string>&,
                std::vector<std::string>&) -> UpdateResult { base::LogFatal(kUnreachable); },
      .remove = [](const std::string&, std::vector<std::string>&,
                   std::vector<std::string>&) -> UpdateResult { base::LogFatal(kUnreachable); },
      .render = [](const aws::AttributeValue&) -> std::string { base::LogFatal(kUnreachable); },
  };
}

}  // namespace quillet::cmd
