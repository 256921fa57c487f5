#include "aws/testing/test_provider_context.h"

#include <gtest/gtest.h>

#include "aws/core/curl_transport.h"
#include "aws/core/sigv4.h"
#include "aws/credentials/metadata_credentials.h"
#include "aws/credentials/session_config.h"
#include "aws/testing/test_fakes.h"

namespace quillet::aws::testing {

TestContext MakeTestContext(const TestHome& home, TestContextOptions options) {
  SetAwsHome(options.env, home.path());
  base::MemorySystem& system = home.system();
  system.env = std::move(options.env);
  system.typed.assign(options.typed.begin(), options.typed.end());
  system.hosts = std::move(options.hosts);
  system.now = TestNow();
  auto config = LoadSessionConfig(system);
  EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().Text());
  auto shared =
      std::make_shared<const SessionConfig>(config.ok() ? config.value() : SessionConfig{});
  ProviderContext context{
      .system = home.shared_system(),
      .config = shared,
      .transport = NewCurlTransport(CurlOptions{}),
      .metadata_transport = NewMetadataTransport(ClientSettings{}),
      .retry_hooks = {.sleep = [](std::chrono::milliseconds) {}, .random = [] { return 0.5; }},
  };
  return TestContext{std::move(context), &system};
}

namespace {

// "AWS4-HMAC-SHA256 Credential=AKID/20231114/us-east-1/sts/aws4_request, SignedHeaders=a;b, ..."
std::string authorizationPart(const std::string& authorization, const std::string& key) {
  size_t at = authorization.find(key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  return authorization.substr(at, authorization.find_first_of(", ", at) - at);
}

}  // namespace

std::string SigningKeyId(const ServedRequest& request) {
  const std::string* authorization = FindHeader(request.headers, "authorization");
  if (authorization == nullptr) return "";
  std::string credential = authorizationPart(*authorization, "Credential");
  return credential.substr(0, credential.find('/'));
}

std::string CheckSignature(const ServedRequest& request, const std::string& server_url,
                           const Credentials& credentials, const std::string& region,
                           const std::string& service, std::chrono::system_clock::time_point time) {
  const std::string* authorization = FindHeader(request.headers, "authorization");
  if (authorization == nullptr) return "no Authorization header";
  std::string signed_names = authorizationPart(*authorization, "SignedHeaders") + ";";
  HttpRequest copy{
      .method = request.method, .url = server_url + request.target, .body = request.body};
  for (const auto& [name, value] : request.headers) {
    if (name != "authorization" && signed_names.find(name + ";") != std::string::npos) {
      copy.headers.emplace_back(name, value);
    }
  }
  auto details = SignRequest(copy, credentials,
                             SigningParams{.region = region, .service = service, .time = time});
  if (!details.ok()) return details.error().Text();
  const std::string* expected = FindHeader(copy.headers, "authorization");
  if (*expected != *authorization) {
    return "the signature differs; canonical request:\n" + details.value().canonical_request;
  }
  return "";
}

std::map<std::string, std::string> ParseForm(const std::string& body) {
  auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i] == '+' ? ' ' : text[i];
      }
    }
    return out;
  };
  std::map<std::string, std::string> fields;
  size_t at = 0;
  while (at <= body.size() && !body.empty()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(at, end - at);
    size_t equals = pair.find('=');
    fields[decode(pair.substr(0, equals))] =
        equals == std::string::npos ? "" : decode(pair.substr(equals + 1));
    at = end + 1;
  }
  return fields;
}

}  // namespace quillet::aws::testing
