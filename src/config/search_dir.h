// Normalisation of the loader's search directory: a leading "$HOME" becomes the loader's
// own home directory, environment references are expanded, and the result is made
// absolute and cleaned (base::CleanPath), by the path rules of the system.
#pragma once

#include <string>
#include <string_view>

#include "base/env.h"
#include "base/system.h"

namespace quillet::config {

// The search directory dir in normal form, as described above. The loader's home is
// HOMEDRIVE followed by HOMEPATH, or USERPROFILE when both are empty. The environment and the
// working directory are `system`'s; a relative path stays relative (cleaned) when the working
// directory cannot be determined.
std::string NormaliseSearchDir(base::System& system, std::string_view dir);

// Replaces $NAME (letters, digits, underscores) and ${NAME} by the variable's value, "" when
// unset. A "$" that starts neither form, and an unclosed "${", stay as they are.
std::string ExpandEnv(std::string_view text, const base::EnvReader& env);

}  // namespace quillet::config
