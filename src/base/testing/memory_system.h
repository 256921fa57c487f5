// For tests: a base::System held in memory. Files, directories, the environment, the clock
// (which a sleep moves on), random bytes, the terminal's answers, the resolver's and commands'
// canned answers are plain members that a test fills and inspects; locks are held in a set, so a
// second taker is refused at once. One twin serves every test that needs the system. Where the
// system's paths take either slash as a separator (Windows), so do the paths here.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path.h"
#include "base/system.h"

namespace quillet::base {

class MemorySystem : public System {
 public:
  // ---- What the test sets up

  std::map<std::string, std::string> files;       // regular files by path
  std::map<std::string, std::string> unreadable;  // paths that exist but cannot be read: reason
  std::set<std::string> in_use;       // paths that another program holds without sharing (Windows)
  std::set<std::string> directories;  // besides the parents of files, which exist too
  std::map<std::string, std::string> refused_writes;  // paths whose replacement fails: reason
  std::string working_directory;                      // "" makes WorkingDirectory fail
  std::map<std::string, ProcessOutcome> commands;     // a command's outcome; others cannot start
  std::map<std::string, std::vector<std::string>> hosts;  // the resolver's answers
  std::deque<std::string> typed;                          // lines the terminal answers, in order
  std::map<std::string, std::string> env;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1700000000);
  unsigned char random_byte = 0x80;  // what RandomBytes fills with
  bool random_unavailable = false;   // RandomBytes fails
  // Called when a lock is asked for, before it is granted or refused: stands for what another
  // process does meanwhile (renews a cache file, say, or holds the lock).
  std::function<void(const std::string& path)> on_lock;

  // ---- What the code did

  std::set<std::string> held_locks;
  std::vector<std::chrono::milliseconds> lock_waits;  // the wait each LockFile call allowed
  std::vector<std::chrono::milliseconds> slept;       // each Sleep, which moves `now` on
  std::vector<std::string> replaced;                  // paths replaced, in order
  std::vector<std::string> commands_run;
  std::vector<std::string> prompts;

  // ---- System

  FileContent ReadFile(const std::string& path, size_t max_bytes) override {
    if (heldByAnother(path)) {
      return {.state = FileContent::State::kUnreadable,
              .bytes = {},
              .reason = "in use by another program",
              .in_use = true};
    }
    if (auto it = find(unreadable, path); it != unreadable.end()) {
      return {.state = FileContent::State::kUnreadable, .bytes = {}, .reason = it->second};
    }
    auto it = find(files, path);
    if (it == files.end()) {
      if (isDirectory(path)) {
        return {.state = FileContent::State::kUnreadable, .bytes = {}, .reason = "Is a directory"};
      }
      return {};
    }
    if (it->second.size() > max_bytes) {
      return {.state = FileContent::State::kUnreadable,
              .bytes = {},
              .reason = "larger than " + std::to_string(max_bytes) + " bytes"};
    }
    return {.state = FileContent::State::kRead, .bytes = it->second, .reason = {}};
  }

  PathKind KindOf(const std::string& path) override {
    if (find(files, path) != files.end() || find(unreadable, path) != unreadable.end()) {
      return PathKind::kOther;
    }
    return isDirectory(path) ? PathKind::kDirectory : PathKind::kNothing;
  }

  Result<std::string> WorkingDirectory() override {
    if (working_directory.empty()) return Status::Error("No such file or directory");
    return working_directory;
  }

  Status ReplaceFile(const std::string& path, std::string_view bytes) override {
    if (auto it = find(refused_writes, path); it != refused_writes.end()) {
      return Status::Error("cannot replace " + path + ": " + it->second);
    }
    auto it = find(files, path);
    (it == files.end() ? files[path] : it->second) = std::string(bytes);
    if (auto gone = find(unreadable, path); gone != unreadable.end()) unreadable.erase(gone);
    replaced.push_back(path);
    return Status::Ok();
  }

  Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait) override {
    lock_waits.push_back(wait);
    if (on_lock) on_lock(path);
    if (!held_locks.insert(path).second) {
      return Status::Error(StatusCode::kConflict, "another process holds the lock on " + path);
    }
    if (find(files, path) == files.end()) files[path] = "";
    return FileLock([this, path] { held_locks.erase(path); });
  }

  Result<ProcessOutcome> RunCommand(const std::string& command,
                                    const ShellLimits& limits) override {
    commands_run.push_back(command);
    auto it = commands.find(command);
    if (it == commands.end()) return Status::Error("No such file or directory");
    ProcessOutcome outcome = it->second;
    if (outcome.out.size() > limits.max_out) {
      outcome.out.resize(limits.max_out);
      outcome.out_truncated = true;
    }
    if (outcome.err.size() > limits.max_err) outcome.err.resize(limits.max_err);
    return outcome;
  }

  Result<std::string> AskTerminal(const std::string& prompt) override {
    prompts.push_back(prompt);
    if (typed.empty()) return Status::Error("no terminal to ask on (test)");
    std::string line = std::move(typed.front());
    typed.pop_front();
    return line;
  }

  Result<std::vector<std::string>> ResolveHost(const std::string& host) override {
    auto it = hosts.find(host);
    if (it == hosts.end()) return Status::Error("Name or service not known");
    return it->second;
  }

  std::chrono::system_clock::time_point Now() override { return now; }

  void Sleep(std::chrono::milliseconds duration) override {
    slept.push_back(duration);
    now += duration;
  }

  Status RandomBytes(std::span<unsigned char> out) override {
    if (random_unavailable) return Status::Error("no random source (test)");
    for (unsigned char& byte : out) byte = random_byte;
    return Status::Ok();
  }

  std::optional<std::string> Env(std::string_view name) override {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  }

 private:
  // `path` with the system's one separator where it takes either.
  static std::string canonical(std::string path) {
    if (kNativePaths.separator == '\\') {
      for (char& c : path) c = c == '/' ? '\\' : c;
    }
    return path;
  }

  // The entry of `map` whose path names `path`.
  template <typename Map>
  static decltype(std::declval<Map&>().begin()) find(Map& map, const std::string& path) {
    std::string want = canonical(path);
    auto it = map.begin();
    while (it != map.end() && canonical(it->first) != want) ++it;
    return it;
  }

  bool heldByAnother(const std::string& path) const {
    for (const std::string& held : in_use) {
      if (canonical(held) == canonical(path)) return true;
    }
    return false;
  }

  // A named directory, or the parent of a file or directory held.
  bool isDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::string prefix = canonical(path);
    while (prefix.size() > 1 && IsPathSeparator(prefix.back())) prefix.pop_back();
    auto under = [&](std::string held) {
      held = canonical(held);
      return held == prefix ||
             (held.size() > prefix.size() && held.starts_with(prefix) &&
              (IsPathSeparator(held[prefix.size()]) || IsPathSeparator(prefix.back())));
    };
    for (const auto& [name, content] : files) {
      if (under(name) && canonical(name) != prefix) return true;
    }
    for (const std::string& name : directories) {
      if (under(name)) return true;
    }
    return false;
  }
};

}  // namespace quillet::base
