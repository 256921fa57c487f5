/*
 * Runs the DynamoDB client against a scripted transport and checks what it sends, when it retries,
 * how long it waits and which result or error comes back. A test queues answers in the transport's
 * script, calls the client, then reads the recorded requests, lanes and cancellations. The fixture
 * supplies a session with fixed credentials, a fixed clock and fixed jitter, so headers and waits
 * can be compared exactly. Transport and recorded waits outlive a single call, so a test that
 * makes several calls clears what it counts in between. The scan tests also record how many
 * requests were out when an item was delivered, which makes the overlap of pages visible.
 */
#include "aws/dynamodb_client.h"

#include <gtest/gtest.h>

#include "aws/core/crypto.h"
#include "aws/core/session_parts.h"
#include "aws/credentials/chain.h"
#include "aws/credentials/env_credentials.h"
#include "aws/credentials/resolve_client_settings.h"
#include "aws/testing/test_fakes.h"
#include "base/testing/fake_env.h"

namespace quillet::aws {
namespace {

using base::FakeEnv;
using std::chrono::milliseconds;
using V = AttributeValue;

// The fixture signs with these two values, and ErrorTextsHoldNoSecret searches error texts for the
// same constants. A literal typed separately in either place could drift apart from the other and
// leave that search looking for the wrong text.
constexpr char kSecret[] = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
constexpr char kToken[] = "FQoGZXIvYXdzEXAMPLESESSIONTOKEN";

// The checksum is taken from the body as given, so a test that wants a mismatch changes the body
// or the header afterwards. Both headers go behind the caller's own, with x-amz-crc32 last;
// ScanPagesSendsAheadOnlyOnAKeyThatHolds relies on that when it overwrites headers.back(). The
// request id repeats the status, so status 500 gives REQ500 in error texts.
HttpResponse answer(int status, std::string body, HttpHeaders headers = {}) {
  headers.emplace_back("x-amzn-requestid", "REQ" + std::to_string(status));
  headers.emplace_back("x-amz-crc32", std::to_string(Crc32(body)));
  return HttpResponse{
      .status_code = status, .headers = std::move(headers), .body = std::move(body)};
}

// The type is put behind a namespace and a '#', while the tests expect the bare name as the
// error's code. That makes each use of this helper also a check that the prefix is cut off.
HttpResponse serviceError(int status, std::string type, HttpHeaders headers = {}) {
  return answer(status,
                R"({"__type":"com.amazonaws.dynamodb.v20120810#)" + type +
                    R"(","message":"from the service"})",
                std::move(headers));
}

// The wrapped error has two levels: the inner one shows up after "caused by:" in the text, and the
// retry decision hangs on the flag set on the outer one.
Error connectionReset() {
  Error error = WrapError("RequestError", "send request failed",
                          Error{.code = "POST https://dynamodb.us-east-1.amazonaws.com/",
                                .message = "Recv failure: Connection reset by peer"});
  error.retryable = true;
  return error;
}

class DynamoDbClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<Session> MakeSession(std::map<std::string, std::string> env) {
    // emplace leaves an existing entry alone, so a test can pass its own value for one of these
    // variables and keep it.
    env.emplace("AWS_ACCESS_KEY_ID", "AKIDEXAMPLE");
    env.emplace("AWS_SECRET_ACCESS_KEY", kSecret);
    env.emplace("AWS_SESSION_TOKEN", kToken);
    auto settings = ResolveClientSettings(FakeEnv(env));
    // An ASSERT cannot be used here, because it returns without a value and this function has to
    // return a session.
    EXPECT_TRUE(settings.ok());
    SessionParts parts;
    parts.settings = settings.value();
    parts.transport = transport_;
    parts.credentials =
        std::make_unique<EnvCredentialsProvider>(FakeEnv(env), std::chrono::system_clock::now);
    // 1700000000 seconds is 2023-11-14 22:13:20 UTC, which is where the x-amz-date
    // 20231114T221320Z and the 20231114 in the credential scope come from.
    parts.clock = [] { return std::chrono::system_clock::from_time_t(1700000000); };
    // Waits are recorded and not slept. With the random source fixed at 0.999, a wait lands just
    // under its upper limit: 500 ms times 0.999 is 499.5, recorded as 499. The lambda holds the
    // fixture's this pointer, so a session must not outlive the test that made it.
    parts.retry_hooks = {.sleep = [this](milliseconds d) { sleeps_.push_back(d); },
                         .random = [] { return 0.999; }};
    return std::make_unique<Session>(std::move(parts));
  }

  // Builds a new session for each call, so nothing held by a session carries over to the next one,
  // while transport_ and sleeps_ do. The session is declared before the client and is therefore
  // destroyed after it.
  base::Result<GetItemResponse, Error> GetItem(std::map<std::string, std::string> env = {}) {
    auto session = MakeSession(std::move(env));
    DynamoDbClient client(*session, "us-east-1");
    return client.GetItem({.table_name = "qbx_accounts", .key = {{"account_id", V::S("1")}}});
  }

  // Shared with the session, so the recorded requests can still be read after GetItem has
  // destroyed the session that sent them.
  std::shared_ptr<testing::FakeTransport> transport_ = std::make_shared<testing::FakeTransport>();
  std::vector<milliseconds> sleeps_;
};

TEST_F(DynamoDbClientTest, SendsSignedJsonRequests) {
  transport_->script.push_back(answer(200, R"({"Item":{"account_id":{"S":"1"}}})"));
  auto response = GetItem();
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response.value().item, (Item{{"account_id", V::S("1")}}));

  ASSERT_EQ(transport_->sent.size(), 1u);
  const HttpRequest& sent = transport_->sent[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://dynamodb.us-east-1.amazonaws.com/");
  EXPECT_EQ(sent.body, R"({"TableName":"qbx_accounts","Key":{"account_id":{"S":"1"}}})");
  EXPECT_EQ(*FindHeader(sent.headers, "content-type"), "application/x-amz-json-1.0");
  EXPECT_EQ(*FindHeader(sent.headers, "x-amz-target"), "DynamoDB_20120810.GetItem");
  EXPECT_EQ(*FindHeader(sent.headers, "accept-encoding"), "identity");
  EXPECT_EQ(*FindHeader(sent.headers, "x-amz-date"), "20231114T221320Z");
  EXPECT_EQ(*FindHeader(sent.headers, "x-amz-security-token"), kToken);
  // rfind with position 0 matches only at the start, so this is a prefix test. It pins the scope
  // and the signed header names, and leaves the signature's value unchecked.
  EXPECT_EQ(FindHeader(sent.headers, "authorization")
                ->rfind("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20231114/us-east-1/dynamodb/"
                        "aws4_request, SignedHeaders=content-type;host;x-amz-date;"
                        "x-amz-security-token;x-amz-target, Signature=",
                        0),
            0u);
}

TEST_F(DynamoDbClientTest, SendsToTheConfiguredEndpoint) {
  transport_->script.push_back(answer(200, "{}"));
  // The configured address has no path, and the request URL gains a trailing slash. The host
  // header keeps the port, and since host is one of the signed headers, the two have to agree.
  ASSERT_TRUE(GetItem({{"AWS_ENDPOINT_URL_DYNAMODB", "http://127.0.0.1:8000"}}).ok());
  EXPECT_EQ(transport_->sent[0].url, "http://127.0.0.1:8000/");
  EXPECT_EQ(*FindHeader(transport_->sent[0].headers, "host"), "127.0.0.1:8000");
}

// Both failures come with status 400, the same status as the refusals that RefusalsAreNotRetried
// expects to end at once. The error code decides between the two, not the status.
TEST_F(DynamoDbClientTest, ThrottledTwiceThenSucceeds) {
  transport_->script.push_back(serviceError(400, "ProvisionedThroughputExceededException"));
  transport_->script.push_back(serviceError(400, "ThrottlingException"));
  transport_->script.push_back(answer(200, "{}"));
  auto response = GetItem();
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(transport_->sent.size(), 3u);
  // Throttling waits start from a 500 ms base: just under 500 ms, then just under 1 s.
  EXPECT_EQ(sleeps_, (std::vector<milliseconds>{milliseconds(499), milliseconds(999)}));
  // Every attempt is signed anew.
  EXPECT_NE(FindHeader(transport_->sent[2].headers, "authorization"), nullptr);
}

TEST_F(DynamoDbClientTest, ServerErrorsUntilAttemptsRunOut) {
  // Ten answers are queued though four are used, so the client stops because of its attempt limit
  // and not because the script ran dry.
  for (int i = 0; i < 10; ++i)
    transport_->script.push_back(serviceError(500, "InternalServerError"));
  auto response = GetItem();
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(transport_->sent.size(), 4u);
  // Three waits lie between four attempts. The limits double from 25 ms: 25, 50 and 100 times
  // 0.999 give 24, 49 and 99 once the fraction is dropped. This base is much shorter than the one
  // for throttling.
  EXPECT_EQ(sleeps_,
            (std::vector<milliseconds>{milliseconds(24), milliseconds(49), milliseconds(99)}));
  EXPECT_EQ(response.error().Text(),
            "InternalServerError: from the service\n\tstatus code: 500, request id: REQ500");
}

TEST_F(DynamoDbClientTest, MaxAttemptsComesFromTheSettings) {
  for (int i = 0; i < 10; ++i)
    transport_->script.push_back(serviceError(503, "ServiceUnavailable"));
  // The setting counts the first request too: a value of 2 means one request and one retry.
  EXPECT_FALSE(GetItem({{"AWS_MAX_ATTEMPTS", "2"}}).ok());
  EXPECT_EQ(transport_->sent.size(), 2u);
}

TEST_F(DynamoDbClientTest, ConnectionResetIsRetried) {
  transport_->script.push_back(connectionReset());
  transport_->script.push_back(answer(200, R"({"Item":{"account_id":{"S":"1"}}})"));
  auto response = GetItem();
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(transport_->sent.size(), 2u);
}

TEST_F(DynamoDbClientTest, ConnectionFailureTextAfterLastAttempt) {
  // Four failures use up the default number of attempts. No answer ever arrived, so the text has
  // no line with a status code and request id, unlike the one for server errors.
  for (int i = 0; i < 4; ++i) transport_->script.push_back(connectionReset());
  auto response = GetItem();
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(),
            "RequestError: send request failed\n"
            "caused by: POST https://dynamodb.us-east-1.amazonaws.com/: Recv failure: Connection "
            "reset by peer");
}

TEST_F(DynamoDbClientTest, Crc32MismatchIsRetried) {
  HttpResponse corrupted = answer(200, R"({"Item":{"account_id":{"S":"1"}}})");
  // Index 12 is the second "c" of account_id, so the key becomes "acXount_id". The body is still
  // valid JSON that would decode without complaint, which leaves the checksum, computed before the
  // change, as the only sign of damage.
  corrupted.body[12] = 'X';
  transport_->script.push_back(corrupted);
  transport_->script.push_back(answer(200, R"({"Item":{"account_id":{"S":"1"}}})"));
  auto response = GetItem();
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(transport_->sent.size(), 2u);
  EXPECT_EQ(response.value().item, (Item{{"account_id", V::S("1")}}));
}

TEST_F(DynamoDbClientTest, RefusalsAreNotRetried) {
  for (std::string code : {"ConditionalCheckFailedException", "ValidationException",
                           "ResourceNotFoundException", "AccessDeniedException"}) {
    transport_->sent.clear();
    // The 200 answer is bait: a wrongful retry would take it and succeed, and the check on
    // response.ok() would fail. Assigning the whole script also drops the bait left over from the
    // previous round.
    transport_->script = {serviceError(400, code), answer(200, "{}")};
    auto response = GetItem();
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().code, code);
    EXPECT_EQ(response.error().status_code, 400);
    EXPECT_EQ(response.error().request_id, "REQ400");
    EXPECT_EQ(transport_->sent.size(), 1u) << code;
  }
  // The waits are not cleared between rounds, so this covers all four codes at once.
  EXPECT_TRUE(sleeps_.empty());
}

// DynamoDB marks its errors with __type in the body: an answer with status 200 that carries one
// at the top is the service's error all the same, refused or retried by its code. An item's
// attribute of that name is no such mark.
TEST_F(DynamoDbClientTest, ErrorBodiesWithStatus200AreErrors) {
  transport_->script = {serviceError(200, "ResourceNotFoundException"), answer(200, "{}")};
  auto refused = GetItem();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(),
            "ResourceNotFoundException: from the service\n\tstatus code: 200, request id: REQ200");
  EXPECT_EQ(transport_->sent.size(), 1u);

  transport_->sent.clear();
  // Here __type sits inside Item, as the name of an attribute with a string value. After the
  // throttled first answer it has to come back as plain data.
  const std::string item = R"({"Item":{"__type":{"S":"an attribute"}}})";
  transport_->script = {serviceError(200, "ThrottlingException"), answer(200, item)};
  auto retried = GetItem();
  ASSERT_TRUE(retried.ok()) << retried.error().Text();
  EXPECT_EQ(transport_->sent.size(), 2u);
  EXPECT_EQ(retried.value().item, (Item{{"__type", V::S("an attribute")}}));

  // Underscores in pairs before the mark do not hide it.
  transport_->sent.clear();
  transport_->script = {answer(200,
                               R"({"message":"a__b ___","___":1,"__type":")"
                               R"(com.amazonaws.dynamodb.v20120810#ResourceNotFoundException"})")};
  auto marked = GetItem();
  ASSERT_FALSE(marked.ok());
  EXPECT_EQ(marked.error().code, "ResourceNotFoundException");
}

TEST_F(DynamoDbClientTest, RetryAfterHeaderIsHonoured) {
  transport_->script.push_back(
      serviceError(400, "ThrottlingException", {{"x-amz-retry-after", "1500"}}));
  transport_->script.push_back(answer(200, "{}"));
  ASSERT_TRUE(GetItem().ok());
  // The header's value is taken as milliseconds and used exactly. It replaces the computed wait,
  // which would be 499, and is not scaled by the random factor, which would give 1498.
  EXPECT_EQ(sleeps_, (std::vector<milliseconds>{milliseconds(1500)}));
}

TEST_F(DynamoDbClientTest, ScanPagesAndUpdate) {
  // One script serves both calls, in the order they are made: the first answer goes to Scan, the
  // second to UpdateItem.
  transport_->script.push_back(answer(
      200,
      R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"1"}}],"LastEvaluatedKey":{"a":{"S":"1"}}})"));
  transport_->script.push_back(answer(200, R"({"Attributes":{"o":{"SS":["x@y"]}}})"));
  auto session = MakeSession({});
  DynamoDbClient client(*session, "us-east-1");
  auto page = client.Scan({.table_name = "t", .exclusive_start_key = Item{{"a", V::S("0")}}});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page.value().last_evaluated_key, (Item{{"a", V::S("1")}}));
  EXPECT_EQ(*FindHeader(transport_->sent[0].headers, "x-amz-target"), "DynamoDB_20120810.Scan");
  // Exact comparison also shows that request fields left unset are kept out of the body.
  EXPECT_EQ(transport_->sent[0].body, R"({"TableName":"t","ExclusiveStartKey":{"a":{"S":"0"}}})");

  auto update = client.UpdateItem({.table_name = "t",
                                   .key = {{"a", V::S("1")}},
                                   .update_expression = "SET o = :o",
                                   .expression_attribute_values = {{":o", V::SS({"x@y"})}},
                                   .return_values = "UPDATED_NEW"});
  ASSERT_TRUE(update.ok());
  EXPECT_EQ(update.value().attributes, (Item{{"o", V::SS({"x@y"})}}));
  EXPECT_EQ(*FindHeader(transport_->sent[1].headers, "x-amz-target"),
            "DynamoDB_20120810.UpdateItem");
}

// What ScanPages handed over: the page keys, and each item's "a" with the number of requests
// sent by the time it was handed over.
struct ScanLog {
  // An empty entry stands for a page without LastEvaluatedKey, which is the last page of a scan.
  std::vector<std::optional<Item>> keys;
  std::vector<std::pair<std::string, size_t>> items;
};

// The visitor keeps references to the log and the transport, so both must live until the scan is
// over. The request count is read at the moment an item is delivered, not when the visitor is
// built. An item needs a string attribute "a", because the lookup is dereferenced without a check.
ScanVisitor Logging(ScanLog& log, const testing::FakeTransport& transport, bool go_on = true) {
  return {.page =
              [&log, go_on](const std::optional<Item>& key) {
                log.keys.push_back(key);
                return go_on;
              },
          .item =
              [&log, &transport](Item& item) {
                log.items.emplace_back(*FindAttribute(item, "a")->AsString(),
                                       transport.sent.size());
              }};
}

// The next page's request is out before the current page's items are handed over; a page that
// fails is retried alone.
TEST_F(DynamoDbClientTest, ScanPagesOverlapsTheNextRequestWithTheItems) {
  transport_->script.push_back(answer(
      200,
      R"({"Count":2,"ScannedCount":2,"Items":[{"a":{"S":"1"}},{"a":{"S":"2"}}],"LastEvaluatedKey":{"a":{"S":"2"}}})"));
  transport_->script.push_back(serviceError(500, "InternalServerError"));
  transport_->script.push_back(
      answer(200, R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"3"}}]})"));
  auto session = MakeSession({});
  DynamoDbClient client(*session, "us-east-1");
  ScanLog log;
  EXPECT_TRUE(client.ScanPages({.table_name = "t"}, Logging(log, *transport_)).ok());

  EXPECT_EQ(log.keys, (std::vector<std::optional<Item>>{Item{{"a", V::S("2")}}, std::nullopt}));
  using Seen = std::vector<std::pair<std::string, size_t>>;
  // Page one names key "2", so request two is out before items 1 and 2 are delivered, and both see
  // a count of 2. Request two fails with 500 and its retry is the third request, so item 3 sees 3.
  EXPECT_EQ(log.items, (Seen{{"1", 2}, {"2", 2}, {"3", 3}}));
  ASSERT_EQ(transport_->sent.size(), 3u);
  EXPECT_EQ(transport_->sent[0].body, R"({"TableName":"t"})");
  // The retry repeats the failed page's own start key; the scan does not begin again from the
  // first page.
  for (size_t i : {1, 2}) {
    EXPECT_EQ(transport_->sent[i].body, R"({"TableName":"t","ExclusiveStartKey":{"a":{"S":"2"}}})");
  }
  EXPECT_EQ(transport_->cancelled, 0);
}

// The request sent ahead of a page's checks is given up when the scan ends there.
TEST_F(DynamoDbClientTest, ScanPagesEndsAtTheVisitorsStopOrAMalformedItem) {
  // The second item carries the type tag "Q", which is not a DynamoDB type, while the first item
  // is sound. The same page serves both halves: one stops before the items are reached, the other
  // runs into the bad one.
  const std::string page =
      R"({"Count":2,"ScannedCount":2,"Items":[{"a":{"S":"1"}},{"a":{"Q":"2"}}],"LastEvaluatedKey":{"a":{"S":"2"}}})";
  auto session = MakeSession({});
  DynamoDbClient client(*session, "us-east-1");

  // One answer is enough for two requests, since the request sent ahead is taken back before its
  // answer is wanted.
  transport_->script.push_back(answer(200, page));
  ScanLog stopped;
  // A stop by the visitor is a normal end, so the result is ok. The page callback runs before the
  // items, hence the bad item in this page is not reported and none is delivered.
  EXPECT_TRUE(client.ScanPages({.table_name = "t"}, Logging(stopped, *transport_, false)).ok());
  EXPECT_EQ(stopped.keys.size(), 1u);
  EXPECT_TRUE(stopped.items.empty());
  EXPECT_EQ(transport_->sent.size(), 2u);
  EXPECT_EQ(transport_->cancelled, 1);

  transport_->sent.clear();
  transport_->cancelled = 0;
  transport_->script.push_back(answer(200, page));
  ScanLog failed;
  base::Result<void, Error> scanned =
      client.ScanPages({.table_name = "t"}, Logging(failed, *transport_));
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(scanned.error().code, "SerializationError");
  EXPECT_EQ(scanned.error().message.rfind("page 1 of the scan: failed to decode", 0), 0u)
      << scanned.error().message;
  // Items are decoded and delivered one at a time: item 1 has already reached the visitor when
  // item 2 fails. A visitor must therefore expect an error after part of a page.
  EXPECT_EQ(failed.items, (std::vector<std::pair<std::string, size_t>>{{"1", 2}}));
  EXPECT_EQ(transport_->cancelled, 1);
}

// The next request goes out before an answer is checked; an answer that fails its checksum
// takes back that request and is asked for again. A key read off the end that the body does
// not hold, and a key that repeats the page's own start, send nothing ahead.
TEST_F(DynamoDbClientTest, ScanPagesSendsAheadOnlyOnAKeyThatHolds) {
  const std::string one =
      R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"1"}}],"LastEvaluatedKey":{"a":{"S":"1"}}})";
  HttpResponse corrupt = answer(200, one);
  corrupt.headers.back().second = "1";  // the x-amz-crc32 header
  transport_->script.push_back(corrupt);
  transport_->script.push_back(answer(200, one));
  // The same key again: the scan makes no progress, and the visitor stops it.
  transport_->script.push_back(answer(200, one));
  auto session = MakeSession({});
  DynamoDbClient client(*session, "us-east-1");
  ScanLog log;
  std::vector<std::optional<Item>> seen;
  ScanVisitor visitor = Logging(log, *transport_);
  ScanVisitor stopAtRepeat{.page =
                               [&](const std::optional<Item>& key) {
                                 // Compares with the key of the page before, so the first page
                                 // never counts as a repeat.
                                 bool repeat = !seen.empty() && seen.back() == key;
                                 seen.push_back(key);
                                 return !repeat;
                               },
                           .item = visitor.item};
  EXPECT_TRUE(client.ScanPages({.table_name = "t"}, stopAtRepeat).ok());
  EXPECT_EQ(seen.size(), 2u);
  const std::string second = R"({"TableName":"t","ExclusiveStartKey":{"a":{"S":"1"}}})";
  std::vector<std::string> bodies;
  for (const HttpRequest& sent : transport_->sent) bodies.push_back(sent.body);
  // The first request's answer is corrupt, but its key has already sent request two. That one is
  // cancelled and the first page is asked for again as request three, whose good answer sends
  // request four. The answer to request four names the key it started from, so no fifth request
  // goes out.
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"TableName":"t"})", second,
                                              R"({"TableName":"t"})", second}));
  EXPECT_EQ(transport_->cancelled, 1) << "only the request sent ahead of the corrupt page";
}

TEST_F(DynamoDbClientTest, NoCredentialsMeansNoRequest) {
  // MakeSession would fill in the access keys, so this test assembles its parts by hand, with a
  // chain whose single provider reads an empty environment.
  SessionParts parts;
  parts.transport = transport_;
  parts.retry_hooks = {.sleep = [](std::chrono::milliseconds) {}, .random = [] { return 0.0; }};
  std::vector<std::unique_ptr<CredentialsProvider>> providers;
  providers.push_back(
      std::make_unique<EnvCredentialsProvider>(FakeEnv({}), std::chrono::system_clock::now));
  parts.credentials = std::make_unique<ChainCredentialsProvider>(std::move(providers));
  Session session(std::move(parts));
  DynamoDbClient client(session, "us-east-1");
  auto response = client.GetItem({.table_name = "t", .key = {{"a", V::S("1")}}});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(),
            "NoCredentialProviders: no valid providers in chain\n"
            "\tenvironment: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set");
  EXPECT_TRUE(transport_->sent.empty());
}

// Every error a request can end with, gathered from the paths above: none may carry the secret
// key, the session token or the Authorization header's value.
TEST_F(DynamoDbClientTest, ErrorTextsHoldNoSecret) {
  // Each inner list scripts one call that must fail: two rejections by the service, resets until
  // the attempts run out, a number where a string value belongs, a body that is not JSON, and a
  // transport error not marked retryable. The two bad bodies carry correct checksums, so they fail
  // in decoding.
  std::vector<std::vector<base::Result<HttpResponse, Error>>> scripts = {
      {serviceError(400, "UnrecognizedClientException")},
      {serviceError(403, "InvalidSignatureException")},
      {connectionReset(), connectionReset(), connectionReset(), connectionReset()},
      {answer(200, R"({"Item":{"a":{"S":1}}})")},
      {answer(200, "not json")},
      {Error{.code = "RequestError", .message = "send request failed"}},
  };
  std::vector<std::string> texts;
  for (auto& script : scripts) {
    // assign replaces whatever the last round left unread. The sent requests are kept on purpose,
    // so the loop below holds each text against the authorization headers of all rounds.
    transport_->script.assign(script.begin(), script.end());
    auto response = GetItem();
    ASSERT_FALSE(response.ok());
    texts.push_back(response.error().Text());
  }
  texts.push_back(GetItem({{"AWS_ENDPOINT_URL", "not a url"}}).error().Text());
  // Without a recorded request the inner loop would have nothing to compare and would pass without
  // checking anything.
  ASSERT_FALSE(transport_->sent.empty());
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
    // Catches a fragment of the header as well, which the comparison with the full header value
    // below would miss.
    EXPECT_EQ(text.find("Signature="), std::string::npos) << text;
    for (const HttpRequest& sent : transport_->sent) {
      EXPECT_EQ(text.find(*FindHeader(sent.headers, "authorization")), std::string::npos);
    }
  }
}

TEST(DynamoDbClientCredentials, RequestsDoNotRetryAFailedCredentialSearch) {
  // A source that fails with a transport error, as an unreachable STS would.
  Error unreachable = WrapError("AssumeRoleError", "cannot assume role r",
                                Error{.code = "RequestError", .message = "connection refused"});
  // Marked retryable so that the flag alone would call for another attempt. The single call
  // counted below then shows that errors from the credential search stay outside the request's
  // retries.
  unreachable.retryable = true;
  auto source = testing::MakeFakeProvider("unreachable", {unreachable});
  // Taken before the move, which hands over ownership but leaves the provider where it is. The
  // pointer stays valid while the session lives.
  testing::FakeProvider* counted = source.get();
  SessionParts parts;
  parts.credentials = std::move(source);
  parts.retry_hooks = {.sleep = [](std::chrono::milliseconds) {}, .random = [] { return 0.0; }};
  Session session(std::move(parts));
  DynamoDbClient client(session, "us-east-1");
  auto item = client.GetItem({.table_name = "t", .key = {{"k", AttributeValue::S("1")}}});
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(item.error().code, "AssumeRoleError");
  EXPECT_EQ(counted->calls, 1);  // a second search could ask for an MFA code again
}

// Scans side by side: each on its own lane, one page of each in turn, each paged with its own
// keys and retried alone; a scan that fails ends the others and takes back their requests.
TEST_F(DynamoDbClientTest, ScanPagesReadsScansSideBySideOnTheirOwnLanes) {
  const std::vector<ScanRequest> requests = {
      {.table_name = "t", .segment = ScanSegment{.segment = 0, .total = 2}},
      {.table_name = "t", .segment = ScanSegment{.segment = 1, .total = 2}}};
  auto session = MakeSession({});
  DynamoDbClient client(*session, "us-east-1");
  ScanLog first, second;
  const std::vector<ScanVisitor> visitors = {Logging(first, *transport_),
                                             Logging(second, *transport_)};
  // Answers are queued in the order the scans read them, not the order of sending. Segment 0 reads
  // the first; segment 1 reads the throttling error and then, from its retry, item "b"; segment 0
  // reads item "2" last, although that request went out before the retry.
  transport_->script.push_back(answer(
      200,
      R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"1"}}],"LastEvaluatedKey":{"a":{"S":"1"}}})"));
  transport_->script.push_back(serviceError(400, "ThrottlingException"));
  transport_->script.push_back(
      answer(200, R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"b"}}]})"));
  transport_->script.push_back(
      answer(200, R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"2"}}]})"));
  ASSERT_TRUE(client.ScanPages(requests, visitors).ok());

  using Seen = std::vector<std::pair<std::string, size_t>>;
  // Both first pages are requested up front, and segment 0's next page follows before item "1" is
  // delivered, making 3. The retry for segment 1 makes 4, which is what "b" and "2" see.
  EXPECT_EQ(first.items, (Seen{{"1", 3}, {"2", 4}}));
  EXPECT_EQ(second.items, (Seen{{"b", 4}}));
  std::vector<std::string> bodies;
  for (const HttpRequest& sent : transport_->sent) bodies.push_back(sent.body);
  const std::string segment0 = R"("Segment":0,"TotalSegments":2})";
  const std::string segment1 = R"("Segment":1,"TotalSegments":2})";
  EXPECT_EQ(bodies, (std::vector<std::string>{
                        R"({"TableName":"t",)" + segment0, R"({"TableName":"t",)" + segment1,
                        R"({"TableName":"t","ExclusiveStartKey":{"a":{"S":"1"}},)" + segment0,
                        R"({"TableName":"t",)" + segment1}));
  // The retry stays on lane 1 and the second page of segment 0 on lane 0: a request's lane follows
  // its position in the list of scans.
  EXPECT_EQ(transport_->lanes, (std::vector<size_t>{0, 1, 0, 1}));
  EXPECT_EQ(sleeps_.size(), 1u);
  EXPECT_EQ(transport_->cancelled, 0);

  transport_->sent.clear();
  transport_->script.push_back(answer(
      200,
      R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"1"}}],"LastEvaluatedKey":{"a":{"S":"1"}}})"));
  transport_->script.push_back(serviceError(400, "ValidationException"));
  base::Result<void, Error> failed = client.ScanPages(requests, visitors);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "ValidationException");
  // Two first pages and the next page of segment 0. The refusal of segment 1 is not retried and
  // becomes the result of the whole call.
  EXPECT_EQ(transport_->sent.size(), 3u);
  EXPECT_EQ(transport_->cancelled, 1) << "the first scan's next page was out";

  // A page that is not whole names its page and segment.
  transport_->sent.clear();
  transport_->script.push_back(answer(
      200,
      R"({"Count":1,"ScannedCount":1,"Items":[{"a":{"S":"1"}}],"LastEvaluatedKey":{"a":{"S":"1"}}})"));
  // An empty object is a valid answer for GetItem, meaning no item was found, but a scan page has
  // to contain Items.
  transport_->script.push_back(answer(200, "{}"));
  failed = client.ScanPages(requests, visitors);
  ASSERT_FALSE(failed.ok());
  // Pages are counted from 1 and segments from 0, so "segment 1 of 2" is the second scan in the
  // list.
  EXPECT_EQ(failed.error().Text(),
            "SerializationError: page 1 of segment 1 of 2 of the scan: failed to decode the "
            "response body: the page has no Items\n\tstatus code: 200, request id: REQ200");
}

}  // namespace
}  // namespace quillet::aws
