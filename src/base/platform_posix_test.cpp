#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/platform.h"
#include "base/testing/test_temp_dir.h"

namespace quillet::base {
namespace {

TEST(ReadRegularFile, RefusesFifosAndDevicesButTheNullDevice) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string link = dir.path() + "/null-link";
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  for (std::string refused : {fifo, std::string("/dev/zero"), std::string("/dev/tty")}) {
    FileContent read = ReadRegularFile(refused, 1024);
    if (refused == "/dev/tty" && read.state == FileContent::State::kUnreadable &&
        read.reason != "not a regular file") {
      continue;  // no controlling terminal to open
    }
    EXPECT_EQ(read.state, FileContent::State::kUnreadable) << refused;
    EXPECT_EQ(read.reason, "not a regular file") << refused;
  }
  FileContent null = ReadRegularFile(link, 1024);  // reached through a link, too
  EXPECT_EQ(null.state, FileContent::State::kRead);
  EXPECT_EQ(null.bytes, "");
}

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

struct Asked {
  std::string result;       // "code:<line>" or "error:<message>"
  std::string shown;        // what the terminal showed up to the prompt
  std::string shown_after;  // what it showed once the line was typed
};

// Runs AskTerminal in a child process and gives what it reports through a pipe. With a pty,
// the child's controlling terminal is the pty (standard input is /dev/null); the parent types
// `typed` once the prompt shows.
Asked askInChild(bool with_pty, const std::string& typed) {
  Asked asked;
  int report[2];
  if (pipe(report) != 0) return {"pipe failed", "", ""};
  int master = -1;
  pid_t pid = with_pty ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
  if (pid < 0) return {"fork failed", "", ""};
  if (pid == 0) {
    if (!with_pty) setsid();  // a new session has no controlling terminal
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    auto answer = AskTerminal("Enter MFA code for arn:aws:iam::111111111111:mfa/me: ");
    std::string text = answer.ok() ? "code:" + answer.value() : "error:" + answer.error().message();
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  if (with_pty) {
    asked.shown = readUntil(master, ": ");
    (void)!write(master, typed.data(), typed.size());
  }
  asked.result = readUntil(report[0], "\x01never");
  int status = 0;
  waitpid(pid, &status, 0);
  if (with_pty) asked.shown_after = readUntil(master, "\x01never");
  close(report[0]);
  if (master >= 0) close(master);
  return asked;
}

// The switches are on only while the library loads: afterwards each variable is as it was.
TEST(LoadSharedLibrary, RestoresTheLoadSwitches) {
  ::setenv("QUILLET_TEST_SWITCH_SET", "kept", 1);
  ::unsetenv("QUILLET_TEST_SWITCH_UNSET");
  const char* switches[] = {"QUILLET_TEST_SWITCH_SET", "QUILLET_TEST_SWITCH_UNSET"};
  Result<void*> library = LoadSharedLibrary("libm.so.6", switches);
  ASSERT_TRUE(library.ok()) << library.error().message();
  EXPECT_NE(SharedLibrarySymbol(library.value(), "cos"), nullptr);
  EXPECT_STREQ(::getenv("QUILLET_TEST_SWITCH_SET"), "kept");
  EXPECT_EQ(::getenv("QUILLET_TEST_SWITCH_UNSET"), nullptr);
  Result<void*> missing = LoadSharedLibrary("libquillet-none.so.0", switches);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message().starts_with("cannot load libquillet-none.so.0: "))
      << missing.error().message();
  EXPECT_EQ(::getenv("QUILLET_TEST_SWITCH_UNSET"), nullptr);
  ::unsetenv("QUILLET_TEST_SWITCH_SET");
}

TEST(AskTerminal, AsksOnTheTerminalWithoutEcho) {
  int probe_master = -1;
  pid_t probe = forkpty(&probe_master, nullptr, nullptr, nullptr);
  if (probe == 0) _exit(0);
  if (probe < 0) GTEST_SKIP() << "no pseudo-terminal available";
  waitpid(probe, nullptr, 0);
  close(probe_master);

  Asked asked = askInChild(true, "123456\n");
  EXPECT_EQ(asked.result, "code:123456");
  EXPECT_EQ(asked.shown, "Enter MFA code for arn:aws:iam::111111111111:mfa/me: ");
  EXPECT_EQ(asked.shown_after.find("123456"), std::string::npos) << asked.shown_after;
  EXPECT_EQ(askInChild(true, "654321\r\n").result, "code:654321");
}

TEST(AskTerminal, FailsClearlyWithoutATerminal) {
  EXPECT_EQ(askInChild(false, "").result,
            "error:no terminal to ask on (/dev/tty: No such device or address)");
}

}  // namespace
}  // namespace quillet::base
