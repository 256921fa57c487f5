// The process's console: how its standard streams write, and which program started it.
// The Windows build needs both; on other systems there is nothing to set up or ask.
#pragma once

#include <optional>
#include <string>

namespace quillet::base {

// Makes standard output and standard error write bytes as given (no carriage return added
// before a line feed). A console's code page is not changed. Call before any output.
void PrepareConsole();

// The executable file name of the parent process (for example "cmd.exe"), as UTF-8. nullopt
// when the parent is no longer in the system's process list, and on systems other than Windows.
std::optional<std::string> ParentProcessName();

}  // namespace quillet::base
