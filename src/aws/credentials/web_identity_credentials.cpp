#include "aws/credentials/web_identity_credentials.h"

#include <utility>

#include "aws/credentials/file_limits.h"
#include "aws/credentials/shared_files.h"
#include "aws/credentials/sts.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error webIdentityError(std::string message) {
  return Error{.code = "WebIdentityError", .message = base::EscapeControls(message)};
}

base::Result<std::string, Error> readToken(const ProviderContext& context,
                                           const std::string& token_file) {
  auto path = ExpandHomeDirectory(token_file, context.env());
  if (!path.ok()) return webIdentityError(path.error().message);
  base::FileContent content = context.system->ReadFile(path.value(), kMaxTokenFileBytes);
  if (content.state != base::FileContent::State::kRead) {
    std::string reason =
        content.state == base::FileContent::State::kMissing ? "it does not exist" : content.reason;
    return webIdentityError("cannot read the web identity token file " + path.value() + ": " +
                            reason);
  }
  std::string token = std::move(content.bytes);
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) {
    token.pop_back();
  }
  if (token.empty()) {
    return webIdentityError("the web identity token file " + path.value() + " is empty");
  }
  return token;
}

// Why the environment names no web identity; "" when it names one.
std::string missingSetting(const std::string& token_file, const std::string& role_arn) {
  if (token_file.empty() && role_arn.empty()) {
    return "AWS_WEB_IDENTITY_TOKEN_FILE and AWS_ROLE_ARN are not set";
  }
  if (token_file.empty()) return "AWS_ROLE_ARN is set but AWS_WEB_IDENTITY_TOKEN_FILE is not";
  if (role_arn.empty()) return "AWS_WEB_IDENTITY_TOKEN_FILE is set but AWS_ROLE_ARN is not";
  return "";
}

}  // namespace

base::Result<Credentials, Error> WebIdentityCredentials(const ProviderContext& context,
                                                        const RoleToAssume& role,
                                                        const std::string& token_file) {
  auto token = readToken(context, token_file);
  if (!token.ok()) return token.error();
  auto credentials = AssumeRoleWithWebIdentity(context, role, token.value());
  if (!credentials.ok()) {
    return WrapError(
        "WebIdentityError",
        "cannot assume role " + role.role_arn + " with the web identity token in " + token_file,
        credentials.error());
  }
  return credentials;
}

base::Result<Credentials, Error> WebIdentityEnvCredentials(const ProviderContext& context) {
  std::string token_file = base::GetEnvOrEmpty("AWS_WEB_IDENTITY_TOKEN_FILE", context.env());
  RoleToAssume role;
  role.role_arn = base::GetEnvOrEmpty("AWS_ROLE_ARN", context.env());
  if (std::string why = missingSetting(token_file, role.role_arn); !why.empty()) {
    return Error{.code = kCredentialsNotFound, .message = why};
  }
  role.role_session_name = base::GetEnvOrEmpty("AWS_ROLE_SESSION_NAME", context.env());
  return WebIdentityCredentials(context, role, token_file);
}

}  // namespace quillet::aws
