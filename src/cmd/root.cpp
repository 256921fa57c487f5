#include "cmd/root.h"

#include <memory>
#include <new>
#include <utility>

#include "base/console.h"
#include "base/log.h"
#include "cli/complete.h"
#include "cli/completion_scripts.h"
#include "cmd/init_config.h"
#include "cmd/jobs.h"
#include "cmd/startup_guard.h"

namespace quillet::cmd {
namespace {

constexpr char kLongDescription[] =
    "A longer description that spans multiple lines and likely contains\n"
    "examples and usage of using your application. For example:\n"
    "\n"
    "quillet searches and changes the owner and technical contacts of the\n"
    "organisation's AWS accounts listed in the DynamoDB table qbx_accounts.\n"
    "Run \"quillet contacts --help\" to see how.";

}  // namespace

cli::Program BuildProgram(ContactsJobs& jobs, std::shared_ptr<base::System> system) {
  cli::Program program;
  program.root = std::make_unique<cli::Command>();
  cli::Command& root = *program.root;
  root.use = "quillet";
  root.short_description = "A brief description of your application";
  root.long_description = kLongDescription;

  AddContactsCommand(root, jobs);
  program.initialisers.push_back([system = std::move(system)](const cli::OptionSet& options) {
    return initConfig(*system, options.Text("config"));
  });
  cli::Option config = cli::TextOption("config", 0, "config file (default is $HOME/.quillet.yaml)");
  config.file_value = true;
  root.inherited_options.push_back(std::move(config));
  root.local_options.push_back(cli::BooleanOption("toggle", 't', "Help message for toggle"));
  program.completion_script = cli::CompletionScript;
  program.completion_request = cli::AnswerCompletionRequest;
  return program;
}

cli::Outcome RunCommandLine(const std::vector<std::string>& words, ContactsJobs& jobs,
                            std::shared_ptr<base::System> system) {
  cli::Program program = BuildProgram(jobs, std::move(system));
  return cli::Execute(program, words);
}

int EndRun(const cli::Outcome& outcome) {
  // A reader that went away (`quillet completion bash | head -1`) ends the run quietly.
  if (base::WriteStdout(outcome.out).code() == base::StatusCode::kOutputClosed) return 1;
  if (!outcome.err.empty()) base::WriteStderr(outcome.err);
  if (outcome.error.ok()) return 0;
  if (!cli::EndsQuietly(outcome.error)) base::WriteStderr(cli::ErrorLine(outcome.error.message()));
  return 1;
}

int Execute(int argc, const char* const argv[], std::shared_ptr<base::System> system) {
  base::PrepareConsole();
  if (!StartupGuard()) return 1;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  DynamoDbContactsJobs jobs(system);
  try {
    return EndRun(RunCommandLine(words, jobs, system));
  } catch (const std::bad_alloc&) {
    // Memory that the system would not give ends the run as any other failure does: a log line
    // and status 1, never an abort. What was held has been given back on the way here.
    base::LogNotice("the system has no memory left for this run");
    return 1;
  }
}

}  // namespace quillet::cmd
