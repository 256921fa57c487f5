#include "cmd/init_config.h"

#include "base/env.h"
#include "base/log.h"
#include "base/text.h"
#include "config/loader.h"

namespace quillet::cmd {

base::Status initConfig(base::System& system, const std::string& config_option) {
  config::LoadRequest request;
  if (!config_option.empty()) {
    request.file = config_option;
  } else {
    base::Result<std::string> home = base::HomeDirectory(base::EnvironmentOf(system));
    if (!home.ok()) return home.error();
    request.search_dir = home.value();
    request.name = ".quillet";
  }
  // No setting is ever read from the file, so binding settings to environment variables
  // would change nothing and is left out.
  base::Result<std::string> loaded = config::LoadConfig(system, request);
  if (loaded.ok())
    base::WriteStderr("Using config file: " + base::EscapeControls(loaded.value()) + "\n");
  return base::Status::Ok();
}

}  // namespace quillet::cmd
