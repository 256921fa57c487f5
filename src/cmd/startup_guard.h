// The Windows build refuses to run when it was started from the desktop shell rather than
// from a console, where its output would vanish with its window.
#pragma once

namespace quillet::cmd {

// On Windows, when the parent process is "explorer.exe", writes the console notice to
// standard error, waits 5 seconds and exits with status 1. Elsewhere it does nothing.
void StartupGuard();

}  // namespace quillet::cmd
