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

// One operation's request, whose first attempt can be started before its answer is awaited.
struct PendingCall {
  std::string url;
  std::string_view operation;
  std::string body;
  std::optional<Error> unsent{};  // why the latest attempt could not be started
};

// Starts one attempt: a fresh request signed with the session's current credentials and time.
std::optional<Error> startAttempt(Session& session, const std::string& region,
                                  const PendingCall& call) {
  auto credentials = session.GetCredentials();
  if (!credentials.ok()) return credentials.error();
  HttpRequest request{.method = "POST",
                      .url = call.url,
                      .headers = {{"Content-Type", kContentType},
                                  {"X-Amz-Target", StrCat({kTargetPrefix, call.operation})},
                                  {"User-Agent", kUserAgent},
                                  {"Accept-Encoding", "identity"}},
                      .body = call.body};
  SigningParams params{.region = region, .service = "dynamodb", .time = session.Now()};
  if (auto signed_ = SignRequest(request, credentials.value(), params); !signed_.ok()) {
    return signed_.error();
  }
  session.transport().Start(std::move(request));
  return std::nullopt;
}

// Waits for the started attempt's answer and checks it.
AttemptOutcome finishAttempt(Session& session) {
  auto response = session.transport().Finish();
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

// Resolves the endpoint and starts the operation's first attempt.
base::Result<PendingCall, Error> startCall(Session& session, const std::string& region,
                                           std::string_view operation, std::string body) {
  auto url = ResolveDynamoDbEndpoint(session.settings(), region);
  if (!url.ok()) return url.error();
  PendingCall call{.url = std::move(url).value(), .operation = operation, .body = std::move(body)};
  call.unsent = startAttempt(session, region, call);
  return call;
}

// Finishes the started attempt, then retries with the session's retry policy; gives the
// successful answer or the last error.
base::Result<HttpResponse, Error> finishCall(Session& session, const std::string& region,
                                             PendingCall& call) {
  RetryPolicy policy{.max_attempts = session.settings().max_attempts.value_or(kDynamoDbMaxAttempts),
                     .hooks = session.retry_hooks(),
                     .quota = &session.retry_quota()};
  bool started = true;
  return RunWithRetries(policy, [&]() -> AttemptOutcome {
    if (!started) call.unsent = startAttempt(session, region, call);
    started = false;
    if (call.unsent) return {std::move(*call.unsent), std::nullopt};
    return finishAttempt(session);
  });
}

// Sends one operation and waits for its answer.
base::Result<HttpResponse, Error> call(Session& session, const std::string& region,
                                       std::string_view operation, std::string body) {
  auto pending = startCall(session, region, operation, std::move(body));
  if (!pending.ok()) return pending.error();
  return finishCall(session, region, pending.value());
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

std::optional<Error> DynamoDbClient::ScanPages(const ScanRequest& first,
                                               const ScanVisitor& visitor) {
  ScanRequest request = first;
  auto pending = startCall(session_, region_, "Scan", EncodeScanRequest(request));
  if (!pending.ok()) return pending.error();
  PendingCall& scan = pending.value();
  for (;;) {
    auto answer = finishCall(session_, region_, scan);
    if (!answer.ok()) return answer.error();
    bool next_started = false;
    ScanVisitor overlapped{.page =
                               [&](const std::optional<Item>& key) {
                                 if (!visitor.page(key)) return false;
                                 if (key) {
                                   request.exclusive_start_key = *key;
                                   scan.body = EncodeScanRequest(request);
                                   scan.unsent = startAttempt(session_, region_, scan);
                                   next_started = true;
                                 }
                                 return true;
                               },
                           .item = visitor.item};
    std::optional<Error> failure = DecodeScanPage(answer.value(), overlapped);
    if (failure) {
      if (next_started) session_.transport().Cancel();
      return failure;
    }
    if (!next_started) return std::nullopt;
  }
}

base::Result<UpdateItemResponse, Error> DynamoDbClient::UpdateItem(
    const UpdateItemRequest& request) {
  auto response = call(session_, region_, "UpdateItem", EncodeUpdateItemRequest(request));
  if (!response.ok()) return response.error();
  return DecodeUpdateItemResponse(response.value());
}

}  // namespace quillet::aws
