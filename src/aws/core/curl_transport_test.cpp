#include "aws/core/curl_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "aws/testing/test_http_server.h"

#include "aws/testing/test_fakes.h"
#include "base/testing/fake_env.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::CannedAnswer;
using testing::Scripted;
using testing::TestHttpServer;

CannedAnswer reply(std::string body, HttpHeaders extra_headers = {}) {
  extra_headers.emplace_back("x-amzn-RequestId", "R1");
  return Answer(200, std::move(body), std::move(extra_headers));
}

HttpRequest post(const std::string& url, std::string body) {
  return HttpRequest{.method = "POST",
                     .url = url,
                     .headers = {{"Content-Type", "application/x-amz-json-1.0"},
                                 {"X-Amz-Target", "DynamoDB_20120810.Scan"}},
                     .body = std::move(body)};
}

TEST(CurlTransportTest, ReusesOneConnectionAndCapturesTheAnswer) {
  std::string big(1500000, 'x');  // large enough that curl would otherwise send Expect
  std::string gzip_like("\x1f\x8b\x08\x00 raw", 8);
  TestHttpServer server(
      Scripted({reply("{}"), reply(big), reply(gzip_like, {{"Content-Encoding", "gzip"}})}));
  auto transport = NewCurlTransport({});
  std::vector<HttpResponse> responses;
  for (const std::string& body : {std::string("{\"a\":1}"), big, std::string("{}")}) {
    auto response = transport->Send(post(server.url() + "/", body));
    ASSERT_TRUE(response.ok()) << response.error().Text();
    responses.push_back(std::move(response).value());
  }
  EXPECT_EQ(server.connections(), 1);
  std::vector<testing::ServedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/");
  EXPECT_EQ(*FindHeader(requests[0].headers, "accept-encoding"), "identity");
  EXPECT_EQ(*FindHeader(requests[0].headers, "x-amz-target"), "DynamoDB_20120810.Scan");
  EXPECT_EQ(requests[0].body, "{\"a\":1}");
  EXPECT_EQ(FindHeader(requests[1].headers, "expect"), nullptr);
  EXPECT_EQ(requests[1].body, big);

  EXPECT_EQ(responses[0].status_code, 200);
  EXPECT_EQ(responses[0].body, "{}");
  EXPECT_EQ(*FindHeader(responses[0].headers, "x-amzn-requestid"), "R1");
  EXPECT_EQ(responses[0].headers[0].first, "content-length");
  EXPECT_EQ(responses[1].body, big);
  EXPECT_GE(responses[1].body.capacity(), big.size() + kBodyPadding);
  EXPECT_EQ(responses[2].body, gzip_like);  // passed on as received, never decompressed
}

// A request started on an open connection is on its way before Finish is called, so that the
// caller's work overlaps the server's; the next request still goes over the same connection.
TEST(CurlTransportTest, StartSendsAtOnceAndFinishGivesTheAnswer) {
  TestHttpServer server(
      Scripted({reply("{\"page\":0}"), reply("{\"page\":1}"), reply("{\"page\":2}")}));
  auto transport = NewCurlTransport({});
  ASSERT_TRUE(transport->Send(post(server.url() + "/", "{}")).ok());
  transport->Start(0, post(server.url() + "/", "{\"a\":1}"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.requests().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server.requests().size(), 2u) << "the request waited for Finish";
  auto first = transport->Finish(0);
  ASSERT_TRUE(first.ok()) << first.error().Text();
  EXPECT_EQ(first.value().body, "{\"page\":1}");
  auto second = transport->Send(post(server.url() + "/", "{}"));
  ASSERT_TRUE(second.ok()) << second.error().Text();
  EXPECT_EQ(second.value().body, "{\"page\":2}");
  EXPECT_EQ(server.connections(), 1);
}

// Requests on two lanes travel at the same time over two connections: a lane whose answer
// never comes holds up neither the other lane nor the requests after it there.
TEST(CurlTransportTest, LanesTravelSideBySideOnTheirOwnConnections) {
  TestHttpServer server([](const testing::ServedRequest& request) {
    if (request.body == "hang") return CannedAnswer{.hang = true};
    return reply("{\"echo\":" + request.body + "}");
  });
  auto transport = NewCurlTransport({});
  transport->Start(0, post(server.url() + "/", "hang"));
  transport->Start(1, post(server.url() + "/", "1"));
  auto answer = transport->Finish(1);
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer.value().body, "{\"echo\":1}");
  EXPECT_EQ(server.connections(), 2);
  for (const char* body : {"2", "3"}) {
    transport->Start(1, post(server.url() + "/", body));
    auto again = transport->Finish(1);
    ASSERT_TRUE(again.ok()) << again.error().Text();
    EXPECT_EQ(again.value().body, std::string("{\"echo\":") + body + "}");
  }
  EXPECT_EQ(server.connections(), 2) << "lane 1 kept its connection";
  transport->Cancel(0);
  auto after = transport->Send(post(server.url() + "/", "4"));
  ASSERT_TRUE(after.ok()) << after.error().Text();
  EXPECT_EQ(after.value().body, "{\"echo\":4}");
}

// A body handed back is the memory the next answer is received into.
TEST(CurlTransportTest, ReceivesIntoARecycledBody) {
  TestHttpServer server(Scripted({reply(std::string(300000, 'x')), reply("{}")}));
  auto transport = NewCurlTransport({});
  auto first = transport->Send(post(server.url() + "/", "{}"));
  ASSERT_TRUE(first.ok()) << first.error().Text();
  const char* memory = first.value().body.data();
  transport->Recycle(std::move(first.value().body));
  auto second = transport->Send(post(server.url() + "/", "{}"));
  ASSERT_TRUE(second.ok()) << second.error().Text();
  EXPECT_EQ(second.value().body, "{}");
  EXPECT_EQ(second.value().body.data(), memory);
}

// The answers' bodies share one bound across the lanes: an answer that would take them past it
// fails (not to be retried), and what is handed back or given up frees its share.
TEST(CurlTransportTest, AnswersHeldAtOnceStayWithinTheBound) {
  const std::string page(400000, 'x');  // with its room to spare, two fit in 1 MB, three do not
  TestHttpServer server([&page](const testing::ServedRequest& request) {
    if (request.body == "held") {  // announced, then never sent: its room stays reserved
      return CannedAnswer{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n{"};
    }
    if (request.body == "small") return reply("{}");
    return reply(request.body == "big" ? std::string(1100000, 'x') : page);
  });
  CurlOptions options;
  options.max_held_body_bytes = size_t{1} << 20;
  auto transport = NewCurlTransport(options);
  auto isBudgetError = [](const Error& error) {
    return !error.retryable &&
           error.Text().find("the answers under way would hold more than 1 MB at once") !=
               std::string::npos;
  };

  auto big = transport->Send(post(server.url() + "/", "big"));
  ASSERT_FALSE(big.ok());
  EXPECT_TRUE(isBudgetError(big.error())) << big.error().Text();

  // Two lanes at a time, each answer handed back: round after round fits.
  for (int round = 0; round < 4; ++round) {
    transport->Start(0, post(server.url() + "/", "{}"));
    transport->Start(1, post(server.url() + "/", "{}"));
    for (size_t lane : {0, 1}) {
      auto answer = transport->Finish(lane);
      ASSERT_TRUE(answer.ok()) << round << ": " << answer.error().Text();
      EXPECT_EQ(answer.value().body, page);
      transport->Recycle(std::move(answer.value().body));
    }
  }

  // Two answers under way hold their room; a third does not fit beside them.
  transport->Start(0, post(server.url() + "/", "held"));
  transport->Start(1, post(server.url() + "/", "held"));
  transport->Start(2, post(server.url() + "/", "small"));
  ASSERT_TRUE(transport->Finish(2).ok());  // by now both have announced their length
  transport->Start(2, post(server.url() + "/", "{}"));
  auto third = transport->Finish(2);
  ASSERT_FALSE(third.ok());
  EXPECT_TRUE(isBudgetError(third.error())) << third.error().Text();

  // A request given up frees its share.
  transport->Cancel(0);
  transport->Start(2, post(server.url() + "/", "{}"));
  auto after = transport->Finish(2);
  ASSERT_TRUE(after.ok()) << after.error().Text();
  EXPECT_EQ(after.value().body, page);
  transport->Cancel(1);
}

// A cancelled request that the server never answers leaves the transport ready for the next,
// whether it had gone out on an open connection or was still waiting for one.
TEST(CurlTransportTest, CancelGivesUpTheStartedRequest) {
  TestHttpServer server([](const testing::ServedRequest& request) {
    if (request.body == "hang") return CannedAnswer{.hang = true};
    return reply("{}");
  });
  auto transport = NewCurlTransport({});
  transport->Start(0, post(server.url() + "/", "hang"));
  transport->Cancel(0);
  for (int round = 0; round < 2; ++round) {
    auto next = transport->Send(post(server.url() + "/", "{}"));
    ASSERT_TRUE(next.ok()) << next.error().Text();
    EXPECT_EQ(next.value().body, "{}");
    transport->Start(0, post(server.url() + "/", "hang"));
    transport->Cancel(0);
  }
  auto sent = [&server] {
    std::vector<testing::ServedRequest> requests = server.requests();
    return !requests.empty() && requests.back().body == "hang";
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sent() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(sent()) << "the request started on the open connection went out";
}

#if !defined(NDEBUG) && GTEST_HAS_DEATH_TEST
// A request started over another would give the first up unseen: a programming error that
// stops a build with assertions at once.
TEST(CurlTransportDeathTest, StartWhileATransferIsOutIsAnError) {
  auto startTwice = [] {
    auto transport = NewCurlTransport({});
    transport->Start(0, post("http://127.0.0.1:1/", "{}"));
    (void)transport->Send(post("http://127.0.0.1:1/", "{}"));
  };
  EXPECT_DEATH(startTwice(), "Start while a transfer is out");
}
#endif

TEST(CurlTransportTest, FailuresAreRetryableRequestErrors) {
  // A port with no listener: a server's, once it has stopped.
  std::string refused_url;
  {
    TestHttpServer gone(Scripted({reply("{}")}));
    refused_url = gone.url() + "/";
  }

  auto transport = NewCurlTransport({});
  auto refused = transport->Send(post(refused_url, "{}"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().retryable);
  EXPECT_EQ(refused.error().status_code, 0);
  EXPECT_EQ(refused.error().Text().rfind("RequestError: send request failed\ncaused by: ", 0), 0u)
      << refused.error().Text();
  ASSERT_NE(refused.error().cause, nullptr);
  EXPECT_FALSE(refused.error().cause->message.empty());

  // The answer stops halfway: the connection closes before the announced length arrived.
  TestHttpServer server(Scripted({CannedAnswer{
      .raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"Items\"",
      .close = true}}));
  auto cut = transport->Send(post(server.url() + "/", "{}"));
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.error().retryable);
  EXPECT_EQ(cut.error().code, "RequestError");
}

// A line break or NUL in a header would let its text write further header lines: the request
// is refused before it goes out, naming the header but never its value (it may be a secret).
TEST(CurlTransportTest, RefusesAHeaderThatWouldBreakItsLine) {
  struct Case {
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"X-Amz-Security-Token", "SECRET\r\nX-Forged: 1"},
      {"X-Amz-Security-Token", "SECRET\nX-Forged: 1"},
      {"X-Amz-Security-Token", "SECRET\rX-Forged: 1"},
      {"X-Amz-Security-Token", std::string("SECRET\0X-Forged: 1", 19)},
      {"X-Forged: 1\r\nX-Amz-Target", "SECRET"},
  };
  TestHttpServer server(Scripted({reply("{}")}));
  auto transport = NewCurlTransport({});
  for (const Case& c : cases) {
    HttpRequest request = post(server.url() + "/", "{}");
    request.headers.emplace_back(c.name, c.value);
    auto sent = transport->Send(request);
    ASSERT_FALSE(sent.ok()) << base::Quote(c.value);
    std::string text = sent.error().Text();
    EXPECT_FALSE(sent.error().retryable);
    EXPECT_NE(text.find("the header " + base::Quote(c.name) + " holds a CR, LF or NUL"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_TRUE(server.requests().empty());
  // The transport goes on sending sound requests.
  EXPECT_TRUE(transport->Send(post(server.url() + "/", "{}")).ok());
}

TEST(CurlTransportTest, UsesTheNamedCaBundle) {
  TestHttpServer server(Scripted({reply("{}")}));
  std::string url = server.url() + "/";
  url.replace(0, 4, "https");
  // The bundle's bytes are what curl trusts; an empty one (the null device) trusts nothing.
  auto transport = NewCurlTransport({.ca_bundle = "/nonexistent/quillet-ca.pem"});
  auto response = transport->Send(post(url, "{}"));
  ASSERT_FALSE(response.ok());
  ASSERT_NE(response.error().cause, nullptr);
  EXPECT_NE(response.error().cause->message.find("/nonexistent/quillet-ca.pem"), std::string::npos)
      << response.error().Text();
}

// The stall guard aborts below 1 KiB/s held for 15 s; a test build lets a test shorten both.
TEST(CurlTransportTest, SessionOptionsTakeTheStallGuardFromTheTestHook) {
  struct Row {
    std::optional<std::string> hook;
    long bytes_per_second;
    long seconds;
  };
  const std::vector<Row> rows = {
      {std::nullopt, 1024, 15}, {"2048,3", 2048, 3}, {"2048", 1024, 15}, {"2048,0", 1024, 15},
      {"x,1", 1024, 15},        {"1,2,3", 1024, 15}, {"", 1024, 15},
  };
  for (const Row& row : rows) {
    std::map<std::string, std::string> env;
    if (row.hook) env["QUILLET_TEST_STALL_GUARD"] = *row.hook;
    CurlOptions options = SessionCurlOptions(
        ClientSettings{.ca_bundle = "/etc/ca.pem", .ca_bundle_pem = "PEM"}, base::FakeEnv(env));
    EXPECT_EQ(options.ca_bundle, "/etc/ca.pem");
    EXPECT_EQ(options.ca_bundle_pem, "PEM");
    EXPECT_EQ(options.stall_bytes_per_second, row.bytes_per_second) << row.hook.value_or("unset");
    EXPECT_EQ(options.stall_timeout.count(), row.seconds) << row.hook.value_or("unset");
    EXPECT_EQ(options.total_timeout.count(), 0) << "a healthy transfer has no time limit";
    EXPECT_TRUE(options.system_proxy || options.proxy_variables) << "the proxy is known";
  }
}

// The system's proxy settings send a request through the proxy (in absolute form), or
// directly to a host that ProxyOverride names.
TEST(CurlTransportTest, SystemProxySettingsRouteRequests) {
  TestHttpServer proxy(Scripted({reply("{}")}));
  TestHttpServer service(Scripted({reply("{}")}));
  std::string server = "127.0.0.1:" + std::to_string(proxy.port());
  struct Row {
    base::SystemProxySettings settings;
    bool use_proxy;
    bool through_proxy;
  };
  const std::vector<Row> rows = {
      // The service is on loopback, which only <-loopback> sends through the proxy.
      {{true, server, "<-loopback>"}, true, true},
      {{true, "https=127.0.0.1:1;http=" + server, "<-loopback>"}, true, true},
      {{true, "proxy-user:pass%20word#1@" + server, "<-loopback>"}, true, true},
      {{true, server, ""}, true, false},
      {{true, server, "<-loopback>;localhost;127.0.0.*"}, true, false},
      {{false, server, "<-loopback>"}, true, false},
      {{true, server, "<-loopback>"}, false, false},
  };
  for (const Row& row : rows) {
    size_t proxied = proxy.requests().size();
    size_t direct = service.requests().size();
    auto transport = NewCurlTransport({.use_proxy = row.use_proxy, .system_proxy = row.settings});
    auto response = transport->Send(post(service.url() + "/path", "{}"));
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(proxy.requests().size(), proxied + (row.through_proxy ? 1 : 0))
        << row.settings.server;
    EXPECT_EQ(service.requests().size(), direct + (row.through_proxy ? 0 : 1))
        << row.settings.server;
    if (row.through_proxy) {
      testing::ServedRequest seen = proxy.requests().back();
      EXPECT_EQ(seen.target, service.url() + "/path");
      const std::string* credentials = FindHeader(seen.headers, "proxy-authorization");
      if (row.settings.server.find('@') == std::string::npos) {
        EXPECT_EQ(credentials, nullptr);
      } else {
        ASSERT_NE(credentials, nullptr);  // "proxy-user:pass word#1" in base64
        EXPECT_EQ(*credentials, "Basic cHJveHktdXNlcjpwYXNzIHdvcmQjMQ==");
      }
    }
  }
}

}  // namespace
}  // namespace quillet::aws
