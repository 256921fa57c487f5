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

Error metadataError(std::string message) {
  return Error{.code = "EC2MetadataError", .message = std::move(message)};
}

std::string firstLine(const std::string& text) {
  size_t end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// GET of a metadata path with the session token.
base::Result<HttpResponse, Error> get(const ProviderContext& context, const std::string& url,
                                      const std::string& token) {
  return context.metadata_transport->Send(
      HttpRequest{.method = "GET", .url = url, .headers = {{"X-aws-ec2-metadata-token", token}}});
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
                          mode + "\""};
}

base::Result<Credentials, Error> ImdsCredentials(const ProviderContext& context) {
  if (base::AsciiLower(base::GetEnvOrEmpty("AWS_EC2_METADATA_DISABLED", context.env)) == "true") {
    return notFound("AWS_EC2_METADATA_DISABLED is true");
  }
  auto root = ImdsEndpoint(context.env, context.config->profile);
  if (!root.ok()) return root.error();
  auto token = context.metadata_transport->Send(
      HttpRequest{.method = "PUT",
                  .url = root.value() + kTokenPath,
                  .headers = {{"X-aws-ec2-metadata-token-ttl-seconds", kTokenTtl}}});
  if (!token.ok()) {
    return notFound("no instance metadata service answered at " + root.value() + ": " +
                    FailureReason(token.error()));
  }
  if (token.value().status_code != 200 || token.value().body.empty()) {
    return notFound("the instance metadata service at " + root.value() +
                    " gave no session token (HTTP " + std::to_string(token.value().status_code) +
                    ")");
  }
  auto role = roleName(context, root.value(), token.value().body);
  if (!role.ok()) return role.error();
  auto answer = get(context, root.value() + kRolesPath + role.value(), token.value().body);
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

ImdsCredentialsProvider::ImdsCredentialsProvider(ProviderContext context)
    : context_(std::move(context)) {}

std::string ImdsCredentialsProvider::Name() const { return "EC2 instance metadata"; }

base::Result<Credentials, Error> ImdsCredentialsProvider::Resolve() {
  return ImdsCredentials(context_);
}

}  // namespace quillet::aws
