#include "aws/credential_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <simdjson.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "aws/rfc3339.h"

extern char** environ;

namespace quillet::aws {
namespace {

constexpr size_t kMaxOutput = 1 << 20;  // credentials JSON is a few hundred bytes
constexpr size_t kMaxErrorKept = 4096;  // standard error kept while reading
constexpr size_t kMaxErrorShown = 512;  // standard error shown in an error text

// The two ends of a pipe, each closed once.
class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() { closeFd(fds_[0]); }
  void CloseWrite() { closeFd(fds_[1]); }

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2];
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

struct Output {
  std::string out;
  std::string err;
  bool out_too_large = false;
};

// Reads both pipes until both are closed, keeping at most kMaxOutput bytes of standard
// output and kMaxErrorKept bytes of standard error.
void drain(Pipe& out, Pipe& err, Output& output) {
  pollfd fds[2] = {{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}};
  std::string* targets[2] = {&output.out, &output.err};
  const size_t limits[2] = {kMaxOutput, kMaxErrorKept};
  char buffer[8192];
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      size_t room = limits[i] - std::min(limits[i], targets[i]->size());
      targets[i]->append(buffer, std::min(room, static_cast<size_t>(n)));
      if (i == 0 && static_cast<size_t>(n) > room) output.out_too_large = true;
    }
  }
}

// Standard error made fit for a log line: trimmed, control characters other than line
// feeds and tabs replaced, and cut to kMaxErrorShown bytes on a UTF-8 boundary.
std::string shownStandardError(std::string text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  text = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
  for (char& c : text) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7f) c = '?';
  }
  if (text.size() <= kMaxErrorShown) return text;
  size_t cut = kMaxErrorShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + " [...]";
}

// Starts /bin/sh -c `command` with its standard output and error on the pipes' write ends.
base::Result<pid_t> spawnShell(const std::string& command, Pipe& out, Pipe& err) {
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err.write_end(), STDERR_FILENO);
  // This process ignores SIGPIPE (base/signals.h), and an ignored signal stays ignored across
  // exec: the helper and its pipelines get the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, "/bin/sh", actions.get(), &attributes,
                            const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    return base::Status::Error(std::string("cannot run credential_process: ") +
                               std::strerror(spawned));
  }
  return pid;
}

base::Status failure(std::string message, const std::string& standard_error) {
  std::string shown = shownStandardError(standard_error);
  if (!shown.empty()) message += "; its standard error: " + shown;
  return base::Status::Error(std::move(message));
}

base::Status outputError(std::string_view what) {
  return base::Status::Error("credential_process output " + std::string(what));
}

base::Result<std::string> requiredString(simdjson::dom::object object, std::string_view key) {
  std::string_view value;
  if (object[key].get(value) != simdjson::SUCCESS || value.empty()) {
    return outputError("lacks " + std::string(key) + " (a non-empty string)");
  }
  return std::string(value);
}

}  // namespace

base::Result<ProcessCredentials> ParseProcessOutput(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::padded_string padded(json);
  simdjson::dom::object object;
  if (auto error = parser.parse(padded).get(object); error != simdjson::SUCCESS) {
    return outputError(std::string("is not a JSON object (") + simdjson::error_message(error) +
                       ")");
  }
  int64_t version = 0;
  if (object["Version"].get(version) != simdjson::SUCCESS) {
    return outputError("lacks Version (a number)");
  }
  if (version != 1) {
    return outputError("has Version " + std::to_string(version) + "; only Version 1 is known");
  }
  ProcessCredentials credentials;
  auto id = requiredString(object, "AccessKeyId");
  if (!id.ok()) return id.error();
  credentials.access_key_id = std::move(id).value();
  auto secret = requiredString(object, "SecretAccessKey");
  if (!secret.ok()) return secret.error();
  credentials.secret_access_key = std::move(secret).value();
  std::string_view text;
  if (object["SessionToken"].get(text) == simdjson::SUCCESS) {
    credentials.session_token = std::string(text);
  }
  if (object["Expiration"].get(text) == simdjson::SUCCESS) {
    credentials.expiration = ParseRfc3339(text);
    if (!credentials.expiration) return outputError("has an Expiration that is not RFC 3339");
  }
  return credentials;
}

base::Result<ProcessCredentials> RunCredentialProcess(const std::string& command) {
  Pipe out, err;
  if (!out.ok() || !err.ok()) {
    return base::Status::Error(std::string("cannot run credential_process: ") +
                               std::strerror(errno));
  }
  auto pid = spawnShell(command, out, err);
  if (!pid.ok()) return pid.error();
  out.CloseWrite();
  err.CloseWrite();
  Output output;
  drain(out, err, output);
  int status = 0;
  while (::waitpid(pid.value(), &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    return failure("credential_process was ended by signal " + std::to_string(WTERMSIG(status)),
                   output.err);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return failure("credential_process exited with status " + std::to_string(WEXITSTATUS(status)),
                   output.err);
  }
  if (output.out_too_large) {
    return failure("credential_process printed more than " + std::to_string(kMaxOutput) + " bytes",
                   output.err);
  }
  auto credentials = ParseProcessOutput(output.out);
  if (!credentials.ok()) return failure(credentials.error().message(), output.err);
  return credentials;
}

}  // namespace quillet::aws
