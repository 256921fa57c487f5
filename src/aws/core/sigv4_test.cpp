#include "aws/core/sigv4.h"

#include <gtest/gtest.h>

#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "aws/core/rfc3339.h"

namespace quillet::aws {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string line(const std::string& text, int index) {
  std::istringstream in(text);
  std::string out;
  for (int i = 0; i <= index; ++i) std::getline(in, out);
  return out;
}

// Reads a request.txt: request line, headers (a line that starts with a blank continues the
// previous header), an empty line, the body.
HttpRequest parseRequestFile(const std::string& text) {
  HttpRequest request;
  std::istringstream in(text);
  std::string request_line;
  std::getline(in, request_line);
  size_t first_space = request_line.find(' ');
  size_t last_space = request_line.rfind(' ');
  request.method = request_line.substr(0, first_space);
  std::string target = request_line.substr(first_space + 1, last_space - first_space - 1);
  std::string header;
  while (std::getline(in, header) && !header.empty()) {
    if (header[0] == ' ' || header[0] == '\t') {
      request.headers.back().second += ' ' + header.substr(header.find_first_not_of(" \t"));
      continue;
    }
    size_t colon = header.find(':');
    request.headers.emplace_back(header.substr(0, colon), header.substr(colon + 1));
  }
  std::stringstream body;
  body << in.rdbuf();
  request.body = body.str();
  request.url = "https://" + *FindHeader(request.headers, "host") + target;
  return request;
}

struct VectorContext {
  Credentials credentials;
  SigningParams params;
  bool omit_session_token = false;
};

VectorContext parseContext(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::element root = parser.parse(json);
  VectorContext context;
  simdjson::dom::element creds = root["credentials"];
  context.credentials.access_key_id = std::string(creds["access_key_id"].get_string().value());
  context.credentials.secret_access_key =
      std::string(creds["secret_access_key"].get_string().value());
  if (auto token = creds["token"].get_string(); !token.error()) {
    context.credentials.session_token = std::string(token.value());
  }
  context.params.region = std::string(root["region"].get_string().value());
  context.params.service = std::string(root["service"].get_string().value());
  context.params.normalize_path = root["normalize"].get_bool().value();
  context.params.add_content_sha256 = root["sign_body"].get_bool().value();
  if (auto omit = root["omit_session_token"].get_bool(); !omit.error()) {
    context.omit_session_token = omit.value();
  }
  context.params.time = ParseRfc3339(root["timestamp"].get_string().value()).value();
  return context;
}

// Every published case (testdata/sigv4-test-suite), signed in the Authorization header; the
// suite's query-string (presigned) cases are not kept: this signer does not presign.
TEST(SigV4Test, PublishedVectors) {
  fs::path suite = fs::path(QUILLET_SOURCE_DIR) / "src/aws/core/testdata/sigv4-test-suite";
  ASSERT_TRUE(fs::is_directory(suite)) << suite;
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    if (!fs::exists(entry.path() / "request.txt")) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++cases;
    VectorContext context = parseContext(readFile(entry.path() / "context.json"));
    HttpRequest request = parseRequestFile(readFile(entry.path() / "request.txt"));
    // A case that omits the token signs without it; the token header is added afterwards.
    Credentials signing = context.credentials;
    if (context.omit_session_token) signing.session_token.clear();

    auto details = SignRequest(request, signing, context.params);
    ASSERT_TRUE(details.ok()) << details.error().Text();
    EXPECT_EQ(details.value().canonical_request,
              readFile(entry.path() / "header-canonical-request.txt"));
    EXPECT_EQ(details.value().string_to_sign, readFile(entry.path() / "header-string-to-sign.txt"));
    EXPECT_EQ(details.value().signature, readFile(entry.path() / "header-signature.txt"));
    std::string signed_request = readFile(entry.path() / "header-signed-request.txt");
    size_t at = signed_request.find("\nAuthorization:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ("Authorization:" + *FindHeader(request.headers, "authorization"),
              line(signed_request.substr(at + 1), 0));
  }
  EXPECT_GT(cases, 0);
}

// A DynamoDB request with fixed inputs; the expected signature was computed apart from this
// code with Python's hashlib and hmac following AWS's published algorithm.
TEST(SigV4Test, DynamoDbRequest) {
  HttpRequest request{
      .method = "POST",
      .url = "https://dynamodb.us-east-1.amazonaws.com/",
      .headers = {{"Content-Type", "application/x-amz-json-1.0"},
                  {"X-Amz-Target", "DynamoDB_20120810.GetItem"},
                  {"User-Agent", "quillet"},
                  {"Accept-Encoding", "identity"}},
      .body = R"({"TableName":"qbx_accounts","Key":{"account_id":{"S":"123456789012"}}})"};
  Credentials credentials{.access_key_id = "AKIDEXAMPLE",
                          .secret_access_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                          .session_token = "FQoGZXIvYXdzEXAMPLETOKEN//+="};
  SigningParams params{.region = "us-east-1",
                       .service = "dynamodb",
                       .time = std::chrono::system_clock::from_time_t(1700000000)};

  auto details = SignRequest(request, credentials, params);
  ASSERT_TRUE(details.ok());
  EXPECT_EQ(*FindHeader(request.headers, "x-amz-date"), "20231114T221320Z");
  EXPECT_EQ(*FindHeader(request.headers, "host"), "dynamodb.us-east-1.amazonaws.com");
  EXPECT_EQ(*FindHeader(request.headers, "x-amz-security-token"), credentials.session_token);
  EXPECT_EQ(*FindHeader(request.headers, "authorization"),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20231114/us-east-1/dynamodb/aws4_request, "
            "SignedHeaders=content-type;host;x-amz-date;x-amz-security-token;x-amz-target, "
            "Signature=d3122866321f35dd13d150944b62bf919f947514a1055b934eb11c5a6a64efda");

  // Signing again (a retry) replaces the signature headers instead of adding more.
  params.time += std::chrono::seconds(1);
  ASSERT_TRUE(SignRequest(request, credentials, params).ok());
  int authorizations = 0;
  for (const auto& header : request.headers) authorizations += header.first == "Authorization";
  EXPECT_EQ(authorizations, 1);
  EXPECT_EQ(*FindHeader(request.headers, "x-amz-date"), "20231114T221321Z");
}

TEST(SigV4Test, UnparsableUrlFails) {
  HttpRequest request{.method = "POST", .url = "dynamodb.us-east-1.amazonaws.com"};
  auto details = SignRequest(request, Credentials{.access_key_id = "A", .secret_access_key = "B"},
                             SigningParams{.region = "us-east-1", .service = "dynamodb"});
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(details.error().code, "InvalidEndpoint");
}

}  // namespace
}  // namespace quillet::aws
