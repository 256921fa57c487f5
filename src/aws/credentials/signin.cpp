#include "aws/credentials/signin.h"

#include "aws/core/clock.h"
#include "aws/core/endpoint.h"
#include "aws/core/json_reader.h"
#include "aws/core/json_writer.h"
#include "aws/core/service_call.h"
#include "aws/core/str_cat.h"
#include "aws/credentials/login_dpop.h"
#include "aws/credentials/sso_portal.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// Console sign-in keys last at most 12 hours; a longer lifetime in an answer is not believed.
constexpr std::chrono::hours kLongestKeyLifetime{24};

Error serializationError(std::string message) {
  return Error{.code = "SerializationError", .message = std::move(message)};
}

// The host of the region's partition, by the service's endpoint rules.
std::string signInHost(std::string_view region, bool fips, bool dualstack) {
  bool china = region.starts_with("cn-");
  if (fips || dualstack) {
    std::string_view suffix = !dualstack ? DnsSuffix(region)
                              : china    ? "api.amazonwebservices.com.cn"
                                         : "api.aws";
    return StrCat({fips ? "signin-fips." : "signin.", region, ".", suffix});
  }
  if (china) return StrCat({region, ".signin.amazonaws.cn"});
  if (region.starts_with("us-gov-")) return StrCat({region, ".signin.amazonaws-us-gov.com"});
  return StrCat({region, ".signin.aws.amazon.com"});
}

std::string requestBody(const LoginToken& token) {
  JsonWriter json;
  json.BeginObject();
  json.Member("clientId", token.client_id);
  json.Member("grantType", "refresh_token");
  json.Member("refreshToken", token.refresh_token);
  json.EndObject();
  return json.Take();
}

base::Result<LoginToken, Error> parseAnswer(const ProviderContext& context, std::string_view body,
                                            const LoginToken& token) {
  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, body);
  if (!parsed.ok()) return serializationError("the CreateOAuth2Token answer is not a JSON object");
  simdjson::dom::object object = parsed.value();
  simdjson::dom::object access;
  int64_t expires_in = 0;
  LoginToken refreshed = token;
  Credentials& c = refreshed.credentials;
  if (object["accessToken"].get(access) == simdjson::SUCCESS) {
    c.access_key_id = StringMemberOrEmpty(access, "accessKeyId");
    c.secret_access_key = StringMemberOrEmpty(access, "secretAccessKey");
    c.session_token = StringMemberOrEmpty(access, "sessionToken");
  }
  refreshed.refresh_token = StringMemberOrEmpty(object, "refreshToken");
  if (c.access_key_id.empty() || c.secret_access_key.empty() || c.session_token.empty() ||
      refreshed.refresh_token.empty() || object["expiresIn"].get(expires_in) != simdjson::SUCCESS ||
      expires_in <= 0) {
    return serializationError(
        "the CreateOAuth2Token answer lacks accessToken (accessKeyId, secretAccessKey, "
        "sessionToken), expiresIn or refreshToken");
  }
  c.expiration = LifetimeEnd(context.clock(), expires_in, kLongestKeyLifetime);
  return refreshed;
}

}  // namespace

base::Result<std::string, Error> SignInUrl(const ProviderContext& context,
                                           std::string_view region) {
  std::string configured =
      ConfiguredEndpoint("signin", context.config->profile_settings, context.env(),
                         context.config->client.ignore_configured_endpoints);
  if (!configured.empty()) return EndpointRootUrl(configured);
  if (region.empty()) {
    return Error{.code = "MissingRegion",
                 .message =
                     "no region is set (AWS_REGION, AWS_DEFAULT_REGION or the profile's "
                     "region) to refresh the login session in"};
  }
  if (!IsRegionName(region)) {
    return Error{
        .code = "InvalidRegion",
        .message = StrCat({"\"", base::EscapeControls(region), "\" is not a valid region name"})};
  }
  const ClientSettings& settings = context.config->client;
  return StrCat({"https://", signInHost(region, settings.use_fips, settings.use_dualstack), "/"});
}

base::Result<LoginToken, Error> RefreshLoginToken(const ProviderContext& context,
                                                  const std::string& root_url,
                                                  const LoginToken& token) {
  std::string url = root_url + "v1/token";
  std::string body = requestBody(token);
  ServiceCall call{.make_request = [&]() -> base::Result<HttpRequest, Error> {
                     auto jti = RandomUuid();
                     if (!jti.ok()) return jti.error();
                     auto proof = DpopProof(token.dpop_key, url, context.clock(), jti.value());
                     if (!proof.ok()) return proof.error();
                     return HttpRequest{.method = "POST",
                                        .url = url,
                                        .headers = {{"Content-Type", "application/json"},
                                                    {"DPoP", std::move(proof).value()},
                                                    {"User-Agent", "quillet"}},
                                        .body = body};
                   },
                   .decode_error = DecodeSignInError};
  auto response = CallService(*context.transport, context.retry_hooks, call);
  if (!response.ok()) return response.error();
  return parseAnswer(context, response.value().body, token);
}

base::Result<LoginToken, Error> ParseSignInAnswer(const ProviderContext& context,
                                                  std::string_view body, const LoginToken& token) {
  return parseAnswer(context, body, token);
}

Error DecodeSignInError(const HttpResponse& response) {
  Error error = DecodeJsonServiceError(response);
  simdjson::dom::parser parser;
  if (auto parsed = ParseJsonObject(parser, response.body); parsed.ok()) {
    if (std::string code = StringMemberOrEmpty(parsed.value(), "error"); !code.empty()) {
      error.code = base::EscapeControls(code, base::Tabs::kEscape);
    }
  }
  return error;
}

}  // namespace quillet::aws
