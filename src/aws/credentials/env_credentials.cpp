#include "aws/credentials/env_credentials.h"

#include <utility>

namespace quillet::aws {
namespace {

std::string firstSet(const base::EnvReader& env, const char* name, const char* older_name) {
  std::string value = base::GetEnvOrEmpty(name, env);
  return value.empty() ? base::GetEnvOrEmpty(older_name, env) : value;
}

}  // namespace

EnvCredentialsProvider::EnvCredentialsProvider(base::EnvReader env) : env_(std::move(env)) {}

std::string EnvCredentialsProvider::Name() const { return "environment"; }

base::Result<Credentials, Error> EnvCredentialsProvider::Resolve() {
  Credentials credentials;
  credentials.access_key_id = firstSet(env_, "AWS_ACCESS_KEY_ID", "AWS_ACCESS_KEY");
  credentials.secret_access_key = firstSet(env_, "AWS_SECRET_ACCESS_KEY", "AWS_SECRET_KEY");
  if (credentials.access_key_id.empty() && credentials.secret_access_key.empty()) {
    return Error{.code = kCredentialsNotFound,
                 .message = "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set"};
  }
  if (credentials.access_key_id.empty()) {
    return Error{.code = kCredentialsNotFound,
                 .message = "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not"};
  }
  if (credentials.secret_access_key.empty()) {
    return Error{.code = kCredentialsNotFound,
                 .message = "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"};
  }
  credentials.session_token = base::GetEnvOrEmpty("AWS_SESSION_TOKEN", env_);
  credentials.account_id = base::GetEnvOrEmpty("AWS_ACCOUNT_ID", env_);
  return credentials;
}

}  // namespace quillet::aws
