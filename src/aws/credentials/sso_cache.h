// The IAM Identity Center (SSO) token cache that "aws sso login" fills: where a session's
// token file is, reading it, and writing back a refreshed token. Token values never appear
// in an error text.
// Failures have code "SSOTokenError", except those of the home lookup (AwsHomeFile).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

struct SsoToken {
  std::string access_token;
  std::chrono::system_clock::time_point expires_at;
  std::string refresh_token;  // the fields below are empty or unset in legacy cache files
  std::string client_id;
  std::string client_secret;
  std::optional<std::chrono::system_clock::time_point> registration_expires_at;
  std::string region;
  std::string start_url;
};

// ~/.aws/sso/cache/<sha1 hex of cache_key>.json, where the key is the sso_session name, or the
// sso_start_url for the legacy form, under the AWS home directory (AwsHomeFile). Fails when
// no AWS home directory is known.
base::Result<std::string, Error> SsoTokenCachePath(std::string_view cache_key,
                                                   const base::EnvReader& env);

// Parses a cache file's JSON. accessToken and expiresAt are required; an error names
// `file_name` and the field, never a value.
base::Result<SsoToken, Error> ParseSsoToken(std::string_view json, std::string_view file_name);

struct SsoCacheFile {
  std::string text;  // the file as read
  SsoToken token;
};

// Reads and parses the token file at `path`; a missing file is an error that says so, and a file
// that another program holds keeps ReadCacheFile's code kCacheFileInUse.
base::Result<SsoCacheFile, Error> LoadSsoToken(base::System& system, const std::string& path);

// `text` (a cache file as read) with the token's members written over it, under the names
// ParseSsoToken reads: each in its place, the absent ones after the others; an empty field
// leaves the file's member as it was, and every member the program does not know is kept.
std::string UpdatedSsoCache(std::string_view text, const SsoToken& token);

}  // namespace quillet::aws
