// credential_process on Windows: the command runs through cmd.exe, as the AWS command line
// runs it there.
#include <windows.h>

#include <gtest/gtest.h>

#include "aws/credentials/credential_process.h"
#include "base/system.h"

namespace quillet::aws {
namespace {

TEST(CredentialProcess, RunsThroughCmdAndReadsCredentials) {
  SetEnvironmentVariableW(L"QUILLET_TEST_KEY_ID", L"AKID_FROM_ENV");
  auto credentials = RunCredentialProcess(
      *base::RealSystem(),
      R"(echo noise on stderr 1>&2 & echo {"Version": 1, "AccessKeyId": "%QUILLET_TEST_KEY_ID%", )"
      R"("SecretAccessKey": "SECRET_X", "Expiration": "2030-01-02T03:04:05Z"})");
  SetEnvironmentVariableW(L"QUILLET_TEST_KEY_ID", nullptr);
  ASSERT_TRUE(credentials.ok()) << credentials.error().message;
  EXPECT_EQ(credentials.value().access_key_id, "AKID_FROM_ENV");
  EXPECT_EQ(credentials.value().secret_access_key, "SECRET_X");
  EXPECT_TRUE(credentials.value().expiration.has_value());
}

TEST(CredentialProcess, FailuresShowStandardErrorButNeverOutput) {
  struct Case {
    std::string command;
    std::string error;
  } cases[] = {
      {R"(echo not logged in, run login 1>&2 & echo {"SecretAccessKey": "SECRET_X"} & exit /b 3)",
       "credential_process exited with status 3; its standard error: not logged in, run login"},
      {"exit /b 1", "credential_process exited with status 1"},
      {"echo SECRET_X is not JSON", "credential_process output is not a JSON object"},
      {"quillet-no-such-helper-program",
       "credential_process exited with status 9009; its standard error: "},
  };
  for (const auto& c : cases) {
    auto credentials = RunCredentialProcess(*base::RealSystem(), c.command);
    ASSERT_FALSE(credentials.ok()) << c.command;
    const std::string& message = credentials.error().message;
    EXPECT_EQ(message.rfind(c.error, 0), 0u) << message;
    EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace quillet::aws
