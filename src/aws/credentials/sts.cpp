#include "aws/credentials/sts.h"

#include "aws/core/endpoint.h"
#include "aws/core/rfc3339.h"
#include "aws/core/service_call.h"
#include "aws/core/sigv4.h"
#include "aws/core/str_cat.h"
#include "aws/core/xml_reader.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

constexpr char kVersion[] = "2011-06-15";
constexpr char kFormType[] = "application/x-www-form-urlencoded; charset=utf-8";

// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error serializationError(std::string message) {
  return Error{.code = "SerializationError", .message = base::EscapeControls(message)};
}

HttpRequest formPost(const std::string& url, std::string body) {
  return HttpRequest{.method = "POST",
                     .url = url,
                     .headers = {{"Content-Type", kFormType}, {"User-Agent", "quillet"}},
                     .body = std::move(body)};
}

std::string sessionName(const ProviderContext& context, const RoleToAssume& role) {
  if (!role.role_session_name.empty()) return role.role_session_name;
  return DefaultRoleSessionName(context.clock());
}

// The optional fields both actions share.
void addDuration(const RoleToAssume& role,
                 std::vector<std::pair<std::string, std::string>>& fields) {
  if (role.duration_seconds) {
    fields.emplace_back("DurationSeconds", std::to_string(*role.duration_seconds));
  }
}

base::Result<Credentials, Error> callSts(const ProviderContext& context, std::string_view action,
                                         const ServiceCall& call) {
  auto response = CallService(*context.transport, context.retry_hooks, call);
  if (!response.ok()) return response.error();
  return ParseStsCredentials(response.value().body, action);
}

}  // namespace

std::string DefaultRoleSessionName(std::chrono::system_clock::time_point now) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
  return "quillet-" + std::to_string(seconds.count());
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += UriEncode(name, false);
    body += '=';
    body += UriEncode(value, false);
  }
  return body;
}

base::Result<StsEndpoint, Error> ResolveStsEndpoint(const ProviderContext& context) {
  StsEndpoint endpoint;
  endpoint.region =
      context.config->client.region.empty() ? "us-east-1" : context.config->client.region;
  if (!IsRegionName(endpoint.region)) {
    return Error{.code = "InvalidRegion",
                 .message = StrCat({"\"", base::EscapeControls(endpoint.region),
                                    "\" is not a valid region name"})};
  }
  std::string configured =
      ConfiguredEndpoint("sts", context.config->profile_settings, context.env(),
                         context.config->client.ignore_configured_endpoints);
  if (configured.empty()) {
    endpoint.url = StrCat({"https://sts.", endpoint.region, ".", DnsSuffix(endpoint.region), "/"});
    return endpoint;
  }
  auto root = EndpointRootUrl(configured);
  if (!root.ok()) return root.error();
  endpoint.url = std::move(root).value();
  return endpoint;
}

base::Result<Credentials, Error> AssumeRole(const ProviderContext& context,
                                            const Credentials& source, const RoleToAssume& role,
                                            const std::string& mfa_code) {
  auto endpoint = ResolveStsEndpoint(context);
  if (!endpoint.ok()) return endpoint.error();
  std::vector<std::pair<std::string, std::string>> fields = {
      {"Action", "AssumeRole"},
      {"Version", kVersion},
      {"RoleArn", role.role_arn},
      {"RoleSessionName", sessionName(context, role)}};
  if (!role.external_id.empty()) fields.emplace_back("ExternalId", role.external_id);
  addDuration(role, fields);
  if (!mfa_code.empty()) {
    fields.emplace_back("SerialNumber", role.mfa_serial);
    fields.emplace_back("TokenCode", mfa_code);
  }
  std::string body = FormEncode(fields);
  ServiceCall call{.make_request = [&]() -> base::Result<HttpRequest, Error> {
                     HttpRequest request = formPost(endpoint.value().url, body);
                     SigningParams params{.region = endpoint.value().region,
                                          .service = "sts",
                                          .time = context.clock()};
                     if (auto signed_ = SignRequest(request, source, params); !signed_.ok()) {
                       return signed_.error();
                     }
                     return request;
                   },
                   .decode_error = DecodeStsError};
  return callSts(context, "AssumeRole", call);
}

base::Result<Credentials, Error> AssumeRoleWithWebIdentity(const ProviderContext& context,
                                                           const RoleToAssume& role,
                                                           const std::string& token) {
  auto endpoint = ResolveStsEndpoint(context);
  if (!endpoint.ok()) return endpoint.error();
  std::vector<std::pair<std::string, std::string>> fields = {
      {"Action", "AssumeRoleWithWebIdentity"},
      {"Version", kVersion},
      {"RoleArn", role.role_arn},
      {"RoleSessionName", sessionName(context, role)},
      {"WebIdentityToken", token}};
  addDuration(role, fields);
  std::string body = FormEncode(fields);
  ServiceCall call{.make_request = [&]() -> base::Result<HttpRequest, Error> {
                     return formPost(endpoint.value().url, body);
                   },
                   .decode_error =
                       [](const HttpResponse& response) {
                         Error error = DecodeStsError(response);
                         // The identity provider could not be reached; the SDKs try again.
                         if (error.code == "IDPCommunicationError") error.retryable = true;
                         return error;
                       }};
  return callSts(context, "AssumeRoleWithWebIdentity", call);
}

base::Result<Credentials, Error> ParseStsCredentials(std::string_view xml,
                                                     std::string_view action) {
  std::string what = StrCat({"the ", action, " answer"});
  auto document = ParseXml(xml);
  if (!document.ok()) {
    return serializationError(StrCat({what, " is not XML (", document.error().message, ")"}));
  }
  const XmlElement* found = nullptr;
  std::string result_name = StrCat({action, "Result"});
  if (document.value().name == StrCat({action, "Response"})) {
    found = document.value().Find({result_name, "Credentials"});
  }
  if (found == nullptr)
    return serializationError(what + " holds no " + result_name + " Credentials");
  Credentials credentials;
  struct {
    const char* name;
    std::string* target;
  } fields[] = {{"AccessKeyId", &credentials.access_key_id},
                {"SecretAccessKey", &credentials.secret_access_key},
                {"SessionToken", &credentials.session_token}};
  for (const auto& field : fields) {
    const XmlElement* element = found->Child(field.name);
    if (element == nullptr || element->text.empty()) {
      return serializationError(StrCat({what, " lacks ", field.name}));
    }
    *field.target = element->text;
  }
  const XmlElement* expiration = found->Child("Expiration");
  if (expiration != nullptr) credentials.expiration = ParseRfc3339(expiration->text);
  if (!credentials.expiration) {
    return serializationError(what + " lacks an RFC 3339 Expiration");
  }
  // arn:PARTITION:sts::ACCOUNT:assumed-role/ROLE/SESSION
  if (const XmlElement* arn = document.value().Find({result_name, "AssumedRoleUser", "Arn"})) {
    std::string_view rest = arn->text;
    for (int field = 0; field < 4 && !rest.empty(); ++field) {
      size_t colon = rest.find(':');
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    credentials.account_id = std::string(rest.substr(0, rest.find(':')));
  }
  return credentials;
}

Error DecodeStsError(const HttpResponse& response) {
  Error error{.code = "UnknownError",
              .message = "STS answered with an error that is not an STS error document",
              .status_code = response.status_code,
              .request_id = RequestId(response)};
  auto document = ParseXml(response.body);
  if (!document.ok()) return error;
  const XmlElement* detail = document.value().Find({"Error"});
  if (detail == nullptr) return error;
  if (const XmlElement* code = detail->Child("Code"); code != nullptr && !code->text.empty()) {
    error.code = base::EscapeControls(code->text);
    error.message = "";
  }
  if (const XmlElement* message = detail->Child("Message")) {
    error.message = base::EscapeControls(message->text);
  }
  if (error.request_id.empty()) {
    if (const XmlElement* id = document.value().Child("RequestId")) {
      error.request_id = base::EscapeControls(id->text);
    }
  }
  return error;
}

}  // namespace quillet::aws
