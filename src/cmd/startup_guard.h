// The Windows build refuses to run when it was started from the desktop shell rather than
// from a console, where its output would vanish with its window.
#pragma once

namespace quillet::cmd {

// When the parent process is "explorer.exe", writes the console notice to standard error,
// waits 5 seconds and exits with status 1. Does nothing where the parent's name is unknown,
// which is always so outside Windows.
void StartupGuard();

}  // namespace quillet::cmd
