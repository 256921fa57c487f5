// A small command tree shared by the cli tests: "app" with "run", "zeta-long-name",
// "empty", a hidden command and a command without action or subcommands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace quillet::cli {

inline Command& AddTestCommand(Command& parent, std::string use, std::string short_description,
                               bool with_action = true) {
  auto c = std::make_unique<Command>();
  c->use = std::move(use);
  c->short_description = std::move(short_description);
  if (with_action) c->action = [](Invocation&) { return base::Status::Ok(); };
  return AddSubcommand(parent, std::move(c));
}

inline Program TestProgram() {
  Program program;
  program.root = std::make_unique<Command>();
  Command& root = *program.root;
  root.use = "app";
  root.short_description = "short text of app";
  root.long_description = "App does things.\n\n  \n";
  root.inherited_options.push_back(TextOption("config", 0, "config file"));
  root.local_options.push_back(BooleanOption("verbose", 'v', "be loud"));

  Command& run = AddTestCommand(root, "run [target]", "Run a target");
  run.local_options.push_back(BooleanOption("dry-run", 0, "do not run"));
  run.inherited_options.push_back(TextOption("jobs", 'j', "parallel jobs", "4"));
  AddTestCommand(run, "fast", "Run fast");
  AddTestCommand(root, "zeta-long-name", "Z");
  AddTestCommand(root, "empty", "");
  AddTestCommand(root, "secret", "Hidden one").hidden = true;
  AddTestCommand(root, "group", "Nothing to run", false);
  return program;
}

}  // namespace quillet::cli
