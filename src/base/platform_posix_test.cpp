#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/testing/test_temp_dir.h"
#include "base/text.h"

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

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string linkText(const std::string& link) {
  char buffer[4096];
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  return n < 0 ? "(not a link)" : std::string(buffer, static_cast<size_t>(n));
}

// Dotfiles kept elsewhere: the cache file is a link (here to a link) to a file in another
// folder. The link stays, and the file it leads to gets the new content, replaced in its own
// folder with nothing left beside it.
TEST(ReplaceFileAtomically, ReplacesWhatASymbolicLinkLeadsToAndKeepsTheLink) {
  TempDir dir;
  std::string target = dir.Write("dotfiles/cache.json", "old");
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  std::string cache = dir.MakeDirectory("aws/cache");
  ASSERT_EQ(symlink("../../dotfiles/cache.json", (cache + "/first.json").c_str()), 0);
  ASSERT_EQ(symlink("first.json", (cache + "/cache.json").c_str()), 0);

  Status replaced = ReplaceFileAtomically(cache + "/cache.json", "new");
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  EXPECT_EQ(linkText(cache + "/cache.json"), "first.json");
  EXPECT_EQ(linkText(cache + "/first.json"), "../../dotfiles/cache.json");
  EXPECT_EQ(ReadRegularFile(target, 64).bytes, "new");
  struct stat info {};
  ASSERT_EQ(lstat(target.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(namesIn(dir.path() + "/dotfiles"), std::vector<std::string>{"cache.json"});
  EXPECT_EQ(namesIn(cache), (std::vector<std::string>{"cache.json", "first.json"}));
}

// A link that cannot be followed to a file that can be replaced is an error that names it,
// and the link is left as it was.
TEST(ReplaceFileAtomically, LinksThatLeadNowhereAreLeftAlone) {
  TempDir dir;
  struct Case {
    std::string link;
    std::string to;
    std::string want;  // the start of the error
  } cases[] = {
      {"dangling", "missing/cache.json", "cannot follow the symbolic link {link}: No such file"},
      {"loop", "loop", "cannot follow the symbolic link {link}: Too many levels of symbolic"},
      // A folder where no one may create a file, root included.
      {"unwritable", "/proc/version", "cannot create /proc/version.tmp-"},
  };
  for (const Case& c : cases) {
    std::string link = dir.path() + "/" + c.link;
    ASSERT_EQ(symlink(c.to.c_str(), link.c_str()), 0);
    Status replaced = ReplaceFileAtomically(link, "new");
    ASSERT_FALSE(replaced.ok()) << c.link;
    std::string want = ReplaceAll(c.want, "{link}", link);
    EXPECT_TRUE(replaced.message().starts_with(want)) << replaced.message();
    EXPECT_EQ(linkText(link), c.to) << c.link;
  }
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "loop", "unwritable"}));
}

constexpr uid_t kOtherUser = 65534;  // nobody

// Run as root (sudo with HOME kept), a rewrite keeps the user's file theirs, and what root
// makes in the user's folder (a new file, a lock file) becomes theirs too.
TEST(ReplaceFileAtomically, RootKeepsTheUsersOwnership) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  std::string folder = dir.MakeDirectory("home/.aws/login/cache");
  ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  std::string file = dir.Write("home/.aws/login/cache/cache.json", "old");
  ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);

  Status replaced = ReplaceFileAtomically(file, "new");
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  Status fresh = ReplaceFileAtomically(folder + "/fresh.json", "x");
  ASSERT_TRUE(fresh.ok()) << fresh.message();
  Result<LockHandle> lock = LockFileExclusive(file + ".lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(lock.ok()) << lock.error().message();
  UnlockFile(lock.value());

  EXPECT_EQ(ReadRegularFile(file, 64).bytes, "new");
  for (const std::string& made : {file, folder + "/fresh.json", file + ".lock"}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_uid, kOtherUser) << made;
    EXPECT_EQ(info.st_gid, kOtherUser) << made;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << made;
  }
}

// A user who may not give a file to its owner leaves another user's file as it is.
TEST(ReplaceFileAtomically, AnotherUsersFileIsNotTakenOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to stage another user's run";
  TempDir dir;
  std::string folder = dir.MakeDirectory("shared");
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  std::string file = dir.Write("shared/cache.json", "root's");
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string text = "setuid failed";
    if (setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0) {
      Status replaced = ReplaceFileAtomically(file, "nobody's");
      text = replaced.ok() ? "replaced" : replaced.message();
    }
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  std::string result = readUntil(report[0], "\x01never");
  close(report[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(result, "cannot keep the owner of " + file + " (user 0): Operation not permitted");
  EXPECT_EQ(ReadRegularFile(file, 64).bytes, "root's");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"cache.json"});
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
