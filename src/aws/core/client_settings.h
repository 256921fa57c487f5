// The AWS client settings of a session: plain data resolved once (from the environment and the
// shared config files) that the transport, the endpoint and the retries read.
#pragma once

#include <optional>
#include <string>

namespace quillet::aws {

struct ClientSettings {
  std::string region{};                 // AWS_REGION, AWS_DEFAULT_REGION, region; may be empty
  std::string endpoint_url{};           // configured DynamoDB endpoint; empty: AWS's own
  std::string endpoint_setting{};       // the setting that holds endpoint_url, for messages
  std::optional<int> max_attempts{};    // nullopt: the service's default
  std::string ca_bundle{};              // a PEM file; empty: the system's trust store
  std::string ca_bundle_setting{};      // where ca_bundle came from: AWS_CA_BUNDLE or ca_bundle
  std::string ca_bundle_pem{};          // the file's bytes, read when the session opens
  // What the portable Linux program found itself when no bundle is named (FindSystemCaBundle):
  // a directory of hashed certificates (SSL_CERT_DIR), or why no HTTPS server can be verified.
  std::string ca_directory{};
  std::string ca_missing{};
  bool use_fips = false;
  bool use_dualstack = false;
  // Whether configured endpoint URLs are ignored (AWS_IGNORE_CONFIGURED_ENDPOINT_URLS,
  // ignore_configured_endpoint_urls): every service then uses AWS's own endpoint.
  bool ignore_configured_endpoints = false;
  // Whether DynamoDB requests go to the endpoint of the credentials' account:
  // kPreferred when the credentials name one, kRequired always (an error without one).
  enum class AccountIdEndpointMode { kPreferred, kDisabled, kRequired };
  AccountIdEndpointMode account_id_endpoint_mode = AccountIdEndpointMode::kPreferred;
};

}  // namespace quillet::aws
