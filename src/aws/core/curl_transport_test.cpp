#include "aws/core/curl_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "aws/testing/test_fakes.h"

namespace quillet::aws {
namespace {

// A one-thread HTTP/1.1 server on a loopback port. It answers each request with the next
// scripted reply (raw bytes) and counts the TCP connections it accepts.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }
  std::vector<std::string> requests;  // raw request texts, read after the server is done

 private:
  bool readable(int fd) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    while (!stop_) {
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  // Reads one request (head and Content-Length body); false when the peer closed.
  bool readRequest(int fd, std::string& buffer, std::string& request) {
    size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!readable(fd)) return false;
      char chunk[4096];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    size_t length = 0;
    if (size_t at = buffer.find("Content-Length: "); at != std::string::npos && at < head_end) {
      length = std::stoul(buffer.substr(at + 16));
    }
    while (buffer.size() < head_end + 4 + length) {
      if (!readable(fd)) return false;
      char chunk[4096];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    request = buffer.substr(0, head_end + 4 + length);
    buffer.erase(0, request.size());
    return true;
  }

  void serve() {
    size_t next = 0;
    while (!stop_ && next < replies_.size()) {
      if (!readable(listener_)) return;
      int fd = accept(listener_, nullptr, nullptr);
      ++connections_;
      std::string buffer, request;
      while (next < replies_.size() && readRequest(fd, buffer, request)) {
        requests.push_back(request);
        const std::string& reply = replies_[next++];
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        if (reply.find("Connection: close") != std::string::npos) break;
      }
      close(fd);
    }
  }

  std::vector<std::string> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

std::string reply(std::string body, std::string extra_headers = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extra_headers + "x-amzn-RequestId: R1\r\n\r\n" + body;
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
  std::vector<std::string> replies = {reply("{}"), reply(big),
                                      reply(gzip_like, "Content-Encoding: gzip\r\n")};
  std::unique_ptr<Transport> transport;
  std::vector<HttpResponse> responses;
  {
    LoopbackServer server(replies);
    transport = NewCurlTransport({});
    for (const std::string& body : {std::string("{\"a\":1}"), big, std::string("{}")}) {
      auto response = transport->Send(post(server.url(), body));
      ASSERT_TRUE(response.ok()) << response.error().Text();
      responses.push_back(std::move(response).value());
    }
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(server.requests.size(), 3u);
    const std::string& first = server.requests[0];
    EXPECT_NE(first.find("POST / HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(first.find("\r\nAccept-Encoding: identity\r\n"), std::string::npos);
    EXPECT_NE(first.find("\r\nX-Amz-Target: DynamoDB_20120810.Scan\r\n"), std::string::npos);
    EXPECT_TRUE(first.ends_with("\r\n\r\n{\"a\":1}"));
    EXPECT_EQ(server.requests[1].find("Expect:"), std::string::npos);
    EXPECT_TRUE(server.requests[1].ends_with(big));
  }
  EXPECT_EQ(responses[0].status_code, 200);
  EXPECT_EQ(responses[0].body, "{}");
  EXPECT_EQ(*FindHeader(responses[0].headers, "x-amzn-requestid"), "R1");
  EXPECT_EQ(responses[0].headers[0].first, "content-length");
  EXPECT_EQ(responses[1].body, big);
  EXPECT_GE(responses[1].body.capacity(), big.size() + kBodyPadding);
  EXPECT_EQ(responses[2].body, gzip_like);  // passed on as received, never decompressed
}

TEST(CurlTransportTest, FailuresAreRetryableRequestErrors) {
  // A port with no listener: bind one, note its number, close it.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  std::string refused_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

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
  LoopbackServer server(
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"Items\""});
  auto cut = transport->Send(post(server.url(), "{}"));
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.error().retryable);
  EXPECT_EQ(cut.error().code, "RequestError");
}

TEST(CurlTransportTest, UsesTheNamedCaBundle) {
  LoopbackServer server({reply("{}")});
  std::string url = server.url();
  url.replace(0, 4, "https");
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
    CurlOptions options = SessionCurlOptions("/etc/ca.pem", testing::FakeEnv(env));
    EXPECT_EQ(options.ca_bundle, "/etc/ca.pem");
    EXPECT_EQ(options.stall_bytes_per_second, row.bytes_per_second) << row.hook.value_or("unset");
    EXPECT_EQ(options.stall_timeout.count(), row.seconds) << row.hook.value_or("unset");
    EXPECT_EQ(options.total_timeout.count(), 0) << "a healthy transfer has no time limit";
  }
}

}  // namespace
}  // namespace quillet::aws
