#include "aws/core/http.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "aws/core/str_cat.h"
#include "base/ascii.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

Error invalidUrl(std::string_view url, std::string_view why) {
  return Error{.code = "InvalidEndpoint",
               .message = StrCat({"invalid endpoint URL \"", RedactUrl(url), "\": ", why})};
}

}  // namespace

const std::string* FindHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (base::EqualsIgnoringAsciiCase(key, name)) return &value;
  }
  return nullptr;
}

std::string RequestId(const HttpResponse& response) {
  for (std::string_view name : {"x-amzn-requestid", "x-amz-request-id"}) {
    if (const std::string* id = FindHeader(response.headers, name))
      return base::EscapeControls(*id);
  }
  return "";
}

base::Result<Url, Error> ParseUrl(std::string_view url) {
  Url parts;
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return invalidUrl(url, "no scheme");
  parts.scheme = base::AsciiLower(url.substr(0, scheme_end));
  if (parts.scheme != "http" && parts.scheme != "https") {
    return invalidUrl(url, "the scheme is neither http nor https");
  }
  std::string_view rest = url.substr(scheme_end + 3);
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (authority.empty()) return invalidUrl(url, "no host");
  if (authority.find_first_of("@ \t") != std::string_view::npos) {
    return invalidUrl(url, "the host part holds user information or blanks");
  }
  parts.authority = std::string(authority);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  rest = rest.substr(0, rest.find('#'));
  size_t query_start = rest.find('?');
  parts.path = std::string(rest.substr(0, query_start));
  if (query_start != std::string_view::npos)
    parts.query = std::string(rest.substr(query_start + 1));
  if (parts.path.empty()) parts.path.push_back('/');
  return parts;
}

std::string RedactUrl(std::string_view url) {
  size_t scheme_end = url.find("://");
  bool has_scheme =
      scheme_end != std::string_view::npos && scheme_end > 0 &&
      std::all_of(url.begin(), url.begin() + scheme_end, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  size_t start = has_scheme ? scheme_end + 3 : 0;
  std::string_view rest = url.substr(start);
  rest = rest.substr(0, rest.find_first_of("?#"));
  // A password may hold a '/' that the user did not escape: the user information ends at
  // the last '@' before the query, wherever it stands.
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return base::EscapeControls(StrCat({url.substr(0, start), rest}));
}

std::optional<std::string_view> UnusablePort(std::string_view authority) {
  size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
  size_t colon = host_end == std::string_view::npos ? host_end : authority.find(':', host_end);
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view port = authority.substr(colon + 1);
  if (port.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  bool usable =
      ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
  return usable ? std::nullopt : std::optional<std::string_view>(port);
}

std::string RedactUrlsIn(std::string_view text) {
  constexpr std::string_view kWordEnds = " \t\r\n'\"";
  std::string out;
  while (!text.empty()) {
    size_t end = std::min(text.find_first_of(kWordEnds), text.size());
    std::string_view word = text.substr(0, end);
    bool url_like = word.find("://") != std::string_view::npos || word.find('@') != word.npos;
    out += url_like ? RedactUrl(word) : std::string(word);
    out += text.substr(end, 1);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

}  // namespace quillet::aws
