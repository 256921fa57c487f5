#include "aws/credentials/credential_process.h"

#include <chrono>

#include "aws/core/json_reader.h"
#include "aws/core/rfc3339.h"
#include "base/ascii.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/utf8.h"

namespace quillet::aws {
namespace {

constexpr size_t kMaxOutput = 1 << 20;  // credentials JSON is a few hundred bytes
constexpr size_t kMaxErrorKept = 4096;  // standard error kept while reading
constexpr size_t kMaxErrorShown = 512;  // standard error shown in an error text
// A helper that has exited may leave a background child holding its output open; what that
// child has not written by then is not waited for.
constexpr std::chrono::milliseconds kExitGrace{1000};

// Standard error made fit for a log line: trimmed, cut to kMaxErrorShown bytes on a UTF-8
// boundary, and every control character escaped except line feeds (a CR LF counts as one).
std::string shownStandardError(std::string_view raw) {
  std::string_view text = base::TrimAscii(raw, " \t\r\n");
  bool cut = text.size() > kMaxErrorShown;
  if (cut) {
    size_t at = kMaxErrorShown;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text = text.substr(0, at);
  }
  std::string shown;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    base::AppendEscapedControls(shown, line);
    if (end == std::string_view::npos) break;
    shown.push_back('\n');
    text.remove_prefix(end + 1);
  }
  return cut ? shown + " [...]" : shown;
}

// A failure of the credential process or of its output.
Error processError(std::string message) {
  return Error{.code = "CredentialProcessError", .message = std::move(message)};
}

Error failure(std::string message, const std::string& standard_error) {
  std::string shown = shownStandardError(standard_error);
  if (!shown.empty()) message += "; its standard error: " + shown;
  return processError(std::move(message));
}

Error outputError(std::string_view what) {
  return processError("credential_process output " + std::string(what));
}

base::Result<std::string, Error> requiredString(simdjson::dom::object object,
                                                std::string_view key) {
  auto value = StringMember(object, key, NonString::kAbsent).value();
  if (!value || value->empty()) {
    return outputError("lacks " + std::string(key) + " (a non-empty string)");
  }
  return std::string(*value);
}

}  // namespace

base::Result<ProcessCredentials, Error> ParseProcessOutput(std::string_view json) {
  if (base::LooksLikeUtf16(json)) return outputError("is UTF-16; the helper must write UTF-8");
  // A helper written for Windows may start its UTF-8 output with a byte-order mark.
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, json);
  if (!parsed.ok()) return outputError("is not a JSON object (" + parsed.error().message + ")");
  simdjson::dom::object object = parsed.value();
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
  credentials.session_token = StringMemberOrEmpty(object, "SessionToken");
  if (auto text = StringMember(object, "Expiration", NonString::kAbsent).value()) {
    credentials.expiration = ParseRfc3339(*text);
    if (!credentials.expiration) return outputError("has an Expiration that is not RFC 3339");
  }
  credentials.account_id = StringMemberOrEmpty(object, "AccountId");
  return credentials;
}

base::Result<ProcessCredentials, Error> RunCredentialProcess(base::System& system,
                                                             const std::string& command) {
  auto ran = system.RunCommand(
      command, {.max_out = kMaxOutput, .max_err = kMaxErrorKept, .grace = kExitGrace});
  if (!ran.ok()) return processError("cannot run credential_process: " + ran.error().message());
  const base::ProcessOutcome& outcome = ran.value();
  if (outcome.signaled) {
    return failure("credential_process was ended by signal " + std::to_string(outcome.code),
                   outcome.err);
  }
  if (outcome.code != 0) {
    return failure("credential_process exited with status " + std::to_string(outcome.code),
                   outcome.err);
  }
  if (outcome.out_truncated) {
    return failure("credential_process printed more than " + std::to_string(kMaxOutput) + " bytes",
                   outcome.err);
  }
  auto credentials = ParseProcessOutput(outcome.out);
  if (!credentials.ok()) return failure(credentials.error().message, outcome.err);
  return credentials;
}

}  // namespace quillet::aws
