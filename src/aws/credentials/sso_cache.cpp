#include "aws/credentials/sso_cache.h"

#include <simdjson.h>

#include "aws/core/crypto.h"
#include "aws/core/json_writer.h"
#include "aws/core/rfc3339.h"
#include "aws/credentials/file_limits.h"
#include "aws/credentials/shared_files.h"

namespace quillet::aws {
namespace {

// The error of a token cache file that cannot be used, or of its path.
Error ssoTokenError(std::string message) {
  return Error{.code = "SSOTokenError", .message = std::move(message)};
}

Error fieldError(std::string_view file_name, std::string_view what) {
  return ssoTokenError(std::string(file_name) + ": " + std::string(what));
}

// The string member `key`: nullopt when absent or null, an error text when of another type.
base::Result<std::optional<std::string>, Error> stringMember(simdjson::dom::object object,
                                                             std::string_view key,
                                                             std::string_view file_name) {
  simdjson::dom::element element;
  if (object[key].get(element) != simdjson::SUCCESS || element.is_null()) {
    return std::optional<std::string>();
  }
  std::string_view value;
  if (element.get(value) != simdjson::SUCCESS) {
    return fieldError(file_name, std::string(key) + " is not a string");
  }
  return std::optional<std::string>(std::string(value));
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
  simdjson::padded_string padded(json);
  simdjson::dom::object object;
  if (auto error = parser.parse(padded).get(object); error != simdjson::SUCCESS) {
    return fieldError(file_name,
                      std::string("not a JSON object (") + simdjson::error_message(error) + ")");
  }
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
  base::FileContent content = read(path, kMaxSsoCacheFileBytes);
  switch (content.state) {
    case base::FileContent::State::kMissing:
      return ssoTokenError("the SSO token cache file " + path + " does not exist");
    case base::FileContent::State::kUnreadable:
      return ssoTokenError("cannot read " + path + ": " + content.reason);
    case base::FileContent::State::kRead:
      break;
  }
  return ParseSsoToken(content.bytes, path);
}

std::string SerializeSsoToken(const SsoToken& token) {
  JsonWriter writer;
  writer.BeginObject();
  auto member = [&writer](std::string_view key, std::string_view value) {
    writer.Key(key);
    writer.String(value);
  };
  member("accessToken", token.access_token);
  member("expiresAt", FormatRfc3339(token.expires_at));
  if (!token.refresh_token.empty()) member("refreshToken", token.refresh_token);
  if (!token.client_id.empty()) member("clientId", token.client_id);
  if (!token.client_secret.empty()) member("clientSecret", token.client_secret);
  if (token.registration_expires_at) {
    member("registrationExpiresAt", FormatRfc3339(*token.registration_expires_at));
  }
  if (!token.region.empty()) member("region", token.region);
  if (!token.start_url.empty()) member("startUrl", token.start_url);
  writer.EndObject();
  return writer.Take();
}

base::Result<void, Error> StoreSsoToken(const std::string& path, const SsoToken& token) {
  base::Status stored = base::ReplaceFileAtomically(path, SerializeSsoToken(token));
  if (!stored.ok()) return ssoTokenError(stored.message());
  return {};
}

}  // namespace quillet::aws
