// The small HTTP vocabulary the sim's handlers speak. Only server.cpp knows the HTTP library,
// so the handlers compile quickly and can be tested without a socket.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolva::sim {

struct HttpRequest {
  std::string method;
  std::string path;                                 // decoded, without the query
  std::vector<std::string> matches;                 // capture groups of the route's pattern
  std::multimap<std::string, std::string> query;    // decoded query parameters
  std::multimap<std::string, std::string> form;     // decoded form body (application/x-www-form-urlencoded)
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;

  // First value of a query parameter, or "" when absent.
  std::string Query(const std::string& key) const;
  // First value of a form parameter, or "" when absent.
  std::string Form(const std::string& key) const;
  bool HasQuery(const std::string& key) const { return query.count(key) > 0; }
  // Header lookup ignoring letter case; "" when absent.
  std::string Header(const std::string& name) const;
};

// Produces the body of a streamed response piece by piece; returns false to end the stream.
// `write` returns false once the peer has gone away.
using StreamWriter = std::function<bool(const std::function<bool(const std::string&)>& write)>;

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::multimap<std::string, std::string> headers;
  std::optional<StreamWriter> stream;  // chunked body instead of `body`

  static HttpResponse Json(int status, std::string body);
  static HttpResponse Text(int status, std::string body);
  static HttpResponse Html(int status, std::string body);
  static HttpResponse Redirect(const std::string& location, int status = 302);
};

using Handler = std::function<HttpResponse(const HttpRequest&)>;

// Where modules register their routes. Patterns are regular expressions over the whole path.
class Router {
 public:
  virtual ~Router() = default;
  virtual void Get(const std::string& pattern, Handler handler) = 0;
  virtual void Post(const std::string& pattern, Handler handler) = 0;
  virtual void Delete(const std::string& pattern, Handler handler) = 0;
};

// Percent-encodes a query or form value.
std::string UrlEncode(const std::string& value);
// Builds "a=1&b=2" from pairs, values encoded.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& pairs);
// Escapes text for HTML content and attribute values.
std::string HtmlEscape(const std::string& text);

}  // namespace tolva::sim
