// The HTTP transport over libcurl: one easy handle per lane, each reused for every request on
// its lane, so that a lane's requests share one kept-alive TCP/TLS connection; all are driven
// through one multi handle, so that started requests travel side by side while the caller works.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "aws/core/client_settings.h"
#include "aws/core/http.h"
#include "aws/core/system_proxy.h"
#include "base/env.h"
#include "base/platform.h"

namespace quillet::aws {

// The default bound on what the answers' bodies hold at once. A DynamoDB page holds at most 1 MB
// of data (about 1.5 MB of JSON): a search in the most segments (64), a page arriving on each and
// one being decoded, holds about 110 MB, well within it.
inline constexpr size_t kMaxHeldBodyBytes = size_t{256} << 20;

struct CurlOptions {
  // A PEM file of trusted certificates, named here and read by the caller into ca_bundle_pem,
  // which is all curl is given; empty: the system's store.
  std::string ca_bundle{};
  std::string ca_bundle_pem{};
  // A directory of hashed certificates, trusted besides ca_bundle; and, when neither is given
  // and the program has no default store (the portable Linux program), why HTTPS is refused.
  std::string ca_directory{};
  std::string ca_missing{};
  std::chrono::milliseconds connect_timeout{10000};
  // The stall guard: a transfer slower than stall_bytes_per_second for stall_timeout fails with
  // a retryable error (a dead network, a stalled or trickling server). A healthy transfer has
  // no time limit, however large the answer.
  long stall_bytes_per_second = 1024;
  std::chrono::seconds stall_timeout{15};
  // A whole exchange that takes longer fails; zero: no limit beyond the two above.
  std::chrono::milliseconds total_timeout{0};
  // Whether HTTPS_PROXY, HTTP_PROXY and NO_PROXY apply; off for link-local metadata services.
  bool use_proxy = true;
  // The system's proxy settings, used (with NO_PROXY still applying) when use_proxy is on and
  // no proxy variable is set; see SystemProxyFor.
  std::optional<base::SystemProxySettings> system_proxy{};
  // The proxy variables as read (ReadProxyVariables), used when use_proxy is on and no system
  // proxy is given; NO_PROXY still applies. Unset: curl reads the variables itself.
  std::optional<ProxyVariables> proxy_variables{};
  // The most that the answers' bodies may hold at once, across every lane: those arriving, the
  // one handed out last (until it is recycled or the next is handed out) and the recycled one
  // kept for the next. An answer that would take more fails, not to be retried.
  size_t max_held_body_bytes = kMaxHeldBodyBytes;
};

// A transport with its own connection. TLS peers are always verified; proxies come from
// HTTPS_PROXY/https_proxy and NO_PROXY as curl reads them, unless use_proxy is off; responses are
// not decompressed (requests ask for Accept-Encoding: identity unless they set it).
std::unique_ptr<Transport> NewCurlTransport(CurlOptions options);

// The options of a session's transport: the settings' CA bundle, and the system's proxy
// settings when no proxy variable is set and the system has them, else the proxy variables. Test builds (QUILLET_TEST_HOOKS) take the stall
// guard's figures from QUILLET_TEST_STALL_GUARD="<bytes per second>,<seconds>" when it is well
// formed, so that end-to-end tests need not wait 15 s an attempt; other builds never read it.
CurlOptions SessionCurlOptions(const ClientSettings& settings, const base::EnvReader& env);

// The process's one curl transport, made at the first call. A call with another CA bundle (or
// the same one with other content) replaces it (the old one lives on while a session holds it).
std::shared_ptr<Transport> ProcessCurlTransport(const CurlOptions& options);

}  // namespace quillet::aws
