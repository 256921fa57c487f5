#include "cli/help.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "base/text.h"

namespace quillet::cli {
namespace {

constexpr std::size_t kMinNameColumn = 11;

std::string trimRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(" \t\n\v\f\r");
  return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
}

std::string leftPart(const Option& option) {
  std::string left = option.letter != 0 ? std::string("  -") + option.letter + ", --" + option.name
                                        : "      --" + option.name;
  if (option.kind() == OptionKind::kText) left += " string";
  if (option.kind() == OptionKind::kTextList) left += " strings";
  return left;
}

std::string defaultNote(const OptionValue& value) {
  if (IsEmptyValue(value)) return "";
  if (std::holds_alternative<bool>(value)) return " (default true)";
  if (auto* text = std::get_if<std::string>(&value)) return " (default " + base::Quote(*text) + ")";
  std::string joined;
  for (const std::string& item : std::get<std::vector<std::string>>(value)) {
    joined += (joined.empty() ? "" : ",") + item;
  }
  return " (default [" + joined + "])";
}

// The full use line: the parent's path, the use line, and " [flags]" when it applies.
std::string fullUseLine(const Command& command) {
  std::string line =
      command.parent ? CommandPath(*command.parent) + " " + command.use : command.use;
  bool has_options = !OptionSetFor(command).Options().empty();
  if (command.flags_in_use_line && has_options && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string commandList(const Command& command) {
  std::size_t width = kMinNameColumn;
  std::vector<const Command*> listed;
  for (const auto& sub : command.subcommands) {
    width = std::max(width, Name(*sub).size());
    if (IsListed(*sub)) listed.push_back(sub.get());
  }
  std::sort(listed.begin(), listed.end(),
            [](const Command* a, const Command* b) { return Name(*a) < Name(*b); });
  std::string out;
  for (const Command* sub : listed) {
    std::string name(Name(*sub));
    name.resize(width, ' ');
    out += "\n  " + name + " " + sub->short_description;
  }
  return out;
}

}  // namespace

std::string OptionLines(std::vector<const Option*> options) {
  std::sort(options.begin(), options.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });
  std::size_t width = 0;
  for (const Option* o : options) width = std::max(width, leftPart(*o).size());
  const std::string continuation = "\n" + std::string(width + 3, ' ');
  std::string out;
  for (const Option* o : options) {
    std::string left = leftPart(*o);
    std::string help;
    for (char ch : o->help + defaultNote(o->default_value)) {
      if (ch == '\n') {
        help += continuation;
      } else {
        help.push_back(ch);
      }
    }
    out += left + std::string(width - left.size() + 3, ' ') + help + "\n";
  }
  return out;
}

std::string UsageText(const Command& command) {
  const bool list_commands = HasListedSubcommands(command);
  const std::string path = CommandPath(command);
  std::string text = "Usage:";
  if (command.action) text += "\n  " + fullUseLine(command);
  if (list_commands) text += "\n  " + path + " [command]";
  if (list_commands) text += "\n\nAvailable Commands:" + commandList(command);
  if (auto own = OwnOptions(command); !own.empty()) {
    text += "\n\nFlags:\n" + trimRight(OptionLines(own));
  }
  if (auto inherited = AncestorOptions(command); !inherited.empty()) {
    text += "\n\nGlobal Flags:\n" + trimRight(OptionLines(inherited));
  }
  if (list_commands) {
    text += "\n\nUse \"" + path + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

std::string HelpText(const Command& command) {
  const std::string& head =
      command.long_description.empty() ? command.short_description : command.long_description;
  std::string text;
  if (!head.empty()) text = trimRight(head) + "\n\n";
  if (command.action || !command.subcommands.empty()) text += UsageText(command);
  return text;
}

}  // namespace quillet::cli
