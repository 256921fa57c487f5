// A fake environment for tests: a map of variables behind a base::EnvReader.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/env.h"

namespace quillet::aws {

inline base::EnvReader FakeEnv(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace quillet::aws
