#include "aws/terminal_prompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "aws/profile_credentials.h"

namespace quillet::aws {
namespace {

// Reads what is there on fd until `wanted` has been seen or a second passes.
std::string readUntil(int fd, const std::string& wanted) {
  std::string seen;
  pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
  while (seen.find(wanted) == std::string::npos && poll(&p, 1, 1000) > 0) {
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return seen;
}

// Runs `ask` in a child process and gives what it reports through a pipe. With a pty, the
// child's controlling terminal is the pty (standard input is /dev/null); the parent types
// `typed` once the prompt shows and gives back what the terminal showed in `shown`.
std::string inChild(bool with_pty, const std::string& typed, std::string* shown) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  int master = -1;
  pid_t pid = with_pty ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    if (!with_pty) setsid();  // a new session has no controlling terminal
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    auto answer = AskTerminal(MfaPrompt("arn:aws:iam::111111111111:mfa/me"));
    std::string text = answer.ok() ? "code:" + answer.value() : "error:" + answer.error().message();
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  if (with_pty) {
    *shown = readUntil(master, ": ");
    (void)!write(master, typed.data(), typed.size());
  }
  std::string result = readUntil(report[0], "\x01never");
  int status = 0;
  waitpid(pid, &status, 0);
  close(report[0]);
  if (master >= 0) close(master);
  return result;
}

TEST(TerminalPrompt, AsksOnTheTerminalNotStandardInput) {
  int probe_master = -1;
  pid_t probe = forkpty(&probe_master, nullptr, nullptr, nullptr);
  if (probe == 0) _exit(0);
  if (probe < 0) GTEST_SKIP() << "no pseudo-terminal available";
  waitpid(probe, nullptr, 0);
  close(probe_master);

  std::string shown;
  EXPECT_EQ(inChild(true, "123456\n", &shown), "code:123456");
  EXPECT_EQ(shown, "Enter MFA code for arn:aws:iam::111111111111:mfa/me: ");
  EXPECT_EQ(inChild(true, "654321\r\n", &shown), "code:654321");
}

TEST(TerminalPrompt, FailsClearlyWithoutATerminal) {
  std::string result = inChild(false, "", nullptr);
  EXPECT_EQ(result, "error:no terminal to ask on (/dev/tty: No such device or address)");
  auto missing = AskTerminal("code: ", "/nonexistent/tty");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "no terminal to ask on (/nonexistent/tty: No such file or directory)");
}

}  // namespace
}  // namespace quillet::aws
