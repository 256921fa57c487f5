// The Windows build refuses to run when it was started from the desktop shell rather than
// from a console, where its output would vanish with its window.
#pragma once

namespace quillet::cmd {

// When the parent process is "explorer.exe", writes the console notice to standard error,
// waits 5 seconds and gives false: the run ends with exit status 1. Otherwise gives true at
// once, as always where the parent's name is unknown, which is so outside Windows.
[[nodiscard]] bool StartupGuard();

}  // namespace quillet::cmd
