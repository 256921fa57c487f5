// Suggestions for a mistyped subcommand name: names within a small edit distance of the
// word, or beginning with it, both compared in lower case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace quillet::cli {

// The number of single-character insertions, deletions and substitutions that turn one
// text into the other; characters are UTF-8 characters (an invalid byte counts as one).
std::size_t EditDistance(std::string_view a, std::string_view b);

// "\n\nDid you mean this?\n" and one "\t<name>\n" line per suggested subcommand of
// `command`, in the order the subcommands are held; "" when none fits. Suggested are
// subcommands that IsSuggestible and whose lower-cased name is within distance 2 of the
// lower-cased word or begins with it.
std::string SuggestionText(const Command& command, std::string_view word);

}  // namespace quillet::cli
