// HTTP messages and the transport that carries them. The transport is the seam between the
// AWS client and the network: the process uses the libcurl transport, tests use fakes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// Header names as written; lookups ignore letter case. A name may appear more than once.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method{};  // "POST", "GET"
  std::string url{};     // "https://host[:port]/path[?query]"
  HttpHeaders headers{};
  std::string body{};
};

struct HttpResponse {
  int status_code = 0;
  HttpHeaders headers{};  // names in lower case
  // The body's bytes as received. A transport leaves at least kBodyPadding bytes of spare
  // capacity after them when it can, so that a JSON reader can scan past the end without a copy.
  std::string body{};
};

inline constexpr size_t kBodyPadding = 64;

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends one request and waits for the whole answer. Any HTTP status is a response; only a
  // failure to exchange the messages (connection, TLS, time-out) is an error, marked retryable.
  virtual base::Result<HttpResponse, Error> Send(const HttpRequest& request) = 0;

  // A request in two halves, so that the caller can work while it travels: Start sends it (a
  // transport may also hold it back until Finish), Finish waits for the answer as Send does.
  // Requests travel side by side on separate lanes, each its own connection (lane 0 is Send's);
  // a lane carries one request at a time: after Start, call Finish or Cancel on that lane before
  // starting it again (the curl transport asserts it where assertions are on). This default holds
  // each request back and sends it in Finish.
  virtual void Start(size_t lane, HttpRequest request) {
    if (started_.size() <= lane) started_.resize(lane + 1);
    started_[lane] = std::move(request);
  }
  // REQUIRES: a request was started on the lane and neither finished nor cancelled.
  virtual base::Result<HttpResponse, Error> Finish(size_t lane) {
    HttpRequest request = std::move(*started_[lane]);
    started_[lane].reset();
    return Send(request);
  }
  // Gives up the lane's started request, if any, and whatever of its answer has arrived.
  virtual void Cancel(size_t lane) {
    if (lane < started_.size()) started_[lane].reset();
  }
  // Takes back an answer's body that the caller is done with, so that a transport may receive
  // a later answer into its memory rather than into fresh pages. This default drops it.
  virtual void Recycle(std::string body) { (void)body; }

 private:
  std::vector<std::optional<HttpRequest>> started_;
};

// The first value of the named header (letter case ignored), or nullptr.
const std::string* FindHeader(const HttpHeaders& headers, std::string_view name);

// The answer's request ID (x-amzn-RequestId, else x-amz-request-id), or "". Its control
// characters come escaped (base::EscapeControls), as every text of an answer put in an error.
std::string RequestId(const HttpResponse& response);

// The parts of an absolute http or https URL.
struct Url {
  std::string scheme;     // "https"
  std::string authority;  // "host" or "host:port", as written (the Host header's value)
  std::string path;       // "/" when the URL has none
  std::string query;      // without the '?'
};

// Splits an absolute http(s) URL. Fails with code "InvalidEndpoint" on anything else, or when
// the URL holds user information.
base::Result<Url, Error> ParseUrl(std::string_view url);

// The URL as messages show it: scheme, host, port and path, without user information, query
// or fragment, control characters escaped (base::EscapeControls). Works on any text, a
// malformed URL included; everything up to the last '@' before the query counts as user
// information.
std::string RedactUrl(std::string_view url);

// The port of an authority ("host:port", "[::1]:port") when it is unusable: present, not
// empty (the scheme's own), and not a number from 1 to 65535. nullopt for a usable one.
// (curl would only call such a URL malformed.)
std::optional<std::string_view> UnusablePort(std::string_view authority);

// The text with RedactUrl applied to each word that holds "://" or '@' (words end at blanks and
// quotes), for messages of other libraries that may quote a URL, such as a proxy's.
std::string RedactUrlsIn(std::string_view text);

}  // namespace quillet::aws
