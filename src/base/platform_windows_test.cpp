#include <windows.h>
// After windows.h, whose declarations they use.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "base/ascii.h"
#include "base/platform.h"
#include "base/test_temp_dir.h"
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
