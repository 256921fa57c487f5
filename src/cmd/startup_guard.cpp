#include "cmd/startup_guard.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "base/console.h"
#include "base/log.h"

namespace quillet::cmd {

bool StartupGuard() {
  std::optional<std::string> parent = base::ParentProcessName();
  if (!parent || *parent != "explorer.exe") return true;
  base::WriteStderr(
      "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n");
  std::this_thread::sleep_for(std::chrono::seconds(5));
  return false;
}

}  // namespace quillet::cmd
