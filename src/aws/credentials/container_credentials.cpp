#include "aws/credentials/container_credentials.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "aws/core/str_cat.h"
#include "aws/credentials/file_limits.h"
#include "aws/credentials/metadata_credentials.h"
#include "aws/credentials/sso_portal.h"
#include "base/ascii.h"
#include "base/platform.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

constexpr char kRelativeBase[] = "http://169.254.170.2";
constexpr char kAllowedHosts[] =
    "a loopback address, 169.254.170.2, 169.254.170.23 or fd00:ec2::23";

// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error containerError(std::string message) {
  return Error{.code = "ContainerCredentialsError", .message = base::EscapeControls(message)};
}

// The host of an authority: "[v6]:port" -> "v6", "host:port" -> "host".
std::string hostOf(const std::string& authority) {
  if (authority.starts_with('[')) {
    size_t end = authority.find(']');
    return authority.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return authority.substr(0, authority.rfind(':'));
}

// Scheme and host of the endpoint for messages; the path may identify the task's credentials.
std::string siteOf(const std::string& url) {
  auto parts = ParseUrl(url);
  return parts.ok() ? base::EscapeControls(parts.value().scheme + "://" + parts.value().authority)
                    : "";
}

// Loopback (127.0.0.0/8, ::1) or one of the container hosts, for a numeric address.
bool isAllowedAddress(const std::string& address) {
  static const std::string kAllowed[] = {
      std::string("\xa9\xfe\xaa\x02", 4),                                   // 169.254.170.2
      std::string("\xa9\xfe\xaa\x17", 4),                                   // 169.254.170.23
      std::string(15, '\0') + '\x01',                                       // ::1
      std::string("\xfd\x00\x0e\xc2", 4) + std::string(11, '\0') + '\x23',  // fd00:ec2::23
  };
  std::optional<std::string> bytes = base::NumericAddressBytes(address);
  if (!bytes) return false;
  if (bytes->size() == 4 && (*bytes)[0] == 127) return true;
  return std::find(std::begin(kAllowed), std::end(kAllowed), *bytes) != std::end(kAllowed);
}

bool isNumericAddress(const std::string& host) {
  return base::NumericAddressBytes(host).has_value();
}

// The Authorization header's value, or "" for none. A token file wins over the variable.
base::Result<std::string, Error> authorizationToken(const ProviderContext& context) {
  std::string file = base::GetEnvOrEmpty("AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", context.env());
  std::string token;
  if (!file.empty()) {
    base::FileContent content = context.system->ReadFile(file, kMaxTokenFileBytes);
    if (content.state != base::FileContent::State::kRead) {
      return containerError("cannot read AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE " +
                            base::EscapeControls(file) + ": " +
                            (content.state == base::FileContent::State::kMissing
                                 ? "it does not exist"
                                 : content.reason));
    }
    token = std::move(content.bytes);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  } else {
    token = base::GetEnvOrEmpty("AWS_CONTAINER_AUTHORIZATION_TOKEN", context.env());
  }
  if (token.find_first_of("\r\n") != std::string::npos) {
    return containerError("the container authorization token holds a line break");
  }
  return token;
}

// The endpoint's URL from the environment; "" when neither variable is set.
base::Result<std::string, Error> endpointUrl(const ProviderContext& context) {
  std::string relative =
      base::GetEnvOrEmpty("AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", context.env());
  if (!relative.empty()) {
    if (!relative.starts_with('/')) {
      return containerError("AWS_CONTAINER_CREDENTIALS_RELATIVE_URI must start with '/'");
    }
    return kRelativeBase + relative;
  }
  std::string full = base::GetEnvOrEmpty("AWS_CONTAINER_CREDENTIALS_FULL_URI", context.env());
  if (full.empty()) return std::string();
  auto url = ParseUrl(full);
  if (!url.ok()) {
    return containerError("AWS_CONTAINER_CREDENTIALS_FULL_URI: " + url.error().message);
  }
  if (auto port = UnusablePort(url.value().authority)) {
    return containerError("AWS_CONTAINER_CREDENTIALS_FULL_URI: the port " + base::Quote(*port) +
                          " is not a number from 1 to 65535");
  }
  if (auto allowed = CheckContainerUri(url.value(), *context.system); !allowed.ok()) {
    return containerError("AWS_CONTAINER_CREDENTIALS_FULL_URI: " + allowed.error().message);
  }
  return full;
}

}  // namespace

base::Result<void, Error> CheckContainerUri(const Url& url, base::System& system) {
  if (url.scheme == "https") return {};
  std::string host = base::AsciiLower(hostOf(url.authority));
  std::string shown = base::EscapeControls(host);
  std::string refused =
      "the host \"" + shown + "\" is not allowed over http; use https, or " + kAllowedHosts;
  if (isNumericAddress(host)) {
    if (isAllowedAddress(host)) return {};
    return containerError(refused);
  }
  auto addresses = system.ResolveHost(host);
  if (!addresses.ok()) {
    return containerError("the host \"" + shown +
                          "\" cannot be resolved: " + addresses.error().message());
  }
  if (addresses.value().empty() ||
      !std::all_of(addresses.value().begin(), addresses.value().end(), isAllowedAddress)) {
    return containerError(refused);
  }
  return {};
}

base::Result<Credentials, Error> ContainerCredentials(const ProviderContext& context) {
  auto url = endpointUrl(context);
  if (!url.ok()) return url.error();
  if (url.value().empty()) {
    return Error{.code = kCredentialsNotFound,
                 .message =
                     "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI and "
                     "AWS_CONTAINER_CREDENTIALS_FULL_URI are not set"};
  }
  auto token = authorizationToken(context);
  if (!token.ok()) return token.error();
  HttpRequest request{
      .method = "GET", .url = url.value(), .headers = {{"Accept", "application/json"}}};
  if (!token.value().empty()) request.headers.emplace_back("Authorization", token.value());
  auto response = context.metadata_transport->Send(request);
  if (!response.ok()) {
    return containerError("no answer from the container credentials endpoint at " +
                          siteOf(url.value()) + ": " + FailureReason(response.error()));
  }
  if (response.value().status_code != 200) {
    return WrapError("ContainerCredentialsError",
                     "the container credentials endpoint at " + siteOf(url.value()) + " refused",
                     DecodeJsonServiceError(response.value()));
  }
  auto credentials = ParseMetadataCredentials(response.value().body, "container credentials");
  if (!credentials.ok()) return containerError(credentials.error().message);
  return credentials;
}

}  // namespace quillet::aws
