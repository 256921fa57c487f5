#include "aws/testing/test_http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <deque>
#include <memory>

#include "base/ascii.h"

namespace quillet::aws::testing {

struct TestHttpServer::Connection {
  std::intptr_t fd = -1;
  std::string buffer{};
  bool hanging = false;
};

namespace {

// The few socket calls that differ between Winsock and POSIX sockets.
#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr int kSendFlags = 0;
int pollSockets(pollfd* fds, size_t count, int timeout_ms) {
  return WSAPoll(fds, static_cast<ULONG>(count), timeout_ms);
}
void closeSocket(std::intptr_t fd) { closesocket(static_cast<NativeSocket>(fd)); }
bool startSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
#else
using NativeSocket = int;
constexpr int kSendFlags = MSG_NOSIGNAL;
int pollSockets(pollfd* fds, size_t count, int timeout_ms) { return poll(fds, count, timeout_ms); }
void closeSocket(std::intptr_t fd) { close(static_cast<NativeSocket>(fd)); }
bool startSockets() { return true; }
#endif

NativeSocket native(std::intptr_t fd) { return static_cast<NativeSocket>(fd); }

// Splits a complete request off the front of buffer; false while it is incomplete.
bool takeRequest(std::string& buffer, ServedRequest& request) {
  size_t head_end = buffer.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  std::string head = buffer.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  size_t space = request_line.find(' ');
  request.method = request_line.substr(0, space);
  request.target = request_line.substr(space + 1, request_line.rfind(' ') - space - 1);
  request.headers.clear();
  size_t length = 0;
  size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = base::AsciiLower(base::TrimAscii(line.substr(0, colon), " \t\r"));
      std::string value(base::TrimAscii(line.substr(colon + 1), " \t\r"));
      if (name == "content-length") length = std::stoul(value);
      request.headers.emplace_back(name, value);
    }
    at = end + 2;
  }
  if (buffer.size() < head_end + 4 + length) return false;
  request.body = buffer.substr(head_end + 4, length);
  buffer.erase(0, head_end + 4 + length);
  return true;
}

std::string reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

std::string compose(const CannedAnswer& answer) {
  std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonOf(answer.status) +
                      "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n";
  for (const auto& [name, value] : answer.headers) reply += name + ": " + value + "\r\n";
  return reply + "\r\n" + answer.body;
}

}  // namespace

TestHttpServer::Handler Scripted(std::vector<CannedAnswer> answers) {
  auto queue = std::make_shared<std::deque<CannedAnswer>>(answers.begin(), answers.end());
  return [queue](const ServedRequest&) {
    CannedAnswer next = queue->front();
    if (queue->size() > 1) queue->pop_front();
    return next;
  };
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  startSockets();
  NativeSocket listener = socket(AF_INET, SOCK_STREAM, 0);
  listener_ = static_cast<std::intptr_t>(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  listen(listener, 16);
  thread_ = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
  stop_ = true;
  thread_.join();
  closeSocket(listener_);
}

std::string TestHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ServedRequest> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Reads what the peer sent and answers every complete request; false when it closed.
bool TestHttpServer::handle(Connection& connection) {
  char chunk[8192];
  auto n = recv(native(connection.fd), chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  if (connection.hanging) return true;
  connection.buffer.append(chunk, static_cast<size_t>(n));
  ServedRequest request;
  while (takeRequest(connection.buffer, request)) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    CannedAnswer answer = handler_(request);
    if (answer.hang) {
      connection.hanging = true;
      return true;
    }
    std::string reply = answer.raw.empty() ? compose(answer) : answer.raw;
    send(native(connection.fd), reply.data(), static_cast<int>(reply.size()), kSendFlags);
    if (answer.close) return false;
  }
  return true;
}

void TestHttpServer::serve() {
  std::vector<Connection> connections;
  while (!stop_) {
    std::vector<pollfd> fds = {{.fd = native(listener_), .events = POLLIN, .revents = 0}};
    for (const Connection& c : connections)
      fds.push_back({.fd = native(c.fd), .events = POLLIN, .revents = 0});
    if (pollSockets(fds.data(), fds.size(), 20) <= 0) continue;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      if (!handle(connections[i - 1])) {
        closeSocket(connections[i - 1].fd);
        connections[i - 1].fd = -1;
      }
    }
    std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    if (fds[0].revents != 0) {
      NativeSocket fd = accept(native(listener_), nullptr, nullptr);
      if (static_cast<std::intptr_t>(fd) >= 0) {
        ++connections_;
        connections.push_back(Connection{.fd = static_cast<std::intptr_t>(fd)});
      }
    }
  }
  for (const Connection& c : connections) closeSocket(c.fd);
}

}  // namespace quillet::aws::testing
