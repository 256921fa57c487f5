/*
 * Implements System by forwarding to the platform functions and the standard clock, and hands out
 * one shared instance. The class has no fields; what outlasts a call is a lock, whose FileLock
 * carries the closure that unlocks it. Environment readers borrow the System they are made from.
 */
#include "base/system.h"

#include <thread>

namespace quillet::base {
namespace {

// Each call goes straight to the platform seam.
class PlatformSystem final : public System {
 public:
  FileContent ReadFile(const std::string& path, size_t max_bytes) override {
    return ReadRegularFile(path, max_bytes);
  }
  PathKind KindOf(const std::string& path) override { return KindOfPath(path); }
  Result<std::string> WorkingDirectory() override { return CurrentDirectory(); }
  Status ReplaceFile(const std::string& path, std::string_view bytes) override {
    return ReplaceFileAtomically(path, bytes);
  }
  Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait) override {
    Result<LockHandle> lock = LockFileExclusive(path, wait);
    if (!lock.ok()) return lock.error();
    // The closure keeps its own copy of the handle, so the lock stays held after this returns;
    // moving the FileLock hands the closure on, and UnlockFile runs once.
    return FileLock([handle = lock.value()] { UnlockFile(handle); });
  }
  Result<ProcessOutcome> RunCommand(const std::string& command,
                                    const ShellLimits& limits) override {
    return RunShellCommand(command, limits);
  }
  Result<std::string> AskTerminal(const std::string& prompt) override {
    // The qualifier picks the free function; the bare name would find this method and recurse
    // without end.
    return base::AskTerminal(prompt);
  }
  Result<std::vector<std::string>> ResolveHost(const std::string& host) override {
    return ResolveHostAddresses(host);
  }
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  Status RandomBytes(std::span<unsigned char> out) override { return FillRandomBytes(out); }
  std::optional<std::string> Env(std::string_view name) override {
    return EnvironmentVariable(name);
  }
};

}  // namespace

std::shared_ptr<System> RealSystem() {
  // Built on the first call; the language makes that safe when several threads call at once.
  static const std::shared_ptr<System> system = std::make_shared<PlatformSystem>();
  return system;
}

EnvReader EnvironmentOf(System& system) {
  return [&system](std::string_view name) { return system.Env(name); };
}

}  // namespace quillet::base
