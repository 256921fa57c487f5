#include <windows.h>
// After windows.h, whose declarations they use.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "base/platform.h"
#include "base/testing/test_temp_dir.h"
#include "base/windows_text.h"

namespace quillet::base {
namespace {

TEST(RunShellCommand, RunsThroughCmdWithOutputErrorAndExitCode) {
  struct Case {
    std::string command;
    ShellLimits limits;
    int code;
    std::string out;
    bool truncated;
    std::string err;
  } cases[] = {
      {R"(echo {"Version": 1})",
       {.max_out = 100, .max_err = 100},
       0,
       "{\"Version\": 1}\r\n",
       false,
       ""},
      {"echo not logged in 1>&2 & exit /b 3",
       {.max_out = 100, .max_err = 100},
       3,
       "",
       false,
       "not logged in"},
      {"echo 0123456789", {.max_out = 4, .max_err = 100}, 0, "0123", true, ""},
      {"echo %QUILLET_TEST_SHELL_VALUE%",
       {.max_out = 100, .max_err = 100},
       0,
       "value ok\r\n",
       false,
       ""},
  };
  SetEnvironmentVariableW(L"QUILLET_TEST_SHELL_VALUE", L"value ok");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Result<ProcessOutcome> ran = RunShellCommand(c.command, c.limits);
    ASSERT_TRUE(ran.ok()) << ran.error().message();
    // cmd's echo keeps the spaces before a redirection (wine's one more) and ends lines with CR LF.
    std::string err(TrimAscii(ran.value().err));
    EXPECT_FALSE(ran.value().signaled);
    EXPECT_EQ(ran.value().code, c.code);
    EXPECT_EQ(ran.value().out, c.out);
    EXPECT_EQ(ran.value().out_truncated, c.truncated);
    EXPECT_EQ(err, c.err);
  }
  SetEnvironmentVariableW(L"QUILLET_TEST_SHELL_VALUE", nullptr);
}

// The helper (tests/windows/parent_command_line.cpp) prints the command line that started
// cmd.exe; wine's cmd.exe leaves %CMDCMDLINE% unexpanded.
TEST(RunShellCommand, StartsCmdWithoutAutoRunCommands) {
  std::string helper = "Z:" + std::string(QUILLET_PARENT_COMMAND_LINE);
  for (char& c : helper) c = c == '/' ? '\\' : c;
  Result<ProcessOutcome> ran =
      RunShellCommand("\"" + helper + "\"", {.max_out = 4096, .max_err = 4096});
  ASSERT_TRUE(ran.ok()) << ran.error().message();
  ASSERT_EQ(ran.value().code, 0) << ran.value().err;
  EXPECT_NE(ran.value().out.find("\\cmd.exe\" /D /S /C \"\"" + helper + "\"\""), std::string::npos)
      << ran.value().out;
}

// The manifest linked into every program of the build, as the system read it at start.
std::wstring manifestSetting(const wchar_t* name_space, const wchar_t* name) {
  wchar_t value[64] = {};
  SIZE_T length = 0;
  if (!QueryActCtxSettingsW(0, nullptr, name_space, name, value, 64, &length)) {
    return L"(not found: " + std::to_wstring(GetLastError()) + L")";
  }
  return value;
}

TEST(Manifest, DeclaresLongPathAwarenessAndTheUtf8CodePage) {
  EXPECT_EQ(
      manifestSetting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"longPathAware"),
      L"true");
  EXPECT_EQ(
      manifestSetting(L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage"),
      L"UTF-8");
}

// Makes standard output a message-mode pipe while it lives, so that each write the program makes
// arrives as one message.
class MessagePipeOutput {
 public:
  MessagePipeOutput() {
    std::wstring name = L"\\\\.\\pipe\\quillet-test-" + std::to_wstring(GetCurrentProcessId());
    server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 1 << 20,
                               0, nullptr);
    client_ = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, client_);
    reader_ = std::thread([this] {
      std::string buffer(1 << 17, '\0');
      DWORD got = 0;
      while (ReadFile(server_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        messages_.emplace_back(buffer.data(), got);
      }
    });
  }
  // Restores standard output and gives the messages written meanwhile.
  std::vector<std::string> Finish() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(client_);
    reader_.join();
    CloseHandle(server_);
    return messages_;
  }

 private:
  HANDLE server_;
  HANDLE client_;
  HANDLE saved_;
  std::thread reader_;
  std::vector<std::string> messages_;
};

TEST(WriteStandardStream, WritesWholeBlocksThatNeverSplitACharacter) {
  std::string report = "Account 123456789012 [\xc3\xa4rger] - owner J\xc3\xa9r\xc3\xb4me\n";
  // Beyond one block, with a two-byte letter across the 32 KiB boundary.
  std::string long_report = std::string((32 << 10) - 1, 'x') + "\xc3\xa9" + std::string(100, 'y');
  MessagePipeOutput pipe;
  ASSERT_TRUE(WriteStandardStream(StandardStream::kOutput, report).ok());
  ASSERT_TRUE(WriteStandardStream(StandardStream::kOutput, long_report).ok());
  std::vector<std::string> messages = pipe.Finish();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], report);
  EXPECT_EQ(messages[1], std::string((32 << 10) - 1, 'x'));
  EXPECT_EQ(messages[2], "\xc3\xa9" + std::string(100, 'y'));
}

// The text form of a SID.
std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  std::string utf8 = Utf8FromWide(text);
  LocalFree(text);
  return utf8;
}

TEST(ReplaceFileAtomically, OnlyTheCurrentAccountMayOpenTheFile) {
  TempDir dir;
  std::string path = dir.path() + "\\token.json";
  ASSERT_TRUE(ReplaceFileAtomically(path, "{}").ok());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      GetNamedSecurityInfoW(WideFromUtf8(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &descriptor),
      static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  char user[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
  CloseHandle(token);
  const std::string me = sidText(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);

  // Windows keeps the one entry written; wine rebuilds the list from the file's mode and adds
  // the system account (S-1-5-18), which is no other user either.
  bool mine = false;
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    std::string sid = sidText(&ace->SidStart);
    EXPECT_TRUE(sid == me || sid == "S-1-5-18") << sid;
    mine = mine || sid == me;
  }
  EXPECT_TRUE(mine);
  LocalFree(descriptor);
}

// A program that holds a file without sharing it (a backup tool, a scanner) holds up a read
// for a while: the read waits for it, and a file held throughout is told apart from one that
// cannot be read for another reason.
TEST(ReadRegularFile, WaitsForAFileHeldWithoutSharing) {
  TempDir dir;
  std::string path = dir.Write("cache.json", "{}");
  auto hold = [&] {
    return CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE briefly = hold();
  ASSERT_NE(briefly, INVALID_HANDLE_VALUE);
  std::thread release([briefly] {
    Sleep(500);
    CloseHandle(briefly);
  });
  FileContent read = ReadRegularFile(path, 64);
  release.join();
  EXPECT_EQ(read.state, FileContent::State::kRead) << read.reason;
  EXPECT_EQ(read.bytes, "{}");

  HANDLE throughout = hold();
  ASSERT_NE(throughout, INVALID_HANDLE_VALUE);
  DWORD start = GetTickCount();
  FileContent refused = ReadRegularFile(path, 64);
  DWORD waited = GetTickCount() - start;
  CloseHandle(throughout);
  EXPECT_EQ(refused.state, FileContent::State::kUnreadable);
  EXPECT_TRUE(refused.in_use);
  EXPECT_EQ(refused.reason, "in use by another program");
  EXPECT_GE(waited, 1500u);
  EXPECT_LT(waited, 10000u);
}

TEST(AskTerminal, FailsClearlyWithoutAConsole) {
  // The tests run with pipes for standard streams and no console of their own.
  if (GetConsoleWindow() != nullptr) GTEST_SKIP() << "a console is attached";
  Result<std::string> asked = AskTerminal("Enter MFA code: ");
  ASSERT_FALSE(asked.ok());
  EXPECT_EQ(asked.error().message().rfind("no terminal to ask on (CONIN$: ", 0), 0u)
      << asked.error().message();
}

}  // namespace
}  // namespace quillet::base
