#include "aws/credentials/sso_portal.h"

#include "aws/core/clock.h"
#include "aws/core/endpoint.h"
#include "aws/core/json_reader.h"
#include "aws/core/json_writer.h"
#include "aws/core/service_call.h"
#include "aws/core/sigv4.h"
#include "aws/core/str_cat.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// IAM Identity Center access tokens last hours; a longer lifetime in an answer is not believed,
// and the refresh token brings a new one when this one is taken for expired.
constexpr std::chrono::hours kLongestTokenLifetime{24};

Error serializationError(std::string message) {
  return Error{.code = "SerializationError", .message = std::move(message)};
}

base::Result<std::string, Error> serviceUrl(const ProviderContext& context,
                                            std::string_view service_id, std::string_view host,
                                            std::string_view region) {
  std::string configured =
      ConfiguredEndpoint(service_id, context.config->profile_settings, context.env(),
                         context.config->client.ignore_configured_endpoints);
  if (!configured.empty()) return EndpointRootUrl(configured);
  if (!IsRegionName(region)) {
    return Error{.code = "InvalidRegion",
                 .message = StrCat({"sso_region \"", base::EscapeControls(region),
                                    "\" is not a valid region name"})};
  }
  return StrCat({"https://", host, region, ".", DnsSuffix(region), "/"});
}

}  // namespace

base::Result<std::string, Error> SsoPortalUrl(const ProviderContext& context,
                                              std::string_view sso_region) {
  return serviceUrl(context, "sso", "portal.sso.", sso_region);
}

base::Result<std::string, Error> SsoOidcUrl(const ProviderContext& context,
                                            std::string_view sso_region) {
  return serviceUrl(context, "sso-oidc", "oidc.", sso_region);
}

base::Result<Credentials, Error> GetRoleCredentials(const ProviderContext& context,
                                                    const std::string& portal_url,
                                                    const SsoLogin& login,
                                                    const std::string& access_token) {
  std::string url =
      StrCat({portal_url, "federation/credentials?account_id=", UriEncode(login.account_id, false),
              "&role_name=", UriEncode(login.role_name, false)});
  ServiceCall call{.make_request = [&]() -> base::Result<HttpRequest, Error> {
                     return HttpRequest{.method = "GET",
                                        .url = url,
                                        .headers = {{"x-amz-sso_bearer_token", access_token},
                                                    {"User-Agent", "quillet"}}};
                   },
                   .decode_error = DecodeJsonServiceError};
  auto response = CallService(*context.transport, context.retry_hooks, call);
  if (!response.ok()) return response.error();
  auto credentials = ParseRoleCredentials(response.value().body);
  if (credentials.ok()) credentials.value().account_id = login.account_id;
  return credentials;
}

base::Result<SsoToken, Error> RefreshSsoToken(const ProviderContext& context,
                                              const std::string& oidc_url, const SsoToken& token) {
  JsonWriter json;
  json.BeginObject();
  json.Member("clientId", token.client_id);
  json.Member("clientSecret", token.client_secret);
  json.Member("grantType", "refresh_token");
  json.Member("refreshToken", token.refresh_token);
  json.EndObject();
  std::string body = json.Take();
  ServiceCall call{.make_request = [&]() -> base::Result<HttpRequest, Error> {
                     return HttpRequest{.method = "POST",
                                        .url = oidc_url + "token",
                                        .headers = {{"Content-Type", "application/json"},
                                                    {"User-Agent", "quillet"}},
                                        .body = body};
                   },
                   .decode_error = DecodeJsonServiceError};
  auto response = CallService(*context.transport, context.retry_hooks, call);
  if (!response.ok()) return response.error();

  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, response.value().body);
  if (!parsed.ok()) return serializationError("the CreateToken answer is not a JSON object");
  simdjson::dom::object object = parsed.value();
  SsoToken refreshed = token;
  refreshed.access_token = StringMemberOrEmpty(object, "accessToken");
  int64_t expires_in = 0;
  if (refreshed.access_token.empty() || object["expiresIn"].get(expires_in) != simdjson::SUCCESS ||
      expires_in <= 0) {
    return serializationError("the CreateToken answer lacks accessToken or expiresIn");
  }
  refreshed.expires_at = LifetimeEnd(context.clock(), expires_in, kLongestTokenLifetime);
  if (std::string next = StringMemberOrEmpty(object, "refreshToken"); !next.empty()) {
    refreshed.refresh_token = std::move(next);
  }
  return refreshed;
}

base::Result<Credentials, Error> ParseRoleCredentials(std::string_view json) {
  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, json);
  if (!parsed.ok()) return serializationError("the GetRoleCredentials answer is not a JSON object");
  simdjson::dom::object object = parsed.value();
  simdjson::dom::object role;
  if (object["roleCredentials"].get(role) != simdjson::SUCCESS) {
    return serializationError("the GetRoleCredentials answer lacks roleCredentials");
  }
  Credentials credentials;
  credentials.access_key_id = StringMemberOrEmpty(role, "accessKeyId");
  credentials.secret_access_key = StringMemberOrEmpty(role, "secretAccessKey");
  credentials.session_token = StringMemberOrEmpty(role, "sessionToken");
  int64_t expiration_ms = 0;
  if (credentials.access_key_id.empty() || credentials.secret_access_key.empty() ||
      credentials.session_token.empty() ||
      role["expiration"].get(expiration_ms) != simdjson::SUCCESS) {
    return serializationError(
        "the GetRoleCredentials answer lacks accessKeyId, secretAccessKey, sessionToken or "
        "expiration");
  }
  credentials.expiration = TimeFromEpochMilliseconds(expiration_ms);
  if (!credentials.expiration) {
    return serializationError("the GetRoleCredentials answer has an expiration out of range");
  }
  return credentials;
}

Error DecodeJsonServiceError(const HttpResponse& response) {
  Error error{
      .code = "UnknownError",
      .message = "the service answered with HTTP status " + std::to_string(response.status_code),
      .status_code = response.status_code,
      .request_id = RequestId(response)};
  std::string type;
  if (const std::string* header = FindHeader(response.headers, "x-amzn-errortype")) {
    type = header->substr(0, header->find(':'));
  }
  simdjson::dom::parser parser;
  if (auto parsed = ParseJsonObject(parser, response.body); parsed.ok()) {
    simdjson::dom::object object = parsed.value();
    for (const char* key : {"__type", "error"}) {
      if (type.empty()) type = StringMemberOrEmpty(object, key);
    }
    for (const char* key : {"message", "Message", "error_description"}) {
      if (std::string text = StringMemberOrEmpty(object, key); !text.empty()) {
        error.message = base::EscapeControls(text);
        break;
      }
    }
  }
  if (size_t hash = type.rfind('#'); hash != std::string::npos) type = type.substr(hash + 1);
  if (!type.empty()) error.code = base::EscapeControls(type, base::Tabs::kEscape);
  return error;
}

}  // namespace quillet::aws
