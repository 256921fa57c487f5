#include "aws/core/system_proxy.h"

#include <vector>

#include "base/ascii.h"

namespace quillet::aws {
namespace {

// The entries of a ';'-separated list, trimmed, without empty ones.
std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    size_t end = list.find(';');
    std::string_view entry = base::TrimAscii(list.substr(0, end));
    if (!entry.empty()) out.push_back(entry);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  return out;
}

// Glob matching of the whole text, both already in lower case.
bool globMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether `host` (lower case, IPv6 without brackets) is this machine: localhost, an address
// of 127.0.0.0/8, or ::1.
bool loopback(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1") return true;
  if (!host.starts_with("127.")) return false;
  int parts = 2;  // "127" and the part after its dot
  for (size_t i = 4; i < host.size(); ++i) {
    if (host[i] == '.') {
      if (host[i - 1] == '.' || i + 1 == host.size()) return false;
      ++parts;
    } else if (host[i] < '0' || host[i] > '9') {
      return false;
    }
  }
  return parts == 4;
}

bool bypassed(std::string_view override_list, std::string_view host) {
  std::string lower_host = base::AsciiLower(host);
  std::vector<std::string_view> patterns = entries(override_list);
  bool loopback_through_proxy = false;
  for (std::string_view pattern : patterns) {
    if (base::AsciiLower(pattern) == "<-loopback>") loopback_through_proxy = true;
  }
  if (!loopback_through_proxy && loopback(lower_host)) return true;
  for (std::string_view pattern : patterns) {
    if (pattern == "<local>") {
      if (lower_host.find('.') == std::string::npos && lower_host.find(':') == std::string::npos)
        return true;
      continue;
    }
    if (globMatch(base::AsciiLower(pattern), lower_host)) return true;
  }
  return false;
}

// The server named for `scheme`: the whole value in the single form, else its "scheme=" entry.
std::string_view serverFor(std::string_view server, std::string_view scheme) {
  if (server.find('=') == std::string_view::npos) return base::TrimAscii(server);
  for (std::string_view entry : entries(server)) {
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    if (base::AsciiLower(base::TrimAscii(entry.substr(0, equals))) == scheme) {
      return base::TrimAscii(entry.substr(equals + 1));
    }
  }
  return {};
}

}  // namespace

std::string SystemProxyFor(const base::SystemProxySettings& settings, std::string_view scheme,
                           std::string_view host) {
  if (!settings.enabled) return "";
  std::string_view server = serverFor(settings.server, base::AsciiLower(scheme));
  if (server.empty() || bypassed(settings.override_list, host)) return "";
  if (server.find("://") != std::string_view::npos) return std::string(server);
  return "http://" + std::string(server);
}

ProxyAddress SplitProxyUserInfo(std::string_view proxy) {
  size_t scheme_end = proxy.find("://");
  size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  size_t at = proxy.rfind('@');
  if (at == std::string_view::npos || at < start) return ProxyAddress{.url = std::string(proxy)};
  std::string_view user_info = proxy.substr(start, at - start);
  size_t colon = user_info.find(':');
  return ProxyAddress{
      .url = std::string(proxy.substr(0, start)) + std::string(proxy.substr(at + 1)),
      .has_user = true,
      .user = base::PercentDecode(user_info.substr(0, colon)),
      .password =
          colon == std::string_view::npos ? "" : base::PercentDecode(user_info.substr(colon + 1)),
  };
}

ProxyVariables ReadProxyVariables(const base::EnvReader& env) {
  auto first = [&env](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      std::string value = base::GetEnvOrEmpty(name, env);
      if (!value.empty()) return value;
    }
    return std::string();
  };
  return ProxyVariables{
      .https = first({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}),
      .http = first({"http_proxy", "all_proxy", "ALL_PROXY"}),
  };
}

bool ProxyVariableSet(const base::EnvReader& env) {
  for (const char* name :
       {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    if (!base::GetEnvOrEmpty(name, env).empty()) return true;
  }
  return false;
}

}  // namespace quillet::aws
