#include "aws/credentials/system_ca_bundle.h"

#include <utility>

#include "aws/credentials/file_limits.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

constexpr const char* kPlaces[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};

Error unreadable(const std::string& path, const std::string& setting, const std::string& reason) {
  return Error{.code = "ConfigurationError",
               .message = base::EscapeControls("cannot read the CA bundle " + path + " (" +
                                               setting + "): " + reason)};
}

// Reads `path` into the settings. kMissing is told apart, so that the search can go on.
base::Result<base::FileContent::State, Error> readBundle(base::System& system,
                                                         const std::string& path,
                                                         const std::string& setting,
                                                         ClientSettings& client) {
  base::FileContent file = system.ReadFile(path, kMaxCaBundleBytes);
  if (file.state == base::FileContent::State::kUnreadable) {
    return unreadable(path, setting, file.reason);
  }
  if (file.state == base::FileContent::State::kRead) {
    client.ca_bundle = path;
    client.ca_bundle_setting = setting;
    client.ca_bundle_pem = std::move(file.bytes);
  }
  return file.state;
}

}  // namespace

std::span<const char* const> SystemCaBundlePlaces() { return kPlaces; }

base::Result<void, Error> FindSystemCaBundle(base::System& system, const base::EnvReader& env,
                                             ClientSettings& client) {
  std::string file = base::GetEnvOrEmpty("SSL_CERT_FILE", env);
  std::string directory = base::GetEnvOrEmpty("SSL_CERT_DIR", env);
  if (!file.empty() || !directory.empty()) {
    if (!file.empty()) {
      auto read = readBundle(system, file, "SSL_CERT_FILE", client);
      if (!read.ok()) return read.error();
      if (read.value() == base::FileContent::State::kMissing) {
        return unreadable(file, "SSL_CERT_FILE", "no such file");
      }
    }
    client.ca_directory = directory;
    return {};
  }
  std::string tried;
  for (const char* place : kPlaces) {
    auto read = readBundle(system, place, "the system's CA bundle", client);
    if (!read.ok()) return read.error();
    if (read.value() == base::FileContent::State::kRead) return {};
    tried += std::string(tried.empty() ? "" : ", ") + place;
  }
  client.ca_missing = "no CA bundle was found to verify HTTPS servers with (tried " + tried +
                      "); name one with AWS_CA_BUNDLE or SSL_CERT_FILE, or a directory of "
                      "certificates with SSL_CERT_DIR";
  return {};
}

}  // namespace quillet::aws
