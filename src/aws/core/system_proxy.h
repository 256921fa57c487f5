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
// host name without a dot).
std::string SystemProxyFor(const base::SystemProxySettings& settings, std::string_view scheme,
                           std::string_view host);

// Whether a proxy variable (HTTPS_PROXY, HTTP_PROXY or ALL_PROXY, in either letter case) is
// set and not empty; the system's settings then do not apply.
bool ProxyVariableSet(const base::EnvReader& env);

}  // namespace quillet::aws
