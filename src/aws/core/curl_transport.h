// The HTTP transport over libcurl: one easy handle reused for every request, so that all
// requests of a run share one kept-alive TCP/TLS connection.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "aws/core/http.h"

namespace quillet::aws {

struct CurlOptions {
  std::string ca_bundle{};  // a PEM file of trusted certificates; empty: the system's store
  std::chrono::milliseconds connect_timeout{10000};
  // A transfer that moves no byte for this long fails (a dead network, a stalled server).
  std::chrono::seconds stall_timeout{15};
  // A whole exchange that takes longer fails; zero: no limit beyond the two above.
  std::chrono::milliseconds total_timeout{0};
  // Whether HTTPS_PROXY, HTTP_PROXY and NO_PROXY apply; off for link-local metadata services.
  bool use_proxy = true;
};

// A transport with its own connection. TLS peers are always verified; proxies come from
// HTTPS_PROXY/https_proxy and NO_PROXY as curl reads them, unless use_proxy is off; responses are
// not decompressed (requests ask for Accept-Encoding: identity unless they set it).
std::unique_ptr<Transport> NewCurlTransport(CurlOptions options);

// The process's one curl transport, made at the first call. A call with another CA bundle
// replaces it (the old one lives on while a session holds it).
std::shared_ptr<Transport> ProcessCurlTransport(const CurlOptions& options);

}  // namespace quillet::aws
