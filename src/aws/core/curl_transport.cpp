#include "aws/core/curl_transport.h"

#include <cassert>
#include <charconv>
#include <mutex>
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

// What the callbacks fill while one transfer runs.
struct Exchange {
  HttpResponse response;
  bool too_large = false;
  std::string* spare_body = nullptr;  // empty memory to receive the body into, when large enough
};

// What surrounds a header's name and value on its line.
constexpr std::string_view kLineBlanks = " \t\r\n";

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t bytes = size * count;
  std::string& body = exchange->response.body;
  if (body.size() + bytes > kMaxBodyBytes) {
    exchange->too_large = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  body.append(data, bytes);
  return bytes;
}

// Keeps the headers of the final response only (a proxy's CONNECT answer or a 100 Continue
// comes first); reserves the body's room, padding included, once its length is known.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t bytes = size * count;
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
      std::string* spare = exchange->spare_body;
      if (body.empty() && spare != nullptr && spare->capacity() >= length + kBodyPadding) {
        body.swap(*spare);
      }
      body.reserve(length + length / 8 + kBodyPadding);
    }
  }
  exchange->response.headers.emplace_back(std::move(name), std::string(value));
  return bytes;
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
  explicit CurlTransport(CurlOptions options) : options_(std::move(options)) {}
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
    std::string& body = response.body;
    if (body.capacity() < body.size() + kBodyPadding) body.reserve(body.size() + kBodyPadding);
    return std::move(response);
  }

  void Recycle(std::string body) override {
    body.clear();
    if (body.capacity() > spare_body_.capacity()) spare_body_ = std::move(body);
  }

  void Cancel(size_t lane) override {
    if (lane >= lanes_.size() || !lanes_[lane].transfer) return;
    if (lanes_[lane].transfer->failed.ok()) detach(lanes_[lane]);
    lanes_[lane].transfer.reset();
  }

 private:
  // Hands the lane's transfer to curl and lets it send the request; success when curl took it
  // on.
  base::Result<void, Error> begin(Lane& lane) {
    Transfer& transfer = *lane.transfer;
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
      return sendFailed(transfer.what,
                        "the CA bundle cannot be given to curl: " + set.error().message, false);
    }
    if (CURLMcode added = curl_->multi_add_handle(multi_.get(), handle); added != CURLM_OK) {
      curl_->easy_reset(handle);
      return sendFailed(transfer.what, curl_->multi_strerror(added), false);
    }
    // Connects if need be and sends the request; a failure shows again in runToEnd.
    (void)drive([this, handle, &transfer] {
      return transfer.result.has_value() || requestSent(handle, transfer.request);
    });
    return {};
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

  // Sets the transfer's options. Fails with curl's reason when the named CA bundle cannot be
  // set: the transfer must not go ahead trusting anything else.
  base::Result<void, Error> setOptions(CURL* h, Transfer& transfer) {
    const HttpRequest& request = transfer.request;
    curl_->easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.method == "GET") {
      curl_->easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      curl_->easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      curl_->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
      if (request.method != "POST")
        curl_->easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_->easy_setopt(h, CURLOPT_HTTPHEADER, transfer.headers.get());
    curl_->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_directory.empty()) {
      // SSL_CERT_DIR, as the portable program found it: OpenSSL looks certificates up there.
      CURLcode set = curl_->easy_setopt(h, CURLOPT_CAPATH, options_.ca_directory.c_str());
      if (set == CURLE_OK)
        set = curl_->easy_setopt(h, CURLOPT_PROXY_CAPATH, options_.ca_directory.c_str());
      if (set != CURLE_OK) return curlError(curl_->easy_strerror(set));
      if (options_.ca_bundle.empty()) {
        for (CURLoption option : {CURLOPT_CAINFO, CURLOPT_PROXY_CAINFO}) {
          set = curl_->easy_setopt(h, option, static_cast<const char*>(nullptr));
          if (set != CURLE_OK) return curlError(curl_->easy_strerror(set));
        }
      }
    }
    if (!options_.ca_bundle.empty()) {
      // The bundle's bytes, not its path: curl would open the path afresh for each connection,
      // and the file has been read once through the platform seam.
      curl_blob blob{.data = options_.ca_bundle_pem.data(),
                     .len = options_.ca_bundle_pem.size(),
                     .flags = CURL_BLOB_NOCOPY};
      CURLcode set = curl_->easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
      if (set == CURLE_OK) set = curl_->easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &blob);
      if (set != CURLE_OK) return curlError(curl_->easy_strerror(set));
      // The bundle is the only trust anchor: libcurl's built-in CA file and directory (Debian's
      // keeps /etc/ssl/certs beside a blob) are dropped for the endpoint and the proxy alike. A
      // libcurl without CA directories at all has none to drop.
      for (CURLoption option :
           {CURLOPT_CAINFO, CURLOPT_PROXY_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAPATH}) {
        if (!options_.ca_directory.empty() &&
            (option == CURLOPT_CAPATH || option == CURLOPT_PROXY_CAPATH)) {
          continue;
        }
        set = curl_->easy_setopt(h, option, static_cast<const char*>(nullptr));
        if (set != CURLE_OK && set != CURLE_NOT_BUILT_IN) {
          return curlError(curl_->easy_strerror(set));
        }
      }
    } else if (!options_.ca_missing.empty() && request.url.starts_with("https:")) {
      return curlError(options_.ca_missing);
    } else if (base::VerifiesWithSystemCertificateStore()) {
      curl_->easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
      curl_->easy_setopt(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
#ifndef __linux__
    // Linux opens libcurl at run time, and its OpenSSL with it; elsewhere both are linked.
    curl_->easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, RefuseDistrustedCertificates);
#endif
    curl_->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(options_.connect_timeout.count()));
    if (options_.total_timeout.count() > 0) {
      curl_->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
    }
    if (!options_.use_proxy) {
      curl_->easy_setopt(h, CURLOPT_PROXY, "");
    } else if (options_.system_proxy || options_.proxy_variables) {
      // curl copies the texts; "" sends the request directly. The user information goes to
      // curl apart from the URL, so that no message of curl's can quote any of it.
      ProxyAddress proxy = SplitProxyUserInfo(
          options_.system_proxy ? systemProxyFor(request.url) : variableProxyFor(request.url));
      curl_->easy_setopt(h, CURLOPT_PROXY, proxy.url.c_str());
      if (proxy.has_user) {
        curl_->easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        curl_->easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
      }
    }
    curl_->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options_.stall_bytes_per_second);
    curl_->easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(options_.stall_timeout.count()));
    curl_->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_->easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_->easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_->easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_->easy_setopt(h, CURLOPT_WRITEDATA, &transfer.exchange);
    curl_->easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_->easy_setopt(h, CURLOPT_HEADERDATA, &transfer.exchange);
    curl_->easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.error_text);
    return {};
  }

  CurlOptions options_;
  const CurlLibrary* curl_ = nullptr;
  MultiHandle multi_;
  std::vector<Lane> lanes_;
  std::string spare_body_;  // a recycled body whose memory the next answer is received into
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
  if (ProxyVariableSet(env)) {
    options.proxy_variables = ReadProxyVariables(env);
  } else {
    options.system_proxy = base::ReadSystemProxySettings();
  }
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
    transport = NewCurlTransport(options);
    ca_bundle = options.ca_bundle;
    ca_bundle_pem = options.ca_bundle_pem;
    ca_directory = options.ca_directory;
    ca_missing = options.ca_missing;
  }
  return transport;
}

}  // namespace quillet::aws
