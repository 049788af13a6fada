// The HTTP client every service call goes through. The plain client speaks HTTP(S) with
// libcurl; the authorized client wraps one and adds the bearer token (and may fail before
// anything is sent, for example when the token cannot be refreshed).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace tolva::flow {

struct HttpRequest {
  std::string Method = "GET";
  std::string URL;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  bool FollowRedirects = false;  // a redirect is an answer of its own unless asked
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

// A client without authentication over libcurl (http and https only). Safe for concurrent use.
std::shared_ptr<HttpClient> NewPlainClient();

}  // namespace tolva::flow
