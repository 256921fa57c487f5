// Selecting the command to run from the words of a command line: the path of subcommand
// names is sought among the words that are not options (nor values of options), before any
// option is read.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "cli/command.h"

namespace quillet::cli {

struct Selection {
  Command* command = nullptr;      // the selected command
  std::vector<std::string> words;  // the words left for it: the names of the path removed
};

// The non-option words of `words` as `command` sees them: words beginning with "-" are
// skipped, and "--name" (without "=") or "-x" also skip the next word unless they name a
// boolean option of the command (an unknown option counts as taking a value); "--" ends
// the scan; empty words are left out.
std::vector<std::string> NonOptionWords(const Command& command,
                                        const std::vector<std::string>& words);

// Follows subcommand names (exact, letter case included) from `root`; each step removes the
// first occurrence of the name from the words. Fails with "unknown command %q for %q%s"
// (with suggestions) when the root itself is selected, has subcommands, and a non-option
// word is left.
base::Result<Selection> Select(Command& root, std::vector<std::string> words);

}  // namespace quillet::cli
