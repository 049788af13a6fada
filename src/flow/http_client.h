// The HTTP client every service call goes through. The plain client speaks HTTP(S) with
// libcurl; the authorized client wraps one and adds the bearer token (and may fail before
// anything is sent, for example when the token cannot be refreshed).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace tolva::flow {

// The largest answer body a service call accepts: far more than any list of sessions or
// activities, far less than what would exhaust memory.
inline constexpr size_t kMaxAnswerBytes = size_t{64} << 20;
// A transfer that receives nothing for this long is given up.
inline constexpr std::chrono::seconds kStallLimit{10};
// Redirects followed at most, where following them was asked for.
inline constexpr long kMaxRedirects = 5;

struct HttpRequest {
  std::string Method = "GET";
  std::string URL;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // A redirect is an answer of its own unless asked. Followed redirects never go from https to
  // http, and there are at most kMaxRedirects of them.
  bool FollowRedirects = false;
  size_t MaxBodyBytes = kMaxAnswerBytes;  // a longer body fails the exchange
  std::chrono::milliseconds StallLimit = kStallLimit;
};

struct HttpResponse {
  int StatusCode = 0;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // Set when the status and headers arrived but reading the body failed (connection lost,
  // context ended): Body then holds what was read.
  std::optional<base::Error> ReadError;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends `request` and reads the whole answer. Ending `ctx` aborts the exchange at once, also
  // while the body is being read. A transport failure before the status arrived is the error;
  // any status, 4xx and 5xx included, is a response.
  virtual base::Result<HttpResponse> Do(const base::Context& ctx, HttpRequest request) = 0;
};

// The schemes a followed redirect may lead to from `url`: only https from an https address.
const char* RedirectProtocols(std::string_view url);

// A client without authentication over libcurl (http and https only). Safe for concurrent use.
std::shared_ptr<HttpClient> NewPlainClient();

}  // namespace tolva::flow
