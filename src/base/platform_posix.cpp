// The platform seam on Linux and other POSIX systems.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/random.h>
#endif
#include <termios.h>
#include <unistd.h>
#if __has_include(<malloc.h>)
#include <malloc.h>  // glibc's mallopt; other systems have none
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/limited_read.h"
#include "base/platform.h"

extern char** environ;

namespace quillet::base {
namespace {

// Owns a file descriptor and closes it once.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }
  int get() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  // Closes now; false when close reported an error (for writes, data may be lost).
  bool Close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

std::string errnoText(int err) { return std::strerror(err); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Whether the opened file is the null device, under whatever name or link it was opened.
bool isNullDevice(const struct stat& opened) {
  struct stat null {};
  return S_ISCHR(opened.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         null.st_rdev == opened.st_rdev;
}

// A name beside `path` that no other process picks: the process ID and a random number.
Result<std::string> temporaryName(const std::string& path) {
  uint64_t random = 0;
  Status filled = FillRandomBytes({reinterpret_cast<unsigned char*>(&random), sizeof random});
  if (!filled.ok()) return filled;
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random);
}

}  // namespace

FileContent ReadRegularFile(const std::string& path, size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check below refuses it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      return FileContent{.state = FileContent::State::kMissing, .bytes = {}, .reason = {}};
    }
    return Unreadable(errnoText(err));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Unreadable(errnoText(errno));
  if (S_ISDIR(info.st_mode)) return Unreadable(errnoText(EISDIR));
  if (isNullDevice(info)) {
    return FileContent{.state = FileContent::State::kRead, .bytes = {}, .reason = {}};
  }
  if (!S_ISREG(info.st_mode)) return Unreadable("not a regular file");
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Unreadable(errnoText(errno));
  }
  return ReadToLimit(
      [&fd](char* buffer, size_t want) -> Result<size_t> {
        for (;;) {
          ssize_t n = ::read(fd.get(), buffer, want);
          if (n >= 0) return static_cast<size_t>(n);
          if (errno == EINTR) continue;
          return Status::Error(errnoText(errno));
        }
      },
      static_cast<size_t>(info.st_size), max_bytes);
}

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::kNothing;
  return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

Result<std::string> CurrentDirectory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return Status::Error(errnoText(errno));
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

namespace {

// The file a write-back replaces: `path` itself, or, when `path` is a symbolic link, the file
// that the link (and any link after it) leads to, so that the link stays and its target is the
// file rewritten. A link that leads nowhere (dangling, a loop) is an error.
Result<std::string> replacedFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&::free)> target(::realpath(path.c_str(), nullptr), ::free);
  if (!target) {
    return Status::Error("cannot follow the symbolic link " + path + ": " + errnoText(errno));
  }
  return std::string(target.get());
}

// The folder that holds `file`.
std::string folderOf(const std::string& file) {
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Gives the new file `fd`, about to replace `file` in `folder`, the owner that must keep it:
// the replaced file's owner when that is another user (which only a privileged process may
// set: otherwise the replacement is refused), or, for a file that does not exist yet, the
// folder's owner when the process runs as root in another user's folder (sudo with HOME kept),
// so that root never leaves a file of its own in a user's home.
Status keepOwner(int fd, const std::string& file, const std::string& folder) {
  struct stat info {};
  bool exists = ::stat(file.c_str(), &info) == 0;
  if (!exists && (::geteuid() != 0 || ::stat(folder.c_str(), &info) != 0)) return Status::Ok();
  if (info.st_uid == ::geteuid()) return Status::Ok();
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
    return Status::Error("cannot keep the owner of " + (exists ? file : folder) + " (user " +
                         std::to_string(info.st_uid) + "): " + errnoText(errno));
  }
  return Status::Ok();
}

// A file of root's (a lock file that a run under sudo with HOME kept has just made) in a folder
// of another user's goes to that user, so that their own runs can open it again. Best effort:
// the file serves this run either way.
void giveRootsFileToFolderOwner(int fd, const std::string& folder) {
  struct stat file {};
  struct stat home {};
  if (::geteuid() != 0 || ::fstat(fd, &file) != 0 || file.st_uid != 0) return;
  if (::stat(folder.c_str(), &home) != 0 || home.st_uid == 0) return;
  (void)!::fchown(fd, home.st_uid, home.st_gid);
}

// Makes a rename in `folder` durable: the folder's entry is written, not only the file's data.
// Some file systems cannot sync a folder; the rename stands all the same.
void syncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  auto replaced = replacedFile(path);
  if (!replaced.ok()) return replaced.error();
  const std::string& target = replaced.value();
  const std::string folder = folderOf(target);
  auto name = temporaryName(target);
  if (!name.ok())
    return Status::Error("cannot create a file beside " + target + ": " + name.error().message());
  const std::string& temp = name.value();
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return Status::Error("cannot create " + temp + ": " + errnoText(errno));
  std::string failure;
  if (Status owned = keepOwner(fd.get(), target, folder); !owned.ok()) {
    failure = owned.message();
  } else if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), bytes) ||
             ::fsync(fd.get()) != 0) {
    failure = "cannot write " + temp + ": " + errnoText(errno);
  } else if (!fd.Close()) {
    failure = "cannot write " + temp + ": " + errnoText(errno);
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    failure = "cannot replace " + target + ": " + errnoText(errno);
  }
  if (failure.empty()) {
    syncFolder(folder);
    return Status::Ok();
  }
  ::unlink(temp.c_str());
  return Status::Error(failure);
}

// ---- Advisory locks

Result<LockHandle> LockFileExclusive(const std::string& path, std::chrono::milliseconds wait) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return Status::Error("cannot open " + path + ": " + errnoText(errno));
  giveRootsFileToFolderOwner(fd.get(), folderOf(path));
  // flock has no time-out of its own: ask without blocking until the wait runs out.
  constexpr auto kPoll = std::chrono::milliseconds(20);
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      return LockHandle{fd.Release()};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Status::Error("cannot lock " + path + ": " + errnoText(errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::Error(StatusCode::kConflict, "another process holds the lock on " + path);
    }
    ::usleep(static_cast<useconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(kPoll).count()));
  }
}

void UnlockFile(LockHandle lock) {
  int fd = static_cast<int>(lock);
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

// ---- Processes

namespace {

// How often a running command is checked for its end while its pipes stay open.
constexpr int kExitCheckMs = 50;

// The two ends of a pipe, each closed once.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.Reset(fds[0]);
    write_end.Reset(fds[1]);
    return true;
  }
};

// Owns posix_spawn's file actions.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child's wait status once it has ended; nullopt while it runs (when `block` is false).
std::optional<int> reap(pid_t pid, bool block) {
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    if (done == pid) return status;
    if (done == 0) return std::nullopt;
    if (errno != EINTR) return 0;  // no such child any more: nothing to report
  }
}

// One pass over the ready pipes: appends what arrived (within each limit) and marks closed
// pipes with fd -1. Gives how many pipes closed.
int readReady(pollfd (&fds)[2], std::string* (&targets)[2], const size_t (&limits)[2],
              ProcessOutcome& outcome) {
  char buffer[8192];
  int closed = 0;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      fds[i].fd = -1;
      ++closed;
      continue;
    }
    size_t room = limits[i] - std::min(limits[i], targets[i]->size());
    targets[i]->append(buffer, std::min(room, static_cast<size_t>(n)));
    if (i == 0 && static_cast<size_t>(n) > room) outcome.out_truncated = true;
  }
  return closed;
}

// Reads both pipes until both are closed and gives the child's wait status. While the child
// runs there is no time limit; once it has ended, the pipes get limits.grace more.
int collect(pid_t pid, int out_fd, int err_fd, const ShellLimits& limits, ProcessOutcome& outcome) {
  using Clock = std::chrono::steady_clock;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* targets[2] = {&outcome.out, &outcome.err};
  const size_t caps[2] = {limits.max_out, limits.max_err};
  std::optional<int> status;
  Clock::time_point deadline;
  int open = 2;
  while (open > 0) {
    int timeout = kExitCheckMs;
    if (status) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      timeout = static_cast<int>(left.count());
    }
    int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) open -= readReady(fds, targets, caps, outcome);
    if (!status && (status = reap(pid, false))) deadline = Clock::now() + limits.grace;
  }
  return status ? *status : *reap(pid, true);
}

}  // namespace

Result<ProcessOutcome> RunShellCommand(const std::string& command, const ShellLimits& limits) {
  Pipe out, err;
  if (!out.Open() || !err.Open()) return Status::Error(errnoText(errno));
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  // This process ignores SIGPIPE, and an ignored signal stays ignored across exec: the
  // command and its pipelines get the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, "/bin/sh", actions.get(), &attributes,
                            const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return Status::Error(errnoText(spawned));
  out.write_end.Close();
  err.write_end.Close();
  ProcessOutcome outcome;
  int status = collect(pid, out.read_end.get(), err.read_end.get(), limits, outcome);
  outcome.signaled = WIFSIGNALED(status);
  outcome.code = outcome.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
  return outcome;
}

// ---- The terminal

namespace {

constexpr char kTerminal[] = "/dev/tty";
// A typed code is short; a longer line is refused rather than kept.
constexpr size_t kMaxLine = 1024;

// Turns the terminal's echo off (but keeps echoing the line end) while it lives.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag = (quiet.c_lflag & ~static_cast<tcflag_t>(ECHO)) | ECHONL;
    active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

Status terminalError(const std::string& what) {
  return Status::Error(what + " " + kTerminal + ": " + errnoText(errno));
}

}  // namespace

Result<std::string> AskTerminal(const std::string& prompt) {
  UniqueFd terminal(::open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.get() < 0) {
    return Status::Error(std::string("no terminal to ask on (") + kTerminal + ": " +
                         errnoText(errno) + ")");
  }
  EchoOff quiet(terminal.get());
  if (!writeAll(terminal.get(), prompt)) return terminalError("cannot write to");
  std::string line;
  for (;;) {
    char c = 0;
    ssize_t n = ::read(terminal.get(), &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return terminalError("cannot read from");
    if (n == 0) {
      return Status::Error(std::string("the terminal ") + kTerminal +
                           " closed before a line was typed");
    }
    if (c == '\n') break;
    if (line.size() >= kMaxLine) {
      return Status::Error(std::string("the line typed on ") + kTerminal + " is too long");
    }
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// ---- Network names

// The portable program resolves names through c-ares instead (platform_portable.cpp): glibc's
// getaddrinfo would load the system's NSS modules into a static program.
#ifndef QUILLET_PORTABLE
Result<std::vector<std::string>> ResolveHostAddresses(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
    return Status::Error(::gai_strerror(rc));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);
  std::vector<std::string> addresses;
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    char text[NI_MAXHOST];
    if (::getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) ==
        0) {
      addresses.emplace_back(text);
    }
  }
  return addresses;
}
#endif

std::optional<std::string> NumericAddressBytes(const std::string& text) {
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    return std::string(reinterpret_cast<const char*>(bytes), 4);
  }
  if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
    return std::string(reinterpret_cast<const char*>(bytes), 16);
  }
  return std::nullopt;
}

// ---- Program start

ProgramArguments::ProgramArguments(int argc, char** argv) : words_(argv, argv + argc) {
  for (const std::string& word : words_) pointers_.push_back(word.c_str());
  pointers_.push_back(nullptr);
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

// ---- Environment

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// ---- The system's proxy

// Proxies come from the environment alone here.
std::optional<SystemProxySettings> ReadSystemProxySettings() { return std::nullopt; }

// ---- Standard streams

Status WriteStandardStream(StandardStream stream, std::string_view bytes) {
  errno = 0;
  if (writeAll(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO, bytes)) {
    return Status::Ok();
  }
  if (errno == EPIPE) return Status::Error(StatusCode::kOutputClosed, "standard output is closed");
  return Status::Error(errnoText(errno));
}

// ---- Time

Status FillRandomBytes(std::span<unsigned char> out) {
  size_t filled = 0;
#ifdef __linux__
  // getrandom blocks only until the kernel's pool is first seeded, early in boot.
  while (filled < out.size()) {
    ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;  // ENOSYS on kernels before 3.17: read the device below
    filled += static_cast<size_t>(n);
  }
  if (filled == out.size()) return Status::Ok();
#endif
  UniqueFd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Status::Error("cannot open /dev/urandom: " + errnoText(errno));
  while (filled < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Status::Error("cannot read /dev/urandom: " + errnoText(n < 0 ? errno : EIO));
    filled += static_cast<size_t>(n);
  }
  return Status::Ok();
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

// ---- TLS

bool VerifiesWithSystemCertificateStore() { return false; }

std::vector<std::string> DistrustedCertificates() { return {}; }

// ---- Memory

void FixLargeAllocationThreshold() {
#ifdef M_MMAP_THRESHOLD
  // A fixed threshold also stops glibc's adjusting of it.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeAllocationBytes));
#endif
}

// ---- Shared libraries

// The portable program loads none (platform_portable.cpp).
#ifndef QUILLET_PORTABLE
Result<void*> LoadSharedLibrary(const char* name, std::span<const char* const> load_switches) {
  std::vector<std::optional<std::string>> saved;
  for (const char* variable : load_switches) {
    const char* value = ::getenv(variable);
    saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    ::setenv(variable, "1", 1);
  }
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  for (size_t i = 0; i < load_switches.size(); ++i) {
    if (saved[i]) {
      ::setenv(load_switches[i], saved[i]->c_str(), 1);
    } else {
      ::unsetenv(load_switches[i]);
    }
  }
  if (library == nullptr) {
    const char* reason = ::dlerror();
    std::string why = reason != nullptr ? reason : "";
    return Status::Error(std::string("cannot load ") + name + (why.empty() ? "" : ": " + why));
  }
  return library;
}

void* SharedLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }
#endif

}  // namespace quillet::base
