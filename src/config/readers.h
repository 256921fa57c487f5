// Format readers that decide whether a document parses in its format.
// Each takes raw bytes, keeps no state, never throws and never crashes on hostile input:
// documents above kMaxDocumentBytes and nesting deeper than kMaxNestingDepth are refused.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace quillet::config {

// Largest document a reader accepts.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{4} << 20;
// Deepest nesting of objects, arrays, tables or interpolations a reader accepts.
inline constexpr int kMaxNestingDepth = 100;

// JSON; the top level must be an object (or null, an empty set of settings).
base::Status ParseJson(std::string_view text);

// TOML 1.0.
base::Status ParseToml(std::string_view text);

// YAML 1.2; every document of the stream must be a mapping or empty.
base::Status ParseYaml(std::string_view text);

// Java-style properties: key/value lines, "#" and "!" comments, backslash continuation,
// \uXXXX escapes. A malformed \u escape is an error.
base::Status ParseProperties(std::string_view text);

// HCL version 1: attributes, labelled blocks, lists, objects, strings, heredocs,
// numbers and booleans.
base::Status ParseHcl(std::string_view text);

// dotenv: KEY=value lines with optional "export ", quoted values and "#" comments.
base::Status ParseDotenv(std::string_view text);

// INI: [section] headers, "key = value" or "key: value" lines, ";" and "#" comments.
base::Status ParseIni(std::string_view text);

}  // namespace quillet::config
