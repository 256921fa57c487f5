// The configuration types the loader knows: the twelve file extensions, in search order,
// and the reader each one is parsed with.
#pragma once

#include <array>
#include <string_view>

#include "base/result.h"

namespace quillet::config {

// Extensions tried by the search, in this order.
inline constexpr std::array<std::string_view, 12> kExtensions = {
    "json", "toml", "yaml",   "yml",    "properties", "props",
    "prop", "hcl",  "tfvars", "dotenv", "env",        "ini"};

// The type of a path: the text after the last dot of its final element; empty when that
// element has no dot or ends in one.
std::string_view FileType(std::string_view path);

// Whether type is one of kExtensions, letter case included.
bool IsSupportedType(std::string_view type);

// Parses text with the reader of type; an error when the type is unsupported or the text
// does not parse.
base::Status ParseByType(std::string_view type, std::string_view text);

}  // namespace quillet::config
