// A loopback HTTP/1.1 server for the aws tests: a handler answers each request, every
// request is recorded, connections are kept alive (and counted), and one thread serves them
// all. An answer may also be raw bytes, to play a broken server.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aws/core/http.h"

namespace quillet::aws::testing {

struct ServedRequest {
  std::string method{};
  std::string target{};   // path and query, as sent
  HttpHeaders headers{};  // names in lower case
  std::string body{};
};

struct CannedAnswer {
  int status = 200;
  std::string body{};
  HttpHeaders headers{};  // Content-Length is added
  bool hang = false;      // never answer; the connection stays open until the server stops
  std::string raw{};      // when set, sent as it is in place of status, headers and body
  bool close = false;     // close the connection after answering
};

class TestHttpServer {
 public:
  using Handler = std::function<CannedAnswer(const ServedRequest&)>;
  explicit TestHttpServer(Handler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  int port() const { return port_; }
  std::vector<ServedRequest> requests() const;
  // The TCP connections accepted so far.
  int connections() const { return connections_; }

 private:
  struct Connection;
  void serve();
  bool handle(Connection& connection);

  Handler handler_;
  std::intptr_t listener_ = -1;  // the system's socket handle
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<int> connections_ = 0;
  mutable std::mutex mutex_;
  std::vector<ServedRequest> requests_;
  std::thread thread_;
};

// A status and JSON or XML body, as a handler's answer.
inline CannedAnswer Answer(int status, std::string body, HttpHeaders headers = {}) {
  return CannedAnswer{.status = status, .body = std::move(body), .headers = std::move(headers)};
}

// Answers from a script, in order; the last one repeats.
TestHttpServer::Handler Scripted(std::vector<CannedAnswer> answers);

}  // namespace quillet::aws::testing
