#include "aws/credentials/credential_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "aws/core/rfc3339.h"
#include "base/system.h"
#include "base/testing/memory_system.h"
#include "base/testing/test_temp_dir.h"

namespace quillet::aws {
namespace {

// The helpers below run in a real shell: what the shell and the process do is under test.
base::System& real() { return *base::RealSystem(); }

// A shell command that prints `json` on standard output.
std::string printing(const std::string& json) { return "printf '%s' '" + json + "'"; }

TEST(CredentialProcess, RunsThroughTheShellAndReadsCredentials) {
  auto full = RunCredentialProcess(
      real(), printing(R"({"Version": 1, "AccessKeyId": "AKID", "SecretAccessKey": "SECRET_X",)"
                       R"( "SessionToken": "TOKEN_X", "Expiration": "2030-01-02T03:04:05Z"})"));
  ASSERT_TRUE(full.ok()) << full.error().message;
  EXPECT_EQ(full.value().access_key_id, "AKID");
  EXPECT_EQ(full.value().secret_access_key, "SECRET_X");
  EXPECT_EQ(full.value().session_token, "TOKEN_X");
  EXPECT_EQ(full.value().expiration, ParseRfc3339("2030-01-02T03:04:05Z"));

  // The environment reaches the command, and the shell expands it.
  setenv("QUILLET_TEST_KEY_ID", "AKID_FROM_ENV", 1);
  auto long_term = RunCredentialProcess(
      real(),
      R"(echo "noise on stderr" >&2; printf '{"Version":1,"AccessKeyId":"%s","SecretAccessKey":"S"}' "$QUILLET_TEST_KEY_ID")");
  unsetenv("QUILLET_TEST_KEY_ID");
  ASSERT_TRUE(long_term.ok()) << long_term.error().message;
  EXPECT_EQ(long_term.value().access_key_id, "AKID_FROM_ENV");
  EXPECT_EQ(long_term.value().session_token, "");
  EXPECT_FALSE(long_term.value().expiration.has_value());
}

TEST(CredentialProcess, WaitsForTheHelperButNotForItsBackgroundChildren) {
  const std::string json = R"({"Version": 1, "AccessKeyId": "AKID", "SecretAccessKey": "S"})";
  base::TempDir dir;
  const std::string pid_file = dir.path() + "/sleeper.pid";
  auto start = std::chrono::steady_clock::now();
  // The helper ends at once, but the sleeper it leaves behind holds its standard output.
  auto left_behind =
      RunCredentialProcess(real(), printing(json) + "; sleep 30 & echo $! > " + pid_file);
  auto took = std::chrono::steady_clock::now() - start;
  std::string sleeper;
  std::ifstream(pid_file) >> sleeper;
  if (!sleeper.empty()) (void)std::system(("kill " + sleeper + " 2>/dev/null").c_str());
  ASSERT_TRUE(left_behind.ok()) << left_behind.error().message;
  EXPECT_EQ(left_behind.value().access_key_id, "AKID");
  EXPECT_LT(took, std::chrono::seconds(10));

  // A helper that takes longer than the grace (asking someone, say) is waited for.
  auto slow = RunCredentialProcess(real(), "sleep 1.5; " + printing(json));
  ASSERT_TRUE(slow.ok()) << slow.error().message;
  EXPECT_EQ(slow.value().access_key_id, "AKID");
}

TEST(CredentialProcess, FailuresShowStandardErrorButNeverOutput) {
  const std::string secret_json =
      R"({"Version": 2, "AccessKeyId": "AKID", "SecretAccessKey": "SECRET_X", "SessionToken": "TOKEN_X"})";
  auto ended = [](int code, std::string out, std::string err) {
    base::ProcessOutcome outcome;
    outcome.code = code;
    outcome.out = std::move(out);
    outcome.err = std::move(err);
    return outcome;
  };
  auto printed = [&](std::string out) { return ended(0, std::move(out), ""); };
  base::ProcessOutcome killed;
  killed.signaled = true;
  killed.code = 9;
  struct Case {
    base::ProcessOutcome outcome;
    std::string error;
  } cases[] = {
      {ended(3, secret_json, "not logged in, run login\n"),
       "credential_process exited with status 3; its standard error: not logged in, run login"},
      {ended(1, "", ""), "credential_process exited with status 1"},
      {killed, "credential_process was ended by signal 9"},
      {ended(0, "SECRET_X is not JSON\n", "  warning  \n"),
       "credential_process output is not a JSON object"},
      {printed(secret_json), "credential_process output has Version 2; only Version 1 is known"},
      {printed(R"({"Version": 1, "AccessKeyId": "AKID", "SessionToken": "TOKEN_X"})"),
       "credential_process output lacks SecretAccessKey (a non-empty string)"},
      {printed(R"({"AccessKeyId": "AKID", "SecretAccessKey": "SECRET_X"})"),
       "credential_process output lacks Version (a number)"},
      {printed(R"({"Version": "1", "AccessKeyId": "AKID", "SecretAccessKey": "SECRET_X"})"),
       "credential_process output lacks Version (a number)"},
      {printed(R"({"Version": 1, "AccessKeyId": "", "SecretAccessKey": "SECRET_X"})"),
       "credential_process output lacks AccessKeyId (a non-empty string)"},
      {printed(
           R"({"Version": 1, "AccessKeyId": "A", "SecretAccessKey": "SECRET_X", "Expiration": "SECRET_X"})"),
       "credential_process output has an Expiration that is not RFC 3339"},
      {printed(std::string(2000000, ' ')), "credential_process printed more than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    base::MemorySystem system;
    system.commands["helper"] = c.outcome;
    auto credentials = RunCredentialProcess(system, "helper");
    ASSERT_FALSE(credentials.ok()) << c.error;
    const std::string& message = credentials.error().message;
    EXPECT_EQ(message.rfind(c.error, 0), 0u) << message;
    EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    EXPECT_EQ(message.find("TOKEN"), std::string::npos) << message;
  }
  base::MemorySystem nothing;
  auto unstarted = RunCredentialProcess(nothing, "absent");
  ASSERT_FALSE(unstarted.ok());
  EXPECT_EQ(unstarted.error().message.rfind("cannot run credential_process: ", 0), 0u);
}

// Helpers written for Windows: UTF-8 with a byte-order mark is read; UTF-16 (PowerShell 5.1's
// own output) is named as such rather than blamed on the JSON.
TEST(CredentialProcess, ByteOrderMarkAndUtf16Output) {
  const std::string json =
      R"({"Version": 1, "AccessKeyId": "AKID", "SecretAccessKey": "SECRET_X"})";
  auto utf16 = [&json](bool big_endian, bool bom) {
    std::string out = !bom ? "" : big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : json) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  auto with_bom = ParseProcessOutput("\xEF\xBB\xBF" + json);
  ASSERT_TRUE(with_bom.ok()) << with_bom.error().message;
  EXPECT_EQ(with_bom.value().access_key_id, "AKID");
  for (bool big_endian : {false, true}) {
    for (bool bom : {true, false}) {
      auto parsed = ParseProcessOutput(utf16(big_endian, bom));
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().message,
                "credential_process output is UTF-16; the helper must write UTF-8");
    }
  }
}

TEST(CredentialProcess, StandardErrorIsTrimmedAndBounded) {
  auto credentials = RunCredentialProcess(
      real(),
      "printf '\\n  first\\033[31m line\\302\\2332J\\302\\205z\\233\\r\\nsecond\\tline\\n' >&2; "
      "head -c 100000 /dev/zero | tr '\\0' x >&2; exit 2");
  ASSERT_FALSE(credentials.ok());
  const std::string& message = credentials.error().message;
  const std::string head =
      "credential_process exited with status 2; its standard error: first\\x1b[31m "
      "line\\u009b2J\\u0085z\\x9b\nsecond\tline\nxxx";
  EXPECT_EQ(message.rfind(head, 0), 0u) << message.substr(0, 200);
  EXPECT_LT(message.size(), 700u);
  EXPECT_EQ(message.substr(message.size() - 6), " [...]");
}

// The program ignores SIGPIPE; a helper must not inherit that, or a pipeline inside it whose
// reader stops early (`producer | head -1`) would see write errors instead of ending quietly.
TEST(CredentialProcess, HelperGetsTheDefaultSigpipe) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  auto credentials = RunCredentialProcess(
      real(),
      "mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status); "
      "if [ $((0x$mask & 0x1000)) -ne 0 ]; then echo 'SIGPIPE is ignored' >&2; exit 1; fi; " +
          printing(R"({"Version": 1, "AccessKeyId": "AKID", "SecretAccessKey": "S"})"));
  std::signal(SIGPIPE, previous);
  ASSERT_TRUE(credentials.ok()) << credentials.error().message;
  EXPECT_EQ(credentials.value().access_key_id, "AKID");
}

}  // namespace
}  // namespace quillet::aws
