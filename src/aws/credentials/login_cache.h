// The console sign-in token cache that "aws login" fills: where a session's file is, what it
// holds, and the file's text after a refresh, with every member the refresh does not replace
// kept as it was. Neither keys nor tokens ever appear in an error text.
// Failures have code "LoginSessionError", except those of the home lookup (AwsHomeFile).
#pragma once

#include <string>
#include <string_view>

#include "aws/core/credentials_provider.h"
#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

struct LoginToken {
  // accessToken: the keys, accountId, and expiresAt as the expiration.
  Credentials credentials;
  std::string refresh_token;
  std::string client_id;
  std::string dpop_key;  // the PEM of the EC P-256 key the refresh token is bound to
};

// AWS_LOGIN_CACHE_DIRECTORY, with $NAME and ${NAME} (on Windows also %NAME%, as the AWS
// command line expands it there) replaced by the variables' values and a leading "~" by the
// home directory; by default ~/.aws/login/cache, under the home directory
// the SSO cache uses. Fails when the home directory is needed but unknown.
base::Result<std::string, Error> LoginCacheDirectory(const base::EnvReader& env);

// <cache directory>/<sha256 hex of login_session>.json.
base::Result<std::string, Error> LoginCachePath(std::string_view login_session,
                                                const base::EnvReader& env);

// Parses a cache file's JSON. Every member of accessToken (accessKeyId, secretAccessKey,
// sessionToken, accountId, expiresAt as RFC 3339) and refreshToken, clientId and dpopKey are
// required, as strings; the error names `file_name` and each member that is missing or
// malformed, never a value.
base::Result<LoginToken, Error> ParseLoginToken(std::string_view json, std::string_view file_name);

struct LoginCacheFile {
  std::string text;  // the file as read
  LoginToken token;
};

// Reads and parses the cache file at `path`; a missing file is an error that says so, and a file
// that another program holds keeps ReadCacheFile's code kCacheFileInUse.
base::Result<LoginCacheFile, Error> LoadLoginToken(base::System& system, const std::string& path);

// `text` (a cache file that ParseLoginToken accepted) with accessToken and refreshToken
// replaced by the refreshed token's, expiresAt written as "YYYY-MM-DDTHH:MM:SSZ"; the other
// members keep their place and value.
std::string UpdatedLoginCache(std::string_view text, const LoginToken& refreshed);

}  // namespace quillet::aws
