// Normalisation of the loader's search directory: a leading "$HOME" becomes the loader's
// own home directory, environment references are expanded, and the result is made
// absolute and cleaned.
#pragma once

#include <string>
#include <string_view>

#include "base/env.h"

namespace quillet::config {

// The search directory dir in normal form, as described above. The loader's home is
// HOMEDRIVE followed by HOMEPATH, or USERPROFILE when both are empty. A relative path stays
// relative (cleaned) when the working directory cannot be determined.
std::string NormaliseSearchDir(std::string_view dir, const base::EnvReader& env = base::GetEnv);

// Replaces $NAME (letters, digits, underscores) and ${NAME} by the variable's value, "" when
// unset. A "$" that starts neither form, and an unclosed "${", stay as they are.
std::string ExpandEnv(std::string_view text, const base::EnvReader& env);

// Lexical cleaning: one separator for many, "." dropped, ".." removes the element before it,
// no trailing separator except for the root. "" and "." become ".".
std::string CleanPath(std::string_view path);

}  // namespace quillet::config
