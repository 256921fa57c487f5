#include "aws/core/sigv4.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "aws/core/crypto.h"
#include "aws/core/rfc3339.h"
#include "aws/core/str_cat.h"
#include "base/ascii.h"

namespace quillet::aws {
namespace {

constexpr char kAlgorithm[] = "AWS4-HMAC-SHA256";

// Headers that proxies or the transport may add or change on the way.
bool isUnsignedHeader(std::string_view lower_name) {
  return lower_name == "authorization" || lower_name == "user-agent" || lower_name == "expect" ||
         lower_name == "accept-encoding" || lower_name == "x-amzn-trace-id";
}

// Trims the value and folds every run of blanks into one space.
std::string canonicalHeaderValue(std::string_view value) {
  std::string out;
  bool pending_space = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += c;
  }
  return out;
}

void removeHeaders(HttpHeaders& headers, std::initializer_list<std::string_view> lower_names) {
  std::erase_if(headers, [&](const auto& header) {
    std::string lower = base::AsciiLower(header.first);
    return std::find(lower_names.begin(), lower_names.end(), lower) != lower_names.end();
  });
}

// Removes "." and ".." segments and empty segments; keeps a trailing slash.
std::string normalizePath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  bool trailing_slash = path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..");
  if (out.empty() || trailing_slash) out += '/';
  return out;
}

std::string canonicalQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> params;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = std::min(query.find('&', start), query.size());
    std::string_view param = query.substr(start, end - start);
    if (!param.empty()) {
      size_t eq = param.find('=');
      std::string_view key = param.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? "" : param.substr(eq + 1);
      params.emplace_back(UriEncode(base::PercentDecode(key), false),
                          UriEncode(base::PercentDecode(value), false));
    }
    start = end + 1;
  }
  std::sort(params.begin(), params.end());
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += key + '=' + value;
  }
  return out;
}

struct CanonicalHeaders {
  std::string block;         // "name:value\n" lines
  std::string signed_names;  // "name;name"
};

CanonicalHeaders canonicalHeaders(const HttpHeaders& headers) {
  std::map<std::string, std::string> merged;  // sorted by lower-case name
  for (const auto& [name, value] : headers) {
    std::string lower = base::AsciiLower(name);
    if (isUnsignedHeader(lower)) continue;
    auto [it, inserted] = merged.try_emplace(lower, canonicalHeaderValue(value));
    if (!inserted) it->second.append(",").append(canonicalHeaderValue(value));
  }
  CanonicalHeaders out;
  for (const auto& [name, value] : merged) {
    out.block += name + ':' + value + '\n';
    if (!out.signed_names.empty()) out.signed_names += ';';
    out.signed_names += name;
  }
  return out;
}

base::Result<std::string, Error> signingKey(std::string_view secret, std::string_view date,
                                            const SigningParams& p) {
  auto key = HmacSha256(StrCat({"AWS4", secret}), date);
  for (std::string_view part : {std::string_view(p.region), std::string_view(p.service),
                                std::string_view("aws4_request")}) {
    if (!key.ok()) break;
    key = HmacSha256(key.value(), part);
  }
  return key;
}

}  // namespace

std::string UriEncode(std::string_view text, bool keep_slash) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      base::AppendHexByte(out, c, base::HexCase::kUpper);
    }
  }
  return out;
}

std::string AmzDate(std::chrono::system_clock::time_point time) {
  // RFC 3339's "YYYY-MM-DDTHH:MM:SSZ" without its separators.
  std::string text = FormatRfc3339(time);
  std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
  return text;
}

base::Result<SigningDetails, Error> SignRequest(HttpRequest& request,
                                                const Credentials& credentials,
                                                const SigningParams& params) {
  auto url = ParseUrl(request.url);
  if (!url.ok()) return url.error();
  removeHeaders(request.headers,
                {"authorization", "x-amz-date", "x-amz-security-token", "x-amz-content-sha256"});
  if (FindHeader(request.headers, "host") == nullptr) {
    request.headers.emplace_back("Host", url.value().authority);
  }
  std::string amz_date = AmzDate(params.time);
  request.headers.emplace_back("X-Amz-Date", amz_date);
  if (!credentials.session_token.empty()) {
    request.headers.emplace_back("X-Amz-Security-Token", credentials.session_token);
  }
  auto body_digest = Sha256(request.body);
  if (!body_digest.ok()) return body_digest.error();
  std::string payload_hash = HexEncode(body_digest.value());
  if (params.add_content_sha256) request.headers.emplace_back("X-Amz-Content-Sha256", payload_hash);

  const std::string& path = url.value().path;
  CanonicalHeaders headers = canonicalHeaders(request.headers);
  SigningDetails details;
  details.canonical_request = StrCat(
      {request.method, "\n", UriEncode(params.normalize_path ? normalizePath(path) : path, true),
       "\n", canonicalQuery(url.value().query), "\n", headers.block, "\n", headers.signed_names,
       "\n", payload_hash});

  std::string date = amz_date.substr(0, 8);
  std::string scope = StrCat({date, "/", params.region, "/", params.service, "/aws4_request"});
  auto request_digest = Sha256(details.canonical_request);
  if (!request_digest.ok()) return request_digest.error();
  details.string_to_sign =
      StrCat({kAlgorithm, "\n", amz_date, "\n", scope, "\n", HexEncode(request_digest.value())});
  auto key = signingKey(credentials.secret_access_key, date, params);
  if (!key.ok()) return key.error();
  auto signature = HmacSha256(key.value(), details.string_to_sign);
  if (!signature.ok()) return signature.error();
  details.signature = HexEncode(signature.value());
  request.headers.emplace_back(
      "Authorization",
      StrCat({kAlgorithm, " Credential=", credentials.access_key_id, "/", scope,
              ", SignedHeaders=", headers.signed_names, ", Signature=", details.signature}));
  return details;
}

}  // namespace quillet::aws
