#include "aws/credentials/env_credentials.h"

#include <utility>

#include "aws/core/rfc3339.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// The value of the first of `names` that is set and not empty, and that variable's name.
struct Found {
  std::string value;
  std::string name;
};

Found firstSet(const base::EnvReader& env, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::string value = base::GetEnvOrEmpty(name, env); !value.empty()) return {value, name};
  }
  return {};
}

Error invalid(std::string message) {
  return Error{.code = "InvalidCredentials", .message = std::move(message)};
}

}  // namespace

EnvCredentialsProvider::EnvCredentialsProvider(base::EnvReader env, Clock now)
    : env_(std::move(env)), now_(std::move(now)) {}

std::string EnvCredentialsProvider::Name() const { return "environment"; }

base::Result<Credentials, Error> EnvCredentialsProvider::Resolve() {
  Found id = firstSet(env_, {"AWS_ACCESS_KEY_ID", "AWS_ACCESS_KEY"});
  Found secret = firstSet(env_, {"AWS_SECRET_ACCESS_KEY", "AWS_SECRET_KEY"});
  if (id.value.empty() && secret.value.empty()) {
    return Error{.code = kCredentialsNotFound,
                 .message = "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set"};
  }
  // A secret alone names no identity; the AWS command line, too, passes over it.
  if (id.value.empty()) {
    return Error{.code = kCredentialsNotFound,
                 .message = secret.name + " is set but AWS_ACCESS_KEY_ID is not"};
  }
  if (secret.value.empty()) {
    return invalid(id.name + " is set but AWS_SECRET_ACCESS_KEY is not");
  }
  Credentials credentials;
  credentials.access_key_id = std::move(id.value);
  credentials.secret_access_key = std::move(secret.value);
  credentials.session_token = firstSet(env_, {"AWS_SESSION_TOKEN", "AWS_SECURITY_TOKEN"}).value;
  credentials.account_id = base::GetEnvOrEmpty("AWS_ACCOUNT_ID", env_);
  if (std::string text = base::GetEnvOrEmpty("AWS_CREDENTIAL_EXPIRATION", env_); !text.empty()) {
    credentials.expiration = ParseRfc3339(text);
    if (!credentials.expiration) {
      return invalid("AWS_CREDENTIAL_EXPIRATION \"" + base::EscapeControls(text) +
                     "\" is not an RFC 3339 time");
    }
    if (*credentials.expiration <= now_()) {
      return invalid("the keys of AWS_ACCESS_KEY_ID expired at " + base::EscapeControls(text) +
                     " (AWS_CREDENTIAL_EXPIRATION)");
    }
  }
  return credentials;
}

}  // namespace quillet::aws
