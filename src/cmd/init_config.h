// The configuration initialiser run before a command's action: it settles which
// configuration file applies, has the loader read it, and names the file when that succeeds.
#pragma once

#include <string>

namespace quillet::cmd {

// Reads the file named by config_option, or else the first ".quillet.<extension>" in the home
// directory, and writes "Using config file: <path>" to standard error when it parses. A failed
// home-directory lookup ends the process with the "Error:" line and status 1; any other
// failure is silent.
void initConfig(const std::string& config_option);

}  // namespace quillet::cmd
