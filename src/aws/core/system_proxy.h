// The proxy that the system's own settings (Windows Internet Options) give a request, as the
// AWS command line applies them on Windows when no proxy variable is set: ProxyServer in its
// single form or per scheme ("http=host:port;https=host:port"), and the ProxyOverride patterns
// ("*.corp.example;10.*;<local>") of hosts reached directly.
#pragma once

#include <string>
#include <string_view>

#include "base/env.h"
#include "base/platform.h"

namespace quillet::aws {

// The proxy URL ("http://host:port") for a request to `host` over `scheme` ("http" or
// "https"): "" when the settings are off, name no proxy for the scheme, or the host matches a
// ProxyOverride pattern (letter case ignored; '*' any text, '?' one character; "<local>" a
// host name without a dot). Loopback (localhost, 127.0.0.0/8, ::1) goes direct unless the list
// holds "<-loopback>", as in Windows itself.
std::string SystemProxyFor(const base::SystemProxySettings& settings, std::string_view scheme,
                           std::string_view host);

// A proxy URL with its user information taken out: `url` is what curl is given (and what any
// message of curl's can quote), `user` and `password` go to curl apart from it, percent-decoded
// as curl decodes them in a URL. The user information ends at the last '@', wherever it stands
// (a password may hold '#', '/', '?' or a blank that was not escaped).
struct ProxyAddress {
  std::string url;
  bool has_user = false;
  std::string user{};
  std::string password{};
};
ProxyAddress SplitProxyUserInfo(std::string_view proxy);

// The proxy the variables name for each scheme, as curl reads them: https_proxy or HTTPS_PROXY
// for https, http_proxy for http, then all_proxy or ALL_PROXY; "" for none.
struct ProxyVariables {
  std::string https;
  std::string http;
  const std::string& For(std::string_view scheme) const { return scheme == "https" ? https : http; }
};
ProxyVariables ReadProxyVariables(const base::EnvReader& env);

// Whether a proxy variable (HTTPS_PROXY, HTTP_PROXY or ALL_PROXY, in either letter case) is
// set and not empty; the system's settings then do not apply.
bool ProxyVariableSet(const base::EnvReader& env);

}  // namespace quillet::aws
