#include "aws/dynamodb_client.h"

#include <string_view>
#include <utility>

#include "aws/core/endpoint.h"
#include "aws/core/http.h"
#include "aws/core/retry.h"
#include "aws/core/sigv4.h"
#include "aws/core/str_cat.h"
#include "aws/dynamodb/dynamodb_codec.h"

namespace quillet::aws {
namespace {

constexpr char kTargetPrefix[] = "DynamoDB_20120810.";
constexpr char kContentType[] = "application/x-amz-json-1.0";
constexpr char kUserAgent[] = "quillet";

// One signed attempt: a fresh request, the session's current credentials and time.
AttemptOutcome sendOnce(Session& session, const std::string& region, const std::string& url,
                        std::string_view operation, const std::string& body) {
  auto credentials = session.GetCredentials();
  if (!credentials.ok()) return {credentials.error(), std::nullopt};
  HttpRequest request{.method = "POST",
                      .url = url,
                      .headers = {{"Content-Type", kContentType},
                                  {"X-Amz-Target", StrCat({kTargetPrefix, operation})},
                                  {"User-Agent", kUserAgent},
                                  {"Accept-Encoding", "identity"}},
                      .body = body};
  SigningParams params{.region = region, .service = "dynamodb", .time = session.Now()};
  if (auto signed_ = SignRequest(request, credentials.value(), params); !signed_.ok()) {
    return {signed_.error(), std::nullopt};
  }
  auto response = session.transport().Send(request);
  if (!response.ok()) return {response.error(), std::nullopt};
  if (std::optional<Error> mismatch = CheckCrc32(response.value())) {
    return {std::move(*mismatch), std::nullopt};
  }
  int status = response.value().status_code;
  if (status < 200 || status > 299) {
    return {DecodeServiceError(response.value()), RetryAfterHint(response.value())};
  }
  if (std::optional<Error> error = ErrorDespiteSuccess(response.value())) {
    return {std::move(*error), RetryAfterHint(response.value())};
  }
  return {std::move(response), std::nullopt};
}

// Sends one operation with the session's retry policy; gives the successful answer.
base::Result<HttpResponse, Error> call(Session& session, const std::string& region,
                                       std::string_view operation, const std::string& body) {
  auto url = ResolveDynamoDbEndpoint(session.settings(), region);
  if (!url.ok()) return url.error();
  RetryPolicy policy{.max_attempts = session.settings().max_attempts.value_or(kDynamoDbMaxAttempts),
                     .hooks = session.retry_hooks(),
                     .quota = &session.retry_quota()};
  return RunWithRetries(policy,
                        [&] { return sendOnce(session, region, url.value(), operation, body); });
}

}  // namespace

DynamoDbClient::DynamoDbClient(Session& session, std::string region)
    : session_(session), region_(std::move(region)) {}

base::Result<GetItemResponse, Error> DynamoDbClient::GetItem(const GetItemRequest& request) {
  auto response = call(session_, region_, "GetItem", EncodeGetItemRequest(request));
  if (!response.ok()) return response.error();
  return DecodeGetItemResponse(response.value());
}

base::Result<ScanResponse, Error> DynamoDbClient::Scan(const ScanRequest& request) {
  auto response = call(session_, region_, "Scan", EncodeScanRequest(request));
  if (!response.ok()) return response.error();
  return DecodeScanResponse(response.value());
}

base::Result<UpdateItemResponse, Error> DynamoDbClient::UpdateItem(
    const UpdateItemRequest& request) {
  auto response = call(session_, region_, "UpdateItem", EncodeUpdateItemRequest(request));
  if (!response.ok()) return response.error();
  return DecodeUpdateItemResponse(response.value());
}

}  // namespace quillet::aws
