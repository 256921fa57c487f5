// Reading the words of a running command against its option set: long options (--name,
// --name=value), letters (-abc, -a value, -avalue, -a=value), "--" ending the options, and
// the parser's messages. Options and positional words may be mixed in any order.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "cli/option.h"

namespace quillet::cli {

// Stores every option value met in `words` into `options` and gives the positional words
// in order. The first refused word fails the parse with the user-facing message, e.g.
// "unknown flag: --x" or "flag needs an argument: 'a' in -a"; nothing after it is read.
base::Result<std::vector<std::string>> ParseOptions(OptionSet& options,
                                                    const std::vector<std::string>& words);

}  // namespace quillet::cli
