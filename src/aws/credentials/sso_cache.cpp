#include "aws/credentials/sso_cache.h"

#include <utility>
#include <vector>

#include "aws/core/crypto.h"
#include "aws/core/json_reader.h"
#include "aws/core/json_writer.h"
#include "aws/core/rfc3339.h"
#include "aws/credentials/cache_file.h"
#include "aws/credentials/file_limits.h"
#include "aws/credentials/shared_files.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// The error of a token cache file that cannot be used, or of its path.
// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error ssoTokenError(std::string message) {
  return Error{.code = "SSOTokenError", .message = base::EscapeControls(message)};
}

Error fieldError(std::string_view file_name, std::string_view what) {
  return ssoTokenError(std::string(file_name) + ": " + std::string(what));
}

// The string member `key`: nullopt when absent or null, an error text when of another type.
base::Result<std::optional<std::string>, Error> stringMember(simdjson::dom::object object,
                                                             std::string_view key,
                                                             std::string_view file_name) {
  auto value = StringMember(object, key, NonString::kError);
  if (!value.ok()) return fieldError(file_name, value.error().message);
  if (!value.value()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(*value.value()));
}

// The RFC 3339 time in string member `key`: nullopt when absent, an error when malformed.
base::Result<std::optional<std::chrono::system_clock::time_point>, Error> timeMember(
    simdjson::dom::object object, std::string_view key, std::string_view file_name) {
  using Time = std::optional<std::chrono::system_clock::time_point>;
  auto text = stringMember(object, key, file_name);
  if (!text.ok()) return text.error();
  if (!text.value()) return Time();
  Time time = ParseRfc3339(*text.value());
  if (!time) return fieldError(file_name, std::string(key) + " is not an RFC 3339 time");
  return time;
}

}  // namespace

base::Result<std::string, Error> SsoTokenCachePath(std::string_view cache_key,
                                                   const base::EnvReader& env) {
  auto digest = Sha1(cache_key);
  if (!digest.ok()) return ssoTokenError(digest.error().Text());
  return AwsHomeFile(".aws/sso/cache/" + HexEncode(digest.value()) + ".json", env);
}

base::Result<SsoToken, Error> ParseSsoToken(std::string_view json, std::string_view file_name) {
  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, json);
  if (!parsed.ok()) {
    return fieldError(file_name, "not a JSON object (" + parsed.error().message + ")");
  }
  simdjson::dom::object object = parsed.value();
  SsoToken token;
  struct {
    std::string_view key;
    std::string* target;
  } strings[] = {
      {"accessToken", &token.access_token},
      {"refreshToken", &token.refresh_token},
      {"clientId", &token.client_id},
      {"clientSecret", &token.client_secret},
      {"region", &token.region},
      {"startUrl", &token.start_url},
  };
  for (const auto& s : strings) {
    auto value = stringMember(object, s.key, file_name);
    if (!value.ok()) return value.error();
    *s.target = value.value().value_or("");
  }
  if (token.access_token.empty()) return fieldError(file_name, "accessToken is missing");
  auto expires = timeMember(object, "expiresAt", file_name);
  if (!expires.ok()) return expires.error();
  if (!expires.value()) return fieldError(file_name, "expiresAt is missing");
  token.expires_at = *expires.value();
  auto registration = timeMember(object, "registrationExpiresAt", file_name);
  if (!registration.ok()) return registration.error();
  token.registration_expires_at = registration.value();
  return token;
}

base::Result<SsoCacheFile, Error> LoadSsoToken(base::System& system, const std::string& path) {
  auto bytes = ReadCacheFile(system, path, kMaxSsoCacheFileBytes, "the SSO token cache file", "");
  if (!bytes.ok()) {
    if (bytes.error().code == kCacheFileInUse) return bytes.error();
    return ssoTokenError(bytes.error().message);
  }
  auto token = ParseSsoToken(bytes.value(), path);
  if (!token.ok()) return token.error();
  return SsoCacheFile{std::move(bytes).value(), std::move(token).value()};
}

std::string UpdatedSsoCache(std::string_view text, const SsoToken& token) {
  std::vector<CacheMember> members;
  auto text_member = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    members.push_back({name, [&value](JsonWriter& writer) { writer.String(value); }});
  };
  auto time_member = [&](const char* name, std::chrono::system_clock::time_point time) {
    members.push_back({name, [time](JsonWriter& writer) { writer.String(FormatRfc3339(time)); }});
  };
  text_member("accessToken", token.access_token);
  time_member("expiresAt", token.expires_at);
  text_member("refreshToken", token.refresh_token);
  text_member("clientId", token.client_id);
  text_member("clientSecret", token.client_secret);
  if (token.registration_expires_at) {
    time_member("registrationExpiresAt", *token.registration_expires_at);
  }
  text_member("region", token.region);
  text_member("startUrl", token.start_url);
  return RewriteCacheMembers(text, members);
}

}  // namespace quillet::aws
