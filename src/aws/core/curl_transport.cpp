#include "aws/core/curl_transport.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "aws/core/curl_library.h"
#include "aws/core/str_cat.h"
#include "aws/core/system_proxy.h"
#include "aws/core/tls_distrust.h"
#include "base/ascii.h"
#include "base/platform.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

// A body larger than this is refused; DynamoDB's pages are at most a few megabytes.
constexpr size_t kMaxBodyBytes = size_t{64} << 20;
// What curl reads from the socket at a time: a Scan page of about 1.5 MB arrives in a dozen
// reads rather than a hundred of curl's default 16 KiB.
constexpr long kReceiveBufferBytes = 128L << 10;

// Handles and lists exist only once the library was loaded.
struct EasyDeleter {
  void operator()(CURL* handle) const { LoadCurlLibrary().value()->easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { LoadCurlLibrary().value()->slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// The bytes that a transport's answer bodies hold at once, against its limit.
struct BodyBudget {
  size_t limit = 0;
  size_t held = 0;
};

// A recycled body's memory, kept for the next answer, and what it is charged to the budget.
struct SpareBody {
  std::string text;
  size_t charged = 0;
};

// What the callbacks fill while one transfer runs. The room reserved for the body is charged to
// the budget until the exchange ends or hands the body on.
struct Exchange {
  HttpResponse response;
  bool too_large = false;
  bool over_budget = false;    // the body's room would have taken the budget past its limit
  bool out_of_memory = false;  // the system gave no memory for the body's room
  BodyBudget* budget = nullptr;
  size_t charged = 0;               // the room of the body charged to the budget
  SpareBody* spare_body = nullptr;  // empty memory to receive the body into, when large enough

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    if (budget != nullptr) budget->held -= charged;
  }
};

// Gives the body room for `bytes` in all, charged to the budget; false (and the exchange marked
// over budget) when the budget cannot take it.
bool makeRoom(Exchange& exchange, size_t bytes) {
  std::string& body = exchange.response.body;
  if (body.capacity() >= bytes) return true;
  BodyBudget& budget = *exchange.budget;
  size_t more = bytes > exchange.charged ? bytes - exchange.charged : 0;
  if (more > budget.limit - budget.held) {
    exchange.over_budget = true;
    return false;
  }
  body.reserve(bytes);
  budget.held += more;
  exchange.charged += more;
  return true;
}

// What surrounds a header's name and value on its line.
constexpr std::string_view kLineBlanks = " \t\r\n";

// Appends a piece of the body; 0 stops the transfer.
size_t receiveBody(Exchange* exchange, const char* data, size_t bytes) {
  std::string& body = exchange->response.body;
  if (body.size() + bytes > kMaxBodyBytes) {
    exchange->too_large = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  // Room for this piece and the padding, grown by half again at least, so that an answer of
  // unannounced length is copied a few times only.
  size_t needed = body.size() + bytes + kBodyPadding;
  if (needed > body.capacity() &&
      !makeRoom(*exchange, std::max(needed, body.capacity() + body.capacity() / 2))) {
    return 0;
  }
  body.append(data, bytes);
  return bytes;
}

// Keeps the headers of the final response only (a proxy's CONNECT answer or a 100 Continue
// comes first); reserves the body's room, padding included, once its length is known.
size_t receiveHeader(Exchange* exchange, const char* data, size_t bytes) {
  std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    exchange->response.headers.clear();
    return bytes;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  std::string name = base::AsciiLower(base::TrimAscii(line.substr(0, colon), kLineBlanks));
  std::string_view value = base::TrimAscii(line.substr(colon + 1), kLineBlanks);
  if (name == "content-length") {
    size_t length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec == std::errc() && length <= kMaxBodyBytes) {
      // A recycled body is taken only now, once the caller has had time to hand back the last
      // one. Room to spare lets it hold the next page of about the same size.
      std::string& body = exchange->response.body;
      SpareBody* spare = exchange->spare_body;
      if (body.empty() && spare != nullptr && spare->text.capacity() >= length + kBodyPadding) {
        body.swap(spare->text);
        std::swap(exchange->charged, spare->charged);
      }
      if (!makeRoom(*exchange, length + length / 8 + kBodyPadding)) return 0;
    }
  }
  exchange->response.headers.emplace_back(std::move(name), std::string(value));
  return bytes;
}

// curl's callbacks. A failed allocation is caught here, since it must not unwind through curl:
// the transfer stops (CURLE_WRITE_ERROR) and the exchange says why.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  try {
    return receiveBody(exchange, data, size * count);
  } catch (const std::bad_alloc&) {
    exchange->out_of_memory = true;
    return 0;
  }
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  try {
    return receiveHeader(exchange, data, size * count);
  } catch (const std::bad_alloc&) {
    exchange->out_of_memory = true;
    return 0;
  }
}

// "RequestError: send request failed", caused by "<METHOD> <URL>: <what went wrong>". curl's
// account may quote what a server or proxy sent; its control characters come escaped.
Error sendFailed(std::string request, std::string_view detail, bool retryable) {
  Error cause{.code = std::move(request), .message = base::EscapeControls(detail)};
  Error error = WrapError("RequestError", "send request failed", std::move(cause));
  error.retryable = retryable;
  return error;
}

// curl's account of a failure, which sendFailed puts in the request's terms.
Error curlError(std::string message) {
  return Error{.code = "CurlError", .message = std::move(message)};
}

// The multi interface's handle, which keeps the connection between transfers.
struct MultiDeleter {
  void operator()(CURLM* multi) const { LoadCurlLibrary().value()->multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Why the request's headers cannot go out, if they cannot: a CR or LF in a name or value would
// end its line and begin another the caller never wrote, and curl ends a line at a NUL. Names
// only the header, since its value may be a credential.
base::Result<void, Error> checkHeaderLines(const HttpHeaders& headers) {
  constexpr std::string_view kLineBreakers("\r\n\0", 3);
  for (const auto& [name, value] : headers) {
    if (name.find_first_of(kLineBreakers) != std::string::npos ||
        value.find_first_of(kLineBreakers) != std::string::npos) {
      return curlError(StrCat(
          {"the header ", base::Quote(name), " holds a CR, LF or NUL character and is not sent"}));
    }
  }
  return {};
}

// One request under way: what curl reads from and writes into until the transfer ends, so it
// stays at one address.
struct Transfer {
  HttpRequest request;
  std::string what;  // "POST https://host/", the subject of its failures
  HeaderList headers;
  Exchange exchange;
  char error_text[CURL_ERROR_SIZE] = "";
  base::Result<void, Error> failed;  // a failure before curl took the transfer on
  std::optional<CURLcode> result;    // curl's result, once the transfer has ended
};

// One connection's easy handle and the transfer it carries, if any.
struct Lane {
  EasyHandle handle;
  std::unique_ptr<Transfer> transfer;
};

// The longest wait for the socket in one go; curl's own timers (the stall guard, time-outs)
// shorten it when they are due sooner.
constexpr int kPollMilliseconds = 1000;

// Easy handles, one per lane, driven by one multi handle: a transfer can be started, left to
// travel while the caller works, and finished later; transfers on several lanes travel side by
// side, and each lane's transfers reuse its kept-alive connection.
class CurlTransport : public Transport {
 public:
  explicit CurlTransport(CurlOptions options)
      : options_(std::move(options)), budget_{.limit = options_.max_held_body_bytes} {}
  ~CurlTransport() override {
    for (size_t lane = 0; lane < lanes_.size(); ++lane) Cancel(lane);
  }

  base::Result<HttpResponse, Error> Send(const HttpRequest& request) override {
    Start(0, request);
    return Finish(0);
  }

  void Start(size_t lane, HttpRequest request) override {
    if (lanes_.size() <= lane) lanes_.resize(lane + 1);
    // One transfer a lane: a request started over another would silently give it up.
    assert(!lanes_[lane].transfer && "Start while a transfer is out on this lane");
    Cancel(lane);
    Lane& slot = lanes_[lane];
    slot.transfer = std::make_unique<Transfer>();
    // The cause of a failure names the request ("POST https://host/") and curl's account of it.
    slot.transfer->what = StrCat({request.method, " ", RedactUrl(request.url)});
    slot.transfer->request = std::move(request);
    slot.transfer->exchange.budget = &budget_;
    slot.transfer->exchange.spare_body = &spare_body_;
    slot.transfer->failed = begin(slot);
  }

  base::Result<HttpResponse, Error> Finish(size_t lane) override {
    assert(lane < lanes_.size() && lanes_[lane].transfer && "Finish without a started transfer");
    Lane& slot = lanes_[lane];
    if (!slot.transfer->failed.ok()) {
      return std::move(std::exchange(slot.transfer, nullptr)->failed).error();
    }
    auto result = runToEnd(*slot.transfer);
    std::unique_ptr<Transfer> transfer = std::move(slot.transfer);
    long status = 0;
    curl_->easy_getinfo(slot.handle.get(), CURLINFO_RESPONSE_CODE, &status);
    detach(slot);
    const std::string& what = transfer->what;
    if (!result.ok()) return sendFailed(what, result.error().message, false);
    if (transfer->exchange.too_large) {
      return sendFailed(
          what,
          StrCat({"the response body is larger than ", std::to_string(kMaxBodyBytes >> 20), " MB"}),
          false);
    }
    if (transfer->exchange.over_budget) return sendFailed(what, overBudget(), false);
    if (transfer->exchange.out_of_memory) {
      return sendFailed(what, "the system has no memory left for the answer", false);
    }
    if (result.value() != CURLE_OK) {
      // curl quotes a proxy's URL as it was given, password included.
      const char* text = transfer->error_text;
      std::string detail =
          RedactUrlsIn(text[0] != '\0' ? text : curl_->easy_strerror(result.value()));
      if (result.value() == CURLE_SSL_CACERT_BADFILE && !options_.ca_bundle.empty()) {
        detail =
            "the CA bundle " + options_.ca_bundle + " holds no usable certificate (" + detail + ")";
      }
      return sendFailed(what, detail, true);
    }
    HttpResponse& response = transfer->exchange.response;
    response.status_code = static_cast<int>(status);
    if (!makeRoom(transfer->exchange, response.body.size() + kBodyPadding)) {
      return sendFailed(what, overBudget(), false);
    }
    // The caller holds one answer at a time: the one handed out before is gone or recycled.
    budget_.held -= handed_out_;
    handed_out_ = std::exchange(transfer->exchange.charged, 0);
    return std::move(response);
  }

  void Recycle(std::string body) override {
    body.clear();
    size_t charged = std::exchange(handed_out_, 0);
    if (body.capacity() > spare_body_.text.capacity()) {
      budget_.held -= spare_body_.charged;
      spare_body_ = {.text = std::move(body), .charged = charged};
    } else {
      budget_.held -= charged;
    }
  }

  void Cancel(size_t lane) override {
    if (lane >= lanes_.size() || !lanes_[lane].transfer) return;
    if (lanes_[lane].transfer->failed.ok()) detach(lanes_[lane]);
    lanes_[lane].transfer.reset();
  }

 private:
  std::string overBudget() const {
    return StrCat({"the answers under way would hold more than ",
                   std::to_string(budget_.limit >> 20),
                   " MB at once, more than this program keeps for them"});
  }

  // Hands the lane's transfer to curl and lets it send the request; success when curl took it
  // on.
  base::Result<void, Error> begin(Lane& lane) {
    Transfer& transfer = *lane.transfer;
    if (auto lines = checkHeaderLines(transfer.request.headers); !lines.ok()) {
      return sendFailed(transfer.what, lines.error().message, false);
    }
    auto library = LoadCurlLibrary();
    if (!library.ok()) return sendFailed(transfer.what, library.error().message, false);
    curl_ = library.value();
    if (!lane.handle) lane.handle.reset(curl_->easy_init());
    if (!multi_) multi_.reset(curl_->multi_init());
    if (!lane.handle || !multi_)
      return sendFailed(transfer.what, "no curl handle could be made", false);
    CURL* handle = lane.handle.get();
    transfer.headers = headerList(*curl_, transfer.request);
    if (base::Result<void, Error> set = setOptions(handle, transfer); !set.ok()) {
      curl_->easy_reset(handle);
      return sendFailed(transfer.what, set.error().message, false);
    }
    if (CURLMcode added = curl_->multi_add_handle(multi_.get(), handle); added != CURLM_OK) {
      curl_->easy_reset(handle);
      return sendFailed(transfer.what, curl_->multi_strerror(added), false);
    }
    // Sends the request on a connection that is open already. A connection still to be opened
    // (name lookup, TCP and TLS handshakes) is only begun here and goes on while curl is driven
    // for any lane, so that lanes started one after another open their connections side by side
    // rather than each waiting for the one before to shake hands. A failure shows again in
    // runToEnd.
    (void)drive([this, handle, &transfer] {
      return transfer.result.has_value() || requestSent(handle, transfer.request) ||
             !connected(handle);
    });
    return {};
  }

  // Whether the transfer's connection is ready to carry its request: curl notes the time before
  // the transfer (CURLINFO_PRETRANSFER_TIME_T) once the connection, a reused one included, has
  // been made and its TLS handshake done, and has it at zero until then. A libcurl that cannot
  // tell counts as connected, so that Start waits for the request to go out as before.
  bool connected(CURL* handle) const {
    curl_off_t pretransfer = 0;
    if (curl_->easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK) {
      return true;
    }
    return pretransfer > 0;
  }

  // Whether the whole request, body included, has gone out.
  bool requestSent(CURL* handle, const HttpRequest& request) const {
    long header_bytes = 0;
    curl_off_t body_bytes = 0;
    curl_->easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &header_bytes);
    curl_->easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &body_bytes);
    return header_bytes > 0 && body_bytes >= static_cast<curl_off_t>(request.body.size());
  }

  // Lets curl work until the transfer ends or `enough` holds; the multi interface's failure.
  template <typename Condition>
  base::Result<void, Error> drive(const Condition& enough) {
    for (;;) {
      int running = 0;
      CURLMcode code = curl_->multi_perform(multi_.get(), &running);
      if (code == CURLM_OK) collectResults();
      if (code == CURLM_OK && running > 0 && !enough()) {
        code = curl_->multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
        if (code == CURLM_OK) continue;
      }
      if (code != CURLM_OK) return curlError(curl_->multi_strerror(code));
      return {};
    }
  }

  // Gives each transfer that curl reports ended its result.
  void collectResults() {
    int left = 0;
    while (CURLMsg* message = curl_->multi_info_read(multi_.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      for (Lane& lane : lanes_) {
        if (lane.transfer && lane.handle.get() == message->easy_handle) {
          lane.transfer->result = message->data.result;
        }
      }
    }
  }

  // Drives the transfer (and those of the other lanes) until it ends: curl's result for it, or
  // the multi interface's failure.
  base::Result<CURLcode, Error> runToEnd(Transfer& transfer) {
    auto ended = [&transfer] { return transfer.result.has_value(); };
    if (base::Result<void, Error> driven = drive(ended); !driven.ok()) {
      return std::move(driven).error();
    }
    if (transfer.result) return *transfer.result;
    return curlError("the transfer ended without a result");
  }

  // Takes the lane's handle back from curl and drops the options that point into the transfer;
  // the connection stays open.
  void detach(Lane& lane) {
    curl_->multi_remove_handle(multi_.get(), lane.handle.get());
    curl_->easy_reset(lane.handle.get());
  }

  std::string systemProxyFor(const std::string& url) const {
    auto parts = ParseUrl(url);
    if (!parts.ok()) return "";
    std::string_view host = parts.value().authority;
    if (host.starts_with('[')) {
      host = host.substr(1, host.find(']') - 1);
    } else {
      host = host.substr(0, host.rfind(':'));
    }
    return SystemProxyFor(*options_.system_proxy, parts.value().scheme, host);
  }

  std::string variableProxyFor(const std::string& url) const {
    auto parts = ParseUrl(url);
    return parts.ok() ? options_.proxy_variables->For(parts.value().scheme) : "";
  }

  static HeaderList headerList(const CurlLibrary& curl, const HttpRequest& request) {
    curl_slist* list = nullptr;
    auto add = [&list, &curl](const std::string& line) {
      curl_slist* longer = curl.slist_append(list, line.c_str());
      if (longer != nullptr) list = longer;
    };
    for (const auto& [name, value] : request.headers) {
      // "Name;" is curl's way of sending a header with an empty value.
      add(value.empty() ? name + ";" : name + ": " + value);
    }
    if (FindHeader(request.headers, "accept-encoding") == nullptr) add("Accept-Encoding: identity");
    add("Expect:");  // no 100-continue round trip before larger bodies
    return HeaderList(list);
  }

  // The version of the libcurl loaded, as it names itself ("7.76.1").
  std::string curlVersion() const {
    const curl_version_info_data* info = curl_->version_info(CURLVERSION_NOW);
    return info != nullptr && info->version != nullptr ? info->version : "of unknown version";
  }

  // Why the transfer cannot go ahead: libcurl refused `option`, which it needs.
  Error refused(std::string_view option, CURLcode code) const {
    return curlError(StrCat({"libcurl ", curlVersion(), " refuses ", option,
                             ", which quillet needs (", curl_->easy_strerror(code), ")"}));
  }

  // Restricts the transfer to HTTP and HTTPS: by name, or before libcurl 7.85 (which takes no
  // names) by the older bit mask.
  base::Result<void, Error> setProtocols(CURL* h) const {
    if (curl_->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK) return {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    CURLcode code = curl_->easy_setopt(h, CURLOPT_PROTOCOLS,
                                       static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#pragma GCC diagnostic pop
    if (code == CURLE_OK) return {};
    return curlError(StrCat({"libcurl ", curlVersion(),
                             " restricts the protocols neither by name (CURLOPT_PROTOCOLS_STR, "
                             "libcurl 7.85.0 or later) nor by mask (CURLOPT_PROTOCOLS: ",
                             curl_->easy_strerror(code), ")"}));
  }

  // Whether a transfer to `url` through `proxy` (unset: one curl picks) may verify a
  // certificate. A plain-HTTP endpoint reached directly or through a plain-HTTP proxy does not,
  // so a libcurl that cannot take the CA bundle does not stop it.
  static bool usesTls(std::string_view url, const std::optional<ProxyAddress>& proxy) {
    return base::AsciiLower(url.substr(0, 7)) != "http://" || !proxy ||
           base::AsciiLower(std::string_view(proxy->url).substr(0, 8)) == "https://";
  }

  // Makes the named bundle curl's only trust anchor, for the endpoint and an HTTPS proxy alike:
  // libcurl's built-in CA file and directory (Debian's keeps /etc/ssl/certs beside a blob) are
  // dropped. The bundle goes as its bytes, which were read once through the platform seam with
  // the checks that refuse a FIFO, a device or an oversized file. A libcurl that takes no bundle
  // from memory (before 7.77) is given the file's path instead, and reads that file again for
  // each new connection.
  base::Result<void, Error> setBundle(CURL* h) const {
    curl_blob blob{.data = const_cast<char*>(options_.ca_bundle_pem.data()),
                   .len = options_.ca_bundle_pem.size(),
                   .flags = CURL_BLOB_NOCOPY};
    const char* path = options_.ca_bundle.c_str();
    const char* none = nullptr;
    CURLcode code = curl_->easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    if (code == CURLE_OK) code = curl_->easy_setopt(h, CURLOPT_CAINFO, none);
    if (code != CURLE_OK) {
      CURLcode by_path = curl_->easy_setopt(h, CURLOPT_CAINFO, path);
      if (by_path != CURLE_OK) {
        return curlError(StrCat({"libcurl ", curlVersion(),
                                 " takes the CA bundle neither from memory (CURLOPT_CAINFO_BLOB, "
                                 "libcurl 7.77.0 or later) nor by path (CURLOPT_CAINFO: ",
                                 curl_->easy_strerror(by_path), ")"}));
      }
    }
    // The proxy's anchor the same way. A libcurl that knows neither proxy option (before 7.52,
    // or built without proxies) speaks no TLS to a proxy and has no proxy anchor to replace.
    code = curl_->easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    if (code == CURLE_OK) code = curl_->easy_setopt(h, CURLOPT_PROXY_CAINFO, none);
    if (code != CURLE_OK) code = curl_->easy_setopt(h, CURLOPT_PROXY_CAINFO, path);
    if (code != CURLE_OK && code != CURLE_UNKNOWN_OPTION && code != CURLE_NOT_BUILT_IN) {
      return refused("CURLOPT_PROXY_CAINFO", code);
    }
    // A directory named by SSL_CERT_DIR (the portable program) stays beside the bundle; else a
    // libcurl without CA directories at all has none to drop.
    if (!options_.ca_directory.empty()) return {};
    code = curl_->easy_setopt(h, CURLOPT_CAPATH, none);
    if (code != CURLE_OK && code != CURLE_NOT_BUILT_IN) return refused("CURLOPT_CAPATH", code);
    code = curl_->easy_setopt(h, CURLOPT_PROXY_CAPATH, none);
    if (code != CURLE_OK && code != CURLE_NOT_BUILT_IN && code != CURLE_UNKNOWN_OPTION) {
      return refused("CURLOPT_PROXY_CAPATH", code);
    }
    return {};
  }

  // Sets the transfer's options. Every option that carries a rule of the transport (only HTTP
  // and HTTPS, peers verified against the named bundle alone, time limits, the proxy or none,
  // the body kept out of standard output) must be taken, in its older form where libcurl has
  // one; otherwise the transfer does not go ahead and the failure names libcurl's version.
  // Redirects are never followed (CURLOPT_FOLLOWLOCATION is left off): a 3xx is the answer.
  base::Result<void, Error> setOptions(CURL* h, Transfer& transfer) {
    const HttpRequest& request = transfer.request;
    base::Result<void, Error> outcome;
    // Keeps the first refusal of an option that must be taken.
    auto need = [this, &outcome](CURLcode code, std::string_view option) {
      if (code != CURLE_OK && outcome.ok()) outcome = refused(option, code);
    };
#define QUILLET_NEED(option, value) need(curl_->easy_setopt(h, option, value), #option)
    QUILLET_NEED(CURLOPT_URL, request.url.c_str());
    if (base::Result<void, Error> set = setProtocols(h); !set.ok()) return set;
    if (request.method == "GET") {
      QUILLET_NEED(CURLOPT_HTTPGET, 1L);
    } else {
      QUILLET_NEED(CURLOPT_POSTFIELDS, request.body.data());
      QUILLET_NEED(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      if (request.method != "POST") QUILLET_NEED(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    QUILLET_NEED(CURLOPT_HTTPHEADER, transfer.headers.get());
    QUILLET_NEED(CURLOPT_SSL_VERIFYPEER, 1L);
    QUILLET_NEED(CURLOPT_SSL_VERIFYHOST, 2L);
    // The proxy, when known here; unset, curl reads the proxy variables itself.
    std::optional<ProxyAddress> proxy;
    if (!options_.use_proxy) {
      proxy = ProxyAddress{};
    } else if (options_.system_proxy || options_.proxy_variables) {
      // The user information goes to curl apart from the URL, so that no message of curl's can
      // quote any of it.
      proxy = SplitProxyUserInfo(options_.system_proxy ? systemProxyFor(request.url)
                                                       : variableProxyFor(request.url));
    }
    if (!options_.ca_directory.empty()) {
      // SSL_CERT_DIR, as the portable program found it: OpenSSL looks certificates up there.
      QUILLET_NEED(CURLOPT_CAPATH, options_.ca_directory.c_str());
      QUILLET_NEED(CURLOPT_PROXY_CAPATH, options_.ca_directory.c_str());
      if (options_.ca_bundle.empty()) {
        QUILLET_NEED(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        QUILLET_NEED(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
      }
    }
    if (!options_.ca_bundle.empty()) {
      base::Result<void, Error> set = setBundle(h);
      if (!set.ok() && usesTls(request.url, proxy)) return set;
    } else if (!options_.ca_missing.empty() && request.url.starts_with("https:")) {
      return curlError(options_.ca_missing);
    } else if (base::VerifiesWithSystemCertificateStore()) {
      QUILLET_NEED(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
      QUILLET_NEED(CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
#ifndef __linux__
    // Linux opens libcurl at run time, and its OpenSSL with it; elsewhere both are linked.
    QUILLET_NEED(CURLOPT_SSL_CTX_FUNCTION, RefuseDistrustedCertificates);
#endif
    QUILLET_NEED(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    if (options_.total_timeout.count() > 0) {
      QUILLET_NEED(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
    }
    if (proxy) {
      // curl copies the texts; "" sends the request directly.
      QUILLET_NEED(CURLOPT_PROXY, proxy->url.c_str());
      if (proxy->has_user) {
        QUILLET_NEED(CURLOPT_PROXYUSERNAME, proxy->user.c_str());
        QUILLET_NEED(CURLOPT_PROXYPASSWORD, proxy->password.c_str());
      }
    }
    QUILLET_NEED(CURLOPT_LOW_SPEED_LIMIT, options_.stall_bytes_per_second);
    QUILLET_NEED(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
    QUILLET_NEED(CURLOPT_NOSIGNAL, 1L);
    // Hints only: without them the connection is kept alive and read all the same.
    curl_->easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_->easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    QUILLET_NEED(CURLOPT_WRITEFUNCTION, onBody);
    QUILLET_NEED(CURLOPT_WRITEDATA, &transfer.exchange);
    QUILLET_NEED(CURLOPT_HEADERFUNCTION, onHeader);
    QUILLET_NEED(CURLOPT_HEADERDATA, &transfer.exchange);
    QUILLET_NEED(CURLOPT_ERRORBUFFER, transfer.error_text);
#undef QUILLET_NEED
    return outcome;
  }

  CurlOptions options_;
  // What the bodies hold: those arriving on every lane, the one handed out last (until it is
  // recycled or the next is handed out) and the spare one. Declared before what it counts.
  BodyBudget budget_;
  size_t handed_out_ = 0;  // the budget's charge for the body handed out last
  SpareBody spare_body_;   // a recycled body whose memory the next answer is received into
  const CurlLibrary* curl_ = nullptr;
  MultiHandle multi_;
  std::vector<Lane> lanes_;
};

}  // namespace

std::unique_ptr<Transport> NewCurlTransport(CurlOptions options) {
  return std::make_unique<CurlTransport>(std::move(options));
}

CurlOptions SessionCurlOptions(const ClientSettings& settings, const base::EnvReader& env) {
  CurlOptions options{.ca_bundle = settings.ca_bundle,
                      .ca_bundle_pem = settings.ca_bundle_pem,
                      .ca_directory = settings.ca_directory,
                      .ca_missing = settings.ca_missing};
  if (!ProxyVariableSet(env)) options.system_proxy = base::ReadSystemProxySettings();
  // Without system settings, the variables as read (none set: no proxy), so that each
  // transfer's proxy is known, not left to curl, which reads the same variables.
  if (!options.system_proxy) options.proxy_variables = ReadProxyVariables(env);
#ifdef QUILLET_TEST_HOOKS
  std::string guard = base::GetEnvOrEmpty("QUILLET_TEST_STALL_GUARD", env);
  const char* end = guard.data() + guard.size();
  long bytes = 0;
  long seconds = 0;
  auto [comma, bytes_error] = std::from_chars(guard.data(), end, bytes);
  if (bytes_error == std::errc() && comma != end && *comma == ',') {
    auto [last, seconds_error] = std::from_chars(comma + 1, end, seconds);
    if (seconds_error == std::errc() && last == end && bytes > 0 && seconds > 0) {
      options.stall_bytes_per_second = bytes;
      options.stall_timeout = std::chrono::seconds(seconds);
    }
  }
#endif
  return options;
}

std::shared_ptr<Transport> ProcessCurlTransport(const CurlOptions& options) {
  static std::mutex mutex;
  static std::shared_ptr<Transport> transport;
  static std::string ca_bundle;
  static std::string ca_bundle_pem;
  static std::string ca_directory;
  static std::string ca_missing;
  std::lock_guard lock(mutex);
  if (!transport || ca_bundle != options.ca_bundle || ca_bundle_pem != options.ca_bundle_pem ||
      ca_directory != options.ca_directory || ca_missing != options.ca_missing) {
    ca_directory = options.ca_directory;
    ca_missing = options.ca_missing;
    transport = NewCurlTransport(options);
    ca_bundle = options.ca_bundle;
    ca_bundle_pem = options.ca_bundle_pem;
  }
  return transport;
}

}  // namespace quillet::aws
