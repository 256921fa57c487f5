#include "aws/credentials/login_cache.h"

#include <simdjson.h>

#include <vector>

#include "aws/core/crypto.h"
#include "aws/core/json_reader.h"
#include "aws/core/json_writer.h"
#include "aws/core/rfc3339.h"
#include "aws/credentials/cache_file.h"
#include "aws/credentials/file_limits.h"
#include "aws/credentials/shared_files.h"
#include "base/path.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// The error of a login cache file that cannot be used, or of its path.
// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error loginCacheError(std::string message) {
  return Error{.code = "LoginSessionError", .message = base::EscapeControls(message)};
}

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// $NAME and ${NAME}, and on Windows %NAME% as well, replaced by the variable's value; a
// reference to an unset variable and a '$' or '%' that starts none are left as they are.
std::string expandVariables(std::string_view text, const base::EnvReader& env) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (base::kPercentVariableReferences && text[i] == '%') {
      size_t close = text.find('%', i + 1);
      std::optional<std::string> value;
      if (close != std::string_view::npos && close > i + 1) {
        value = env(text.substr(i + 1, close - i - 1));
      }
      if (value) {
        out += *value;
        i = close + 1;
      } else {
        out += text[i++];
      }
      continue;
    }
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    std::string_view name;
    size_t end = i + 1;  // one past the reference
    if (end < text.size() && text[end] == '{') {
      size_t close = text.find('}', end);
      if (close != std::string_view::npos) {
        name = text.substr(end + 1, close - end - 1);
        end = close + 1;
      }
    } else {
      while (end < text.size() && isNameCharacter(text[end])) ++end;
      name = text.substr(i + 1, end - i - 1);
    }
    std::optional<std::string> value = name.empty() ? std::nullopt : env(name);
    if (!value) {
      out += text[i++];
      continue;
    }
    out += *value;
    i = end;
  }
  return out;
}

// Collects what a cache file lacks, then reports it all at once.
class MemberReader {
 public:
  explicit MemberReader(std::string_view file_name) : file_name_(file_name) {}

  // The string member `key` of `object`; named as `path` in the report when it is missing or
  // not a string.
  std::string String(simdjson::dom::object object, std::string_view key, std::string_view path) {
    std::optional<std::string_view> value = StringMember(object, key, NonString::kAbsent).value();
    if (!value) missing_.emplace_back(path);
    return std::string(value.value_or(""));
  }

  void Missing(std::string_view path) { missing_.emplace_back(path); }

  base::Result<void, Error> Result() const {
    if (missing_.empty()) return {};
    std::string list;
    for (const std::string& path : missing_) list += (list.empty() ? "" : ", ") + path;
    return loginCacheError("the login cache file " + std::string(file_name_) +
                           " lacks or has malformed " + list);
  }

 private:
  std::string_view file_name_;
  std::vector<std::string> missing_;
};

}  // namespace

base::Result<std::string, Error> LoginCacheDirectory(const base::EnvReader& env) {
  std::string configured = base::GetEnvOrEmpty("AWS_LOGIN_CACHE_DIRECTORY", env);
  if (!configured.empty()) return ExpandHomeDirectory(expandVariables(configured, env), env);
  return AwsHomeFile(".aws/login/cache", env);
}

base::Result<std::string, Error> LoginCachePath(std::string_view login_session,
                                                const base::EnvReader& env) {
  auto directory = LoginCacheDirectory(env);
  if (!directory.ok()) return directory.error();
  auto digest = Sha256(login_session);
  if (!digest.ok()) return loginCacheError(digest.error().Text());
  return base::JoinPath({directory.value(), HexEncode(digest.value()) + ".json"});
}

base::Result<LoginToken, Error> ParseLoginToken(std::string_view json, std::string_view file_name) {
  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, json);
  if (!parsed.ok()) {
    return loginCacheError("the login cache file " + std::string(file_name) +
                           " is not a JSON object (" + parsed.error().message + ")");
  }
  simdjson::dom::object object = parsed.value();
  LoginToken token;
  MemberReader read(file_name);
  simdjson::dom::object access;
  if (object["accessToken"].get(access) != simdjson::SUCCESS) {
    read.Missing("accessToken");
  } else {
    Credentials& c = token.credentials;
    c.access_key_id = read.String(access, "accessKeyId", "accessToken.accessKeyId");
    c.secret_access_key = read.String(access, "secretAccessKey", "accessToken.secretAccessKey");
    c.session_token = read.String(access, "sessionToken", "accessToken.sessionToken");
    c.account_id = read.String(access, "accountId", "accessToken.accountId");
    auto expires = StringMember(access, "expiresAt", NonString::kAbsent).value();
    if (expires) c.expiration = ParseRfc3339(*expires);
    if (!c.expiration) read.Missing("accessToken.expiresAt");
  }
  token.refresh_token = read.String(object, "refreshToken", "refreshToken");
  token.client_id = read.String(object, "clientId", "clientId");
  token.dpop_key = read.String(object, "dpopKey", "dpopKey");
  if (auto complete = read.Result(); !complete.ok()) return complete.error();
  return token;
}

base::Result<LoginCacheFile, Error> LoadLoginToken(base::System& system, const std::string& path) {
  auto bytes = ReadCacheFile(system, path, kMaxLoginCacheFileBytes, "the login cache file",
                             "the login cache file ");
  if (!bytes.ok()) {
    if (bytes.error().code == kCacheFileInUse) return bytes.error();
    return loginCacheError(bytes.error().message);
  }
  auto token = ParseLoginToken(bytes.value(), path);
  if (!token.ok()) return token.error();
  return LoginCacheFile{std::move(bytes).value(), std::move(token).value()};
}

std::string UpdatedLoginCache(std::string_view text, const LoginToken& refreshed) {
  const Credentials& c = refreshed.credentials;
  return RewriteCacheMembers(
      text,
      {{"accessToken",
        [&](JsonWriter& writer) {
          writer.BeginObject();
          writer.Member("accessKeyId", c.access_key_id);
          writer.Member("secretAccessKey", c.secret_access_key);
          writer.Member("sessionToken", c.session_token);
          writer.Member("accountId", c.account_id);
          writer.Member("expiresAt", c.expiration ? FormatRfc3339(*c.expiration) : "");
          writer.EndObject();
        }},
       {"refreshToken", [&](JsonWriter& writer) { writer.String(refreshed.refresh_token); }}});
}

}  // namespace quillet::aws
