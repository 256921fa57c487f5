// The help and usage texts of a command, and the option lines they list.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace quillet::cli {

// The option lines of one section, sorted by long name: "  -x, --name kind" or
// "      --name kind", then the help text starting three blanks after the longest left part
// (a non-empty default follows as " (default ...)"). Each line ends with a line feed.
std::string OptionLines(std::vector<const Option*> options);

// The usage text: "Usage:", "Available Commands:", "Flags:", "Global Flags:" and the
// closing "Use ..." line, each section only when it applies; ends with a line feed.
std::string UsageText(const Command& command);

// The long description (or else the short one) with trailing white space removed and an
// empty line, then the usage text when the command has an action or subcommands.
std::string HelpText(const Command& command);

}  // namespace quillet::cli
