#include "aws/credentials/sso_cache.h"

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

base::Result<SsoToken, Error> LoadSsoToken(const std::string& path, const base::FileReader& read) {
  auto bytes = ReadCacheFile(read, path, kMaxSsoCacheFileBytes, "the SSO token cache file", "");
  if (!bytes.ok()) return ssoTokenError(bytes.error().message);
  return ParseSsoToken(bytes.value(), path);
}

std::string SerializeSsoToken(const SsoToken& token) {
  JsonWriter writer;
  writer.BeginObject();
  writer.Member("accessToken", token.access_token);
  writer.Member("expiresAt", FormatRfc3339(token.expires_at));
  if (!token.refresh_token.empty()) writer.Member("refreshToken", token.refresh_token);
  if (!token.client_id.empty()) writer.Member("clientId", token.client_id);
  if (!token.client_secret.empty()) writer.Member("clientSecret", token.client_secret);
  if (token.registration_expires_at) {
    writer.Member("registrationExpiresAt", FormatRfc3339(*token.registration_expires_at));
  }
  if (!token.region.empty()) writer.Member("region", token.region);
  if (!token.start_url.empty()) writer.Member("startUrl", token.start_url);
  writer.EndObject();
  return writer.Take();
}

base::Result<void, Error> StoreSsoToken(const std::string& path, const SsoToken& token) {
  base::Status stored = base::ReplaceFileAtomically(path, SerializeSsoToken(token));
  if (!stored.ok()) return ssoTokenError(stored.message());
  return {};
}

}  // namespace quillet::aws
