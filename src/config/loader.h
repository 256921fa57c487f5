// The configuration-file loader: settles which file applies (one named by the caller, or
// the first "<name>.<extension>" in a search directory, extensions in kExtensions order)
// and reads it in the format its type gives. No setting is taken from the file.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/system.h"

namespace quillet::config {

struct LoadRequest {
  std::string file{};        // used exactly as named when not empty; no search then
  std::string search_dir{};  // searched when no file is named; normalised first
  std::string name{};        // configuration name without extension, e.g. ".app"
};

// Finds and reads the configuration file. Returns the path that was read (the named file
// unchanged, or the candidate the search formed), or an error when no candidate exists, the
// type is unsupported, the file cannot be read or does not parse. The environment (for the
// normalisation of the search directory), the working directory and the files are `system`'s.
base::Result<std::string> LoadConfig(base::System& system, const LoadRequest& request);

// The first "<dir>/<name>.<extension>" that exists and is not a directory; an error when
// none does. A candidate whose status cannot be read counts as absent. dir is used as given.
base::Result<std::string> FindConfigFile(base::System& system, std::string_view dir,
                                         std::string_view name);

// Reads the file at path and parses it in the format of its type.
base::Status ReadConfigFile(base::System& system, const std::string& path);

}  // namespace quillet::config
