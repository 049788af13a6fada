// The plain HTTP client over libcurl. One transfer runs in its own multi handle so that the
// wait can also watch the context's file descriptor: ending the context wakes the poll at
// once instead of at curl's next progress tick.
#include <fmt/format.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "flow/curl_api.h"
#include "flow/http_client.h"

namespace tolva::flow {

const char* RedirectProtocols(std::string_view url) {
  bool secure = url.size() >= 6 && (url.substr(0, 6) == "https:" || url.substr(0, 6) == "HTTPS:");
  return secure ? "https" : "http,https";
}

namespace {

// Older headers spell the bit-mask options without deprecation; newer ones mark them deprecated
// but keep their numbers.
constexpr CURLoption kProtocolsMask = static_cast<CURLoption>(CURLOPTTYPE_LONG + 181);
constexpr CURLoption kRedirProtocolsMask = static_cast<CURLoption>(CURLOPTTYPE_LONG + 182);
constexpr long kHttpBit = 1L << 0, kHttpsBit = 1L << 1;  // CURLPROTO_HTTP, CURLPROTO_HTTPS

}  // namespace

base::Status SetSafetyLimits(const CurlApi& c, CURL* easy, const std::string& url, bool follow, long max_redirects,
                             size_t max_body, long stall_ms) {
  auto check = [](CURLcode rc, const char* option) -> base::Status {
    if (rc == CURLE_OK) return {};
    return base::Fail(fmt::format("the HTTP library refused the limit {} (error {})", option, static_cast<int>(rc)));
  };
  // CURLOPT_PROTOCOLS_STR needs libcurl 7.85; before it the option is unknown and, unchecked,
  // file: and a redirect from https to http would be allowed.
  if (c.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
    if (auto st = check(c.easy_setopt(easy, kProtocolsMask, kHttpBit | kHttpsBit), "CURLOPT_PROTOCOLS"); !st) return st;
  }
  const char* redirect = RedirectProtocols(url);
  if (c.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirect) != CURLE_OK) {
    long mask = std::string_view(redirect) == "https" ? kHttpsBit : kHttpBit | kHttpsBit;
    if (auto st = check(c.easy_setopt(easy, kRedirProtocolsMask, mask), "CURLOPT_REDIR_PROTOCOLS"); !st) return st;
  }
  if (auto st = check(c.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L), "CURLOPT_FOLLOWLOCATION"); !st) {
    return st;
  }
  if (auto st = check(c.easy_setopt(easy, CURLOPT_MAXREDIRS, max_redirects), "CURLOPT_MAXREDIRS"); !st) return st;
  // Less than one byte a second over the whole stall limit counts as no progress at all; the
  // connect timeout covers what comes before (a server that accepts and never speaks TLS),
  // which the speed limit does not watch.
  long stall_seconds = std::max<long>(1, (stall_ms + 999) / 1000);
  if (auto st = check(c.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L), "CURLOPT_LOW_SPEED_LIMIT"); !st) return st;
  if (auto st = check(c.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_seconds), "CURLOPT_LOW_SPEED_TIME"); !st) {
    return st;
  }
  if (auto st = check(c.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max<long>(stall_ms, 1)), "CURLOPT_CONNECTTIMEOUT_MS");
      !st) {
    return st;
  }
  if (max_body < static_cast<size_t>(INT64_MAX)) {
    // Also checked while the body arrives; this refuses an announced length before reading.
    auto rc = c.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
    if (auto st = check(rc, "CURLOPT_MAXFILESIZE_LARGE"); !st) return st;
  }
  return {};
}

namespace {

// How long one poll may sleep; the context's descriptor wakes it earlier.
constexpr int kPollMillis = 1000;

// Go-style verb for messages: "Get", "Post".
std::string Verb(const std::string& method) {
  std::string v;
  for (size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    v += i == 0 ? c : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return v;
}

std::string SizeText(size_t bytes) {
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  return fmt::format("{} bytes", bytes);
}

// Owns the handles of one transfer and what it received.
class Transfer {
 public:
  Transfer(const CurlApi& api, const base::Context& ctx)
      : c_(api), ctx_(ctx), easy_(api.easy_init()), multi_(api.multi_init()) {}
  ~Transfer() {
    if (added_) c_.multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) c_.easy_cleanup(easy_);
    if (multi_ != nullptr) c_.multi_cleanup(multi_);
    if (headers_ != nullptr) c_.slist_free_all(headers_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  base::Result<HttpResponse> Run(const HttpRequest& req);

 private:
  static size_t OnBody(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (size * n > t->max_body_ - t->resp_.Body.size()) {
      t->too_big_ = true;
      return 0;  // curl ends the transfer with a write error
    }
    t->resp_.Body.append(data, size * n);
    return size * n;
  }
  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    static_cast<Transfer*>(self)->header(std::string_view(data, size * n));
    return size * n;
  }
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->ctx_.done() ? 1 : 0;
  }

  void header(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new block of headers (after a redirect or "100 Continue") replaces the last one.
      resp_.Headers.clear();
      headers_done_ = false;
      size_t space = line.find(' ');
      informational_ = space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
      return;
    }
    if (line.empty()) {
      if (!informational_) headers_done_ = true;
      return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    resp_.Headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }

  const CurlApi& c_;
  const base::Context& ctx_;
  CURL* easy_;
  CURLM* multi_;
  curl_slist* headers_ = nullptr;
  bool added_ = false;
  bool headers_done_ = false;
  bool informational_ = false;
  bool too_big_ = false;
  size_t max_body_ = kMaxAnswerBytes;
  HttpResponse resp_;
  char errbuf_[CURL_ERROR_SIZE] = {};
};

base::Result<HttpResponse> Transfer::Run(const HttpRequest& req) {
  std::string what = fmt::format("{} \"{}\"", Verb(req.Method), req.URL);
  if (easy_ == nullptr || multi_ == nullptr) return std::unexpected(base::Error(what + ": cannot start a transfer"));
  if (auto err = ctx_.err()) return std::unexpected(base::Error::Wrap(what, *err));

  max_body_ = req.MaxBodyBytes;
  long stall_seconds = std::max<long>(1, static_cast<long>((req.StallLimit.count() + 999) / 1000));
  c_.easy_setopt(easy_, CURLOPT_URL, req.URL.c_str());
  if (auto st = SetSafetyLimits(c_, easy_, req.URL, req.FollowRedirects, kMaxRedirects, req.MaxBodyBytes,
                                static_cast<long>(req.StallLimit.count()));
      !st) {
    return std::unexpected(base::Error::Wrap(what, st.error()));
  }
  c_.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  c_.easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
  c_.easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
  c_.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  c_.easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  c_.easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  c_.easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  c_.easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  c_.easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  c_.easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);

  if (req.Method == "POST") {
    c_.easy_setopt(easy_, CURLOPT_POSTFIELDS, req.Body.data());
    c_.easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body.size()));
  } else if (req.Method != "GET") {
    c_.easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
    if (!req.Body.empty()) {
      c_.easy_setopt(easy_, CURLOPT_POSTFIELDS, req.Body.data());
      c_.easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body.size()));
    }
  }
  // Without this curl waits up to a second for "100 Continue" before sending a large body.
  headers_ = c_.slist_append(headers_, "Expect:");
  for (const auto& [name, value] : req.Headers) {
    headers_ = c_.slist_append(headers_, fmt::format("{}: {}", name, value).c_str());
  }
  c_.easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);

  c_.multi_add_handle(multi_, easy_);
  added_ = true;
  curl_waitfd wake{};
  wake.fd = ctx_.fd();
  wake.events = POLLIN;
  int running = 1;
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  for (;;) {
    if (c_.multi_perform(multi_, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = c_.multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
      }
      break;
    }
    if (ctx_.done()) {
      cancelled = true;
      break;
    }
    c_.multi_poll(multi_, &wake, 1, kPollMillis, nullptr);
  }
  if (result == CURLE_ABORTED_BY_CALLBACK && ctx_.done()) cancelled = true;

  long status = 0;
  if (cancelled || result != CURLE_OK) {
    base::Error cause = cancelled ? *ctx_.err() : base::Error(errbuf_[0] != '\0' ? errbuf_ : c_.easy_strerror(result));
    if (!cancelled && (too_big_ || result == CURLE_FILESIZE_EXCEEDED)) {
      cause = base::Error(fmt::format("the answer is larger than the {} accepted", SizeText(req.MaxBodyBytes)));
    } else if (!cancelled && result == CURLE_OPERATION_TIMEDOUT) {
      cause = base::Error(fmt::format("the transfer stalled: nothing arrived for {} s", stall_seconds));
    } else if (!cancelled && result == CURLE_TOO_MANY_REDIRECTS) {
      cause = base::Error(fmt::format("stopped after {} redirects", kMaxRedirects));
    } else if (!cancelled && result == CURLE_UNSUPPORTED_PROTOCOL && req.FollowRedirects) {
      cause = base::Error(fmt::format("{} (a redirect from https to http is refused)", cause.message()));
    }
    // Once the final headers are in, the failure belongs to reading the body, as the caller
    // reports it; a redirect that was refused or one too many never got that far.
    bool redirect_failed = result == CURLE_TOO_MANY_REDIRECTS || result == CURLE_UNSUPPORTED_PROTOCOL;
    if (!headers_done_ || redirect_failed) return std::unexpected(base::Error::Wrap(what, cause));
    resp_.ReadError = cause;
  }
  c_.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  resp_.StatusCode = static_cast<int>(status);
  return std::move(resp_);
}

class PlainClient final : public HttpClient {
 public:
  base::Result<HttpResponse> Do(const base::Context& ctx, HttpRequest request) override {
    std::string why;
    const CurlApi* api = LoadCurl(&why);
    if (api == nullptr) return std::unexpected(base::Error("cannot load the HTTP library: " + why));
    Transfer transfer(*api, ctx);
    return transfer.Run(request);
  }
};

}  // namespace

std::shared_ptr<HttpClient> NewPlainClient() {
  return std::make_shared<PlainClient>();
}

}  // namespace tolva::flow
