// The credential_process source: runs the configured command through the shell and reads
// the credentials it prints as JSON. Neither its output nor any secret reaches an error
// text; only its standard error does, trimmed and shortened.
// Failures have code "CredentialProcessError".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "aws/error.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

struct ProcessCredentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::string session_token;                                        // empty for long-term keys
  std::optional<std::chrono::system_clock::time_point> expiration;  // unset: never expires
  std::string account_id;                                           // AccountId, may be empty
};

// Runs `command` through the shell, standard input inherited, and waits for it as long as it
// runs; once it has ended, output still held open by a background child of it is waited for
// about a second more. Fails when it cannot be started, ends with a non-zero status or a
// signal (the text then holds its standard error, at most a few hundred bytes), or prints
// output ParseProcessOutput refuses.
base::Result<ProcessCredentials, Error> RunCredentialProcess(base::System& system,
                                                             const std::string& command);

// Reads the JSON a credential process prints: Version 1, AccessKeyId and SecretAccessKey,
// optional SessionToken, Expiration (RFC 3339) and AccountId. The error names the field, not its
// value.
base::Result<ProcessCredentials, Error> ParseProcessOutput(std::string_view json);

}  // namespace quillet::aws
