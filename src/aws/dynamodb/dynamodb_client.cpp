#include "aws/dynamodb_client.h"

#include <functional>
#include <string_view>
#include <utility>

#include "aws/core/account_endpoint.h"
#include "aws/core/http.h"
#include "aws/core/retry.h"
#include "aws/core/session_parts.h"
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
  base::Result<void, Error> unsent{};  // why the latest attempt could not be started
};

// Starts one attempt: a fresh request signed with the session's current credentials and time.
base::Result<void, Error> startAttempt(Session& session, const std::string& region,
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
  return {};
}

// Lets a scan send its next request as soon as an answer arrives, before the answer is checked.
struct Lookahead {
  std::function<void(const HttpResponse&)> received;  // sees each 2xx answer before its checks
  std::function<void()> failed;                       // the answer it saw then failed them
};

// The answer's checks: its checksum, its status and an error body sent with a 2xx status.
AttemptOutcome checkAnswer(base::Result<HttpResponse, Error> response) {
  if (base::Result<void, Error> crc = CheckCrc32(response.value()); !crc.ok()) {
    return {std::move(crc).error(), std::nullopt};
  }
  int status = response.value().status_code;
  if (status < 200 || status > 299) {
    return {DecodeServiceError(response.value()), RetryAfterHint(response.value())};
  }
  if (base::Result<void, Error> typed = ErrorDespiteSuccess(response.value()); !typed.ok()) {
    return {std::move(typed).error(), RetryAfterHint(response.value())};
  }
  return {std::move(response), std::nullopt};
}

// Waits for the started attempt's answer and checks it.
AttemptOutcome finishAttempt(Session& session, const Lookahead* lookahead) {
  auto response = session.transport().Finish();
  if (!response.ok()) return {response.error(), std::nullopt};
  int status = response.value().status_code;
  bool seen = lookahead != nullptr && status >= 200 && status <= 299;
  if (seen) lookahead->received(response.value());
  AttemptOutcome outcome = checkAnswer(std::move(response));
  if (seen && !outcome.result.ok()) lookahead->failed();
  return outcome;
}

// The operation's endpoint. An account-based one needs the credentials' account ID, so the
// credentials are found first then.
base::Result<std::string, Error> endpoint(Session& session, const std::string& region) {
  std::string account_id;
  if (DynamoDbEndpointNeedsAccountId(session.settings())) {
    auto credentials = session.GetCredentials();
    if (!credentials.ok()) return credentials.error();
    account_id = credentials.value().account_id;
  }
  return ResolveDynamoDbAccountEndpoint(session.settings(), region, account_id);
}

// Resolves the endpoint and starts the operation's first attempt.
base::Result<PendingCall, Error> startCall(Session& session, const std::string& region,
                                           std::string_view operation, std::string body) {
  auto url = endpoint(session, region);
  if (!url.ok()) return url.error();
  PendingCall call{.url = std::move(url).value(), .operation = operation, .body = std::move(body)};
  call.unsent = startAttempt(session, region, call);
  return call;
}

// Finishes the started attempt, then retries with the session's retry policy; gives the
// successful answer or the last error.
base::Result<HttpResponse, Error> finishCall(Session& session, const std::string& region,
                                             PendingCall& call,
                                             const Lookahead* lookahead = nullptr) {
  RetryPolicy policy{.max_attempts = session.settings().max_attempts.value_or(kDynamoDbMaxAttempts),
                     .hooks = session.retry_hooks(),
                     .quota = &session.retry_quota()};
  bool started = true;
  return RunWithRetries(policy, [&]() -> AttemptOutcome {
    if (!started) call.unsent = startAttempt(session, region, call);
    started = false;
    if (!call.unsent.ok()) return {call.unsent.error(), std::nullopt};
    return finishAttempt(session, lookahead);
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

base::Result<void, Error> DynamoDbClient::ScanPages(const ScanRequest& first,
                                                    const ScanVisitor& visitor) {
  ScanRequest request = first;
  auto pending = startCall(session_, region_, "Scan", EncodeScanRequest(request));
  if (!pending.ok()) return pending.error();
  PendingCall current = std::move(pending).value();
  PendingCall next{.url = current.url, .operation = current.operation, .body = {}};
  std::optional<Item> page_start = first.exclusive_start_key;  // the current page's
  // The key that `next` was started from; set while that request is out.
  std::optional<Item> ahead;
  auto startNext = [&](const Item& key) {
    request.exclusive_start_key = key;
    next.body = EncodeScanRequest(request);
    next.unsent = startAttempt(session_, region_, next);
    ahead = key;
  };
  auto dropNext = [&] {
    if (ahead) session_.transport().Cancel();
    ahead.reset();
  };
  // The next request goes out as soon as an answer's key can be read off its end, while the
  // answer is checked and parsed; a key that repeats the page's own start is left for the
  // visitor to judge first.
  Lookahead lookahead{.received =
                          [&](const HttpResponse& response) {
                            std::optional<Item> key = PeekLastEvaluatedKey(response.body);
                            if (key && key != page_start) startNext(*key);
                          },
                      .failed = dropNext};
  for (;;) {
    auto answer = finishCall(session_, region_, current, &lookahead);
    if (!answer.ok()) return answer.error();
    bool more = false;
    ScanVisitor overlapped{.page =
                               [&](const std::optional<Item>& key) {
                                 if (key != ahead) dropNext();
                                 if (!visitor.page(key)) return false;
                                 if (key && !ahead) startNext(*key);
                                 more = key.has_value();
                                 return true;
                               },
                           .item = visitor.item};
    base::Result<void, Error> decoded = DecodeScanPage(answer.value(), overlapped);
    session_.transport().Recycle(std::move(answer.value().body));
    if (!decoded.ok() || !more) {
      dropNext();
      return decoded;
    }
    std::swap(current, next);
    page_start = std::exchange(ahead, std::nullopt);
  }
}

base::Result<UpdateItemResponse, Error> DynamoDbClient::UpdateItem(
    const UpdateItemRequest& request) {
  auto response = call(session_, region_, "UpdateItem", EncodeUpdateItemRequest(request));
  if (!response.ok()) return response.error();
  return DecodeUpdateItemResponse(response.value());
}

}  // namespace quillet::aws
