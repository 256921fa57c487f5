// The configuration initialiser run before a command's action: it settles which
// configuration file applies, has the loader read it, and names the file when that succeeds.
#pragma once

#include <string>

#include "base/result.h"
#include "base/system.h"

namespace quillet::cmd {

// Reads the file named by config_option, or else the first ".quillet.<extension>" in the home
// directory, and writes "Using config file: <path>" to standard error when it parses. The
// home directory, the search and the file come from `system`. Returns the error of a failed
// home-directory lookup, which ends the run; any other failure is silent.
base::Status initConfig(base::System& system, const std::string& config_option);

}  // namespace quillet::cmd
