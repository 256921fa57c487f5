// The door to the operating system for the code that reads the user's files and caches and
// runs their helpers: files, advisory locks, commands, the terminal, the host resolver, the
// clock, random bytes and the environment. RealSystem forwards to the platform seam; tests hand in
// the in-memory twin (base/testing/memory_system.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/platform.h"
#include "base/result.h"

namespace quillet::base {

// A held advisory lock, released when the object goes (or at Release). An empty one holds
// nothing.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(std::function<void()> release) : release_(std::move(release)) {}
  FileLock(FileLock&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Release();
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  bool held() const { return static_cast<bool>(release_); }
  void Release() {
    if (auto release = std::exchange(release_, nullptr)) release();
  }

 private:
  std::function<void()> release_;
};

class System {
 public:
  virtual ~System() = default;

  // ---- Files (paths are UTF-8)

  // ReadRegularFile's contract: regular files and the null device, at most `max_bytes`.
  virtual FileContent ReadFile(const std::string& path, size_t max_bytes) = 0;
  // What `path` names, following links; kNothing also when it cannot be looked at.
  virtual PathKind KindOf(const std::string& path) = 0;
  // The working directory; the error is the system's reason.
  virtual Result<std::string> WorkingDirectory() = 0;
  // ReplaceFileAtomically's contract: the whole new content or the old, owner-only.
  virtual Status ReplaceFile(const std::string& path, std::string_view bytes) = 0;
  // An exclusive advisory lock on the file at `path` (created when missing, in a directory
  // that exists), waiting up to `wait` for another holder; after that the error has code
  // kConflict. Keep the lock on its own file: a file replaced by rename is a new file.
  virtual Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait) = 0;

  // ---- Processes, the terminal, the network

  // RunShellCommand's contract.
  virtual Result<ProcessOutcome> RunCommand(const std::string& command,
                                            const ShellLimits& limits) = 0;
  // AskTerminal's contract: `prompt` on the terminal, one line back without echo.
  virtual Result<std::string> AskTerminal(const std::string& prompt) = 0;
  // The numeric addresses the resolver gives for `host`.
  virtual Result<std::vector<std::string>> ResolveHost(const std::string& host) = 0;

  // ---- Time and the environment

  virtual std::chrono::system_clock::time_point Now() = 0;
  // Waits `duration` by the same clock.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
  // FillRandomBytes's contract.
  virtual Status RandomBytes(std::span<unsigned char> out) = 0;
  // An environment variable's value; nullopt when it is not set.
  virtual std::optional<std::string> Env(std::string_view name) = 0;
};

// The process's system, shared by everyone who asks.
std::shared_ptr<System> RealSystem();

// The environment of `system` as an EnvReader; `system` must outlive it.
EnvReader EnvironmentOf(System& system);

}  // namespace quillet::base
