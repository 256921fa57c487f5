#include "aws/dynamodb_client.h"

#include <cassert>
#include <functional>
#include <memory>
#include <span>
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
  size_t lane = 0;                     // the transport's lane it travels on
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
  session.transport().Start(call.lane, std::move(request));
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

// Waits for the attempt started on the lane and checks its answer.
AttemptOutcome finishAttempt(Session& session, size_t lane, const Lookahead* lookahead) {
  auto response = session.transport().Finish(lane);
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
    return finishAttempt(session, call.lane, lookahead);
  });
}

// Sends one operation and waits for its answer.
base::Result<HttpResponse, Error> call(Session& session, const std::string& region,
                                       std::string_view operation, std::string body) {
  auto pending = startCall(session, region, operation, std::move(body));
  if (!pending.ok()) return pending.error();
  return finishCall(session, region, pending.value());
}

// One scan read page by page on its own lane of the transport. As soon as a page's
// LastEvaluatedKey can be read off its answer's end the next page's request goes out, and the
// page is checked, decoded and handed to the visitor while that request travels.
class PagedScan {
 public:
  // Starts the first page's request to `url`.
  PagedScan(Session& session, const std::string& region, std::string url, size_t lane,
            ScanRequest request, const ScanVisitor& visitor)
      : session_(session),
        region_(region),
        request_(std::move(request)),
        visitor_(visitor),
        current_{
            .url = url, .operation = "Scan", .body = EncodeScanRequest(request_), .lane = lane},
        next_{.url = std::move(url), .operation = "Scan", .body = {}, .lane = lane},
        page_start_(request_.exclusive_start_key) {
    current_.unsent = startAttempt(session_, region_, current_);
  }

  // Waits for the current page (retried as every call is), sends the next page's request ahead
  // and hands the page over. Gives whether more pages follow: false after the last page, when
  // the visitor stopped the scan, or on an error.
  base::Result<bool, Error> NextPage() {
    Lookahead lookahead{.received =
                            [this](const HttpResponse& response) {
                              std::optional<Item> key = PeekLastEvaluatedKey(response.body);
                              if (key && key != page_start_) startNext(*key);
                            },
                        .failed = [this] { dropNext(); }};
    auto answer = finishCall(session_, region_, current_, &lookahead);
    if (!answer.ok()) return answer.error();
    bool more = false;
    ScanVisitor overlapped{.page =
                               [&](const std::optional<Item>& key) {
                                 if (key != ahead_) dropNext();
                                 if (!visitor_.page(key)) return false;
                                 if (key && !ahead_) startNext(*key);
                                 more = key.has_value();
                                 return true;
                               },
                           .item = visitor_.item};
    ++page_;
    base::Result<void, Error> decoded = DecodeScanPage(answer.value(), overlapped);
    session_.transport().Recycle(std::move(answer.value().body));
    if (!decoded.ok() || !more) {
      dropNext();
      if (!decoded.ok()) return namePage(std::move(decoded).error());
      return false;
    }
    std::swap(current_, next_);
    page_start_ = std::exchange(ahead_, std::nullopt);
    return true;
  }

  // Gives up the request under way on the scan's lane, if any.
  void Abandon() {
    session_.transport().Cancel(current_.lane);
    ahead_.reset();
  }

 private:
  void startNext(const Item& key) {
    request_.exclusive_start_key = key;
    next_.body = EncodeScanRequest(request_);
    next_.unsent = startAttempt(session_, region_, next_);
    ahead_ = key;
  }

  void dropNext() {
    if (ahead_) session_.transport().Cancel(next_.lane);
    ahead_.reset();
  }

  // The error of a page that could not be decoded, saying which page of which segment it was.
  Error namePage(Error error) const {
    std::string page = "page " + std::to_string(page_);
    if (request_.segment) {
      page += StrCat({" of segment ", std::to_string(request_.segment->segment), " of ",
                      std::to_string(request_.segment->total)});
    }
    error.message = StrCat({page, " of the scan: ", error.message});
    return error;
  }

  Session& session_;
  const std::string& region_;
  ScanRequest request_;
  const ScanVisitor& visitor_;
  PendingCall current_;
  PendingCall next_;
  std::optional<Item> page_start_;  // the current page's start key
  std::optional<Item> ahead_;       // the key that next_ was started from, while it is out
  size_t page_ = 0;                 // the pages answered so far, the current one included
};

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

base::Result<void, Error> DynamoDbClient::ScanPages(const ScanRequest& request,
                                                    const ScanVisitor& visitor) {
  return ScanPages(std::span(&request, 1), std::span(&visitor, 1));
}

base::Result<void, Error> DynamoDbClient::ScanPages(std::span<const ScanRequest> requests,
                                                    std::span<const ScanVisitor> visitors) {
  assert(requests.size() == visitors.size());
  auto url = endpoint(session_, region_);
  if (!url.ok()) return url.error();
  // The credentials are found once, before the scans start side by side: a search that fails
  // is not made again by every scan.
  if (auto credentials = session_.GetCredentials(); !credentials.ok()) {
    return credentials.error();
  }
  // Each scan sits at one address, since its lookahead refers to it.
  std::vector<std::unique_ptr<PagedScan>> scans;
  for (size_t lane = 0; lane < requests.size(); ++lane) {
    scans.push_back(std::make_unique<PagedScan>(session_, region_, url.value(), lane,
                                                requests[lane], visitors[lane]));
  }
  // One page of each scan in turn: the scans' requests travel side by side while one page is
  // decoded, and a scan whose last page has been handed over leaves the round.
  std::vector<PagedScan*> open;
  for (auto& scan : scans) open.push_back(scan.get());
  while (!open.empty()) {
    for (auto it = open.begin(); it != open.end();) {
      base::Result<bool, Error> more = (*it)->NextPage();
      if (!more.ok()) {
        for (PagedScan* scan : open) scan->Abandon();
        return std::move(more).error();
      }
      it = more.value() ? it + 1 : open.erase(it);
    }
  }
  return {};
}

base::Result<UpdateItemResponse, Error> DynamoDbClient::UpdateItem(
    const UpdateItemRequest& request) {
  auto response = call(session_, region_, "UpdateItem", EncodeUpdateItemRequest(request));
  if (!response.ok()) return response.error();
  return DecodeUpdateItemResponse(response.value());
}

}  // namespace quillet::aws
