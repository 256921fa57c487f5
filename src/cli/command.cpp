#include "cli/command.h"

#include <algorithm>
#include <utility>

namespace quillet::cli {
namespace {

constexpr std::string_view kHelpName = "help";

bool holdsName(const std::vector<const Option*>& options, std::string_view name) {
  return std::any_of(options.begin(), options.end(),
                     [&](const Option* o) { return o->name == name; });
}

}  // namespace

Command& AddSubcommand(Command& parent, std::unique_ptr<Command> child) {
  child->parent = &parent;
  parent.subcommands.push_back(std::move(child));
  return *parent.subcommands.back();
}

std::string_view Name(const Command& command) {
  std::string_view use = command.use;
  return use.substr(0, use.find(' '));
}

std::string CommandPath(const Command& command) {
  if (command.parent == nullptr) return std::string(Name(command));
  return CommandPath(*command.parent) + " " + std::string(Name(command));
}

Command& Root(Command& command) {
  Command* c = &command;
  while (c->parent != nullptr) c = c->parent;
  return *c;
}

Command* FindSubcommand(const Command& command, std::string_view name) {
  for (const auto& sub : command.subcommands) {
    if (Name(*sub) == name) return sub.get();
    if (std::find(sub->aliases.begin(), sub->aliases.end(), name) != sub->aliases.end()) {
      return sub.get();
    }
  }
  return nullptr;
}

bool HasListedSubcommands(const Command& command) {
  return std::any_of(command.subcommands.begin(), command.subcommands.end(),
                     [](const auto& sub) { return IsListed(*sub); });
}

bool IsListed(const Command& command) {
  if (Name(command) == kHelpName) return true;
  return !command.hidden && (command.action || HasListedSubcommands(command));
}

bool IsSuggestible(const Command& command) {
  return Name(command) != kHelpName && IsListed(command);
}

void EnsureHelpOption(Command& command) {
  OptionSet set = OptionSetFor(command);
  if (set.Find(kHelpName) != nullptr) return;
  char letter = set.FindLetter(U'h') == nullptr ? 'h' : 0;
  command.local_options.push_back(
      BooleanOption(std::string(kHelpName), letter, "help for " + std::string(Name(command))));
}

std::vector<const Option*> OwnOptions(const Command& command) {
  std::vector<const Option*> out;
  for (const auto* list : {&command.local_options, &command.inherited_options}) {
    for (const Option& o : *list) {
      if (!holdsName(out, o.name)) out.push_back(&o);
    }
  }
  return out;
}

std::vector<const Option*> AncestorOptions(const Command& command) {
  std::vector<const Option*> own = OwnOptions(command);
  std::vector<const Option*> out;
  for (const Command* c = command.parent; c != nullptr; c = c->parent) {
    for (const Option& o : c->inherited_options) {
      if (!holdsName(own, o.name) && !holdsName(out, o.name)) out.push_back(&o);
    }
  }
  return out;
}

OptionSet OptionSetFor(const Command& command) {
  OptionSet set;
  for (const Option* o : OwnOptions(command)) set.Add(*o);
  for (const Option* o : AncestorOptions(command)) set.Add(*o);
  return set;
}

}  // namespace quillet::cli
