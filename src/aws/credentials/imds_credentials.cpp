#include "aws/credentials/imds_credentials.h"

#include <utility>

#include "aws/core/endpoint.h"
#include "aws/core/str_cat.h"
#include "aws/credentials/metadata_credentials.h"
#include "base/ascii.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

constexpr char kTokenPath[] = "latest/api/token";
constexpr char kRolesPath[] = "latest/meta-data/iam/security-credentials/";
constexpr char kTokenTtl[] = "21600";

Error notFound(std::string why) {
  return Error{.code = kCredentialsNotFound, .message = std::move(why)};
}

// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error metadataError(std::string message) {
  return Error{.code = "EC2MetadataError", .message = base::EscapeControls(message)};
}

std::string firstLine(const std::string& text) {
  size_t end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// GET of a metadata path with the session token; without one (IMDSv1) when it is empty.
base::Result<HttpResponse, Error> get(const ProviderContext& context, const std::string& url,
                                      const std::string& token) {
  HttpRequest request{.method = "GET", .url = url};
  if (!token.empty()) request.headers.emplace_back("X-aws-ec2-metadata-token", token);
  return context.metadata_transport->Send(request);
}

// A service that answers the token request so speaks IMDSv1 only (or sits behind a proxy that
// refuses the PUT); the instance's role can still be read without a token.
bool refusesTokens(int status) { return status == 403 || status == 404 || status == 405; }

bool v1Disabled(const ProviderContext& context) {
  std::string value = base::GetEnvOrEmpty("AWS_EC2_METADATA_V1_DISABLED", context.env());
  if (value.empty()) value = context.config->profile.Get("ec2_metadata_v1_disabled").value_or("");
  return base::AsciiLower(value) == "true";
}

// The session token, "" to go on without one, or why there is neither (kCredentialsNotFound,
// or EC2MetadataError for a token that cannot be sent back).
base::Result<std::string, Error> sessionToken(const ProviderContext& context,
                                              const std::string& root) {
  auto token = context.metadata_transport->Send(
      HttpRequest{.method = "PUT",
                  .url = root + kTokenPath,
                  .headers = {{"X-aws-ec2-metadata-token-ttl-seconds", kTokenTtl}}});
  if (!token.ok()) {
    return notFound("no instance metadata service answered at " + root + ": " +
                    FailureReason(token.error()));
  }
  int status = token.value().status_code;
  if (status == 200 && base::HasControlCharacter(token.value().body)) {
    // It goes back in a header line, which a line break would end.
    return metadataError("the instance metadata service at " + root +
                         " gave a session token holding control characters");
  }
  if (status == 200 && !token.value().body.empty()) return std::move(token.value().body);
  std::string refusal = "the instance metadata service at " + root +
                        " gave no session token (HTTP " + std::to_string(status) + ")";
  if (!refusesTokens(status)) return notFound(refusal);
  if (v1Disabled(context)) {
    return notFound(refusal + " and IMDSv1 is disabled by ec2_metadata_v1_disabled");
  }
  return std::string();
}

// The role name, or the reason there is none (as a kCredentialsNotFound error).
base::Result<std::string, Error> roleName(const ProviderContext& context, const std::string& root,
                                          const std::string& token) {
  auto roles = get(context, root + kRolesPath, token);
  if (!roles.ok()) {
    return notFound("the instance metadata service at " + root +
                    " did not name a role: " + FailureReason(roles.error()));
  }
  if (roles.value().status_code == 404) return notFound("the EC2 instance has no IAM role");
  std::string role = firstLine(roles.value().body);
  if (roles.value().status_code != 200 || role.empty() ||
      role.find_first_of("/?#%") != std::string::npos || base::HasControlCharacter(role)) {
    return notFound("the instance metadata service did not name a role (HTTP " +
                    std::to_string(roles.value().status_code) + ")");
  }
  return role;
}

}  // namespace

base::Result<std::string, Error> ImdsEndpoint(const base::EnvReader& env, const Profile& profile) {
  std::string endpoint = base::GetEnvOrEmpty("AWS_EC2_METADATA_SERVICE_ENDPOINT", env);
  if (endpoint.empty()) endpoint = profile.Get("ec2_metadata_service_endpoint").value_or("");
  if (!endpoint.empty()) {
    auto root = EndpointRootUrl(endpoint);
    if (!root.ok()) return Error{.code = "ConfigurationError", .message = root.error().message};
    return root;
  }
  std::string mode = base::GetEnvOrEmpty("AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE", env);
  if (mode.empty()) mode = profile.Get("ec2_metadata_service_endpoint_mode").value_or("IPv4");
  if (base::AsciiLower(mode) == "ipv4") return std::string("http://169.254.169.254/");
  if (base::AsciiLower(mode) == "ipv6") return std::string("http://[fd00:ec2::254]/");
  return Error{.code = "ConfigurationError",
               .message = "the EC2 metadata service endpoint mode must be IPv4 or IPv6, not \"" +
                          base::EscapeControls(mode) + "\""};
}

base::Result<Credentials, Error> ImdsCredentials(const ProviderContext& context) {
  if (base::AsciiLower(base::GetEnvOrEmpty("AWS_EC2_METADATA_DISABLED", context.env())) == "true") {
    return notFound("AWS_EC2_METADATA_DISABLED is true");
  }
  auto root = ImdsEndpoint(context.env(), context.config->profile);
  if (!root.ok()) return root.error();
  auto token = sessionToken(context, root.value());
  if (!token.ok()) return token.error();
  auto role = roleName(context, root.value(), token.value());
  if (!role.ok()) return role.error();
  auto answer = get(context, root.value() + kRolesPath + role.value(), token.value());
  if (!answer.ok()) {
    return metadataError("cannot get the credentials of the instance's role " + role.value() +
                         ": " + FailureReason(answer.error()));
  }
  if (answer.value().status_code != 200) {
    return metadataError("the instance metadata service refused the credentials of role " +
                         role.value() + " (HTTP " + std::to_string(answer.value().status_code) +
                         ")");
  }
  auto credentials = ParseMetadataCredentials(answer.value().body, "instance metadata service");
  if (!credentials.ok()) return metadataError(credentials.error().message);
  return credentials;
}

}  // namespace quillet::aws
