// A small HTTP server on an ephemeral port for the request tests: it records what arrives and
// answers with whatever a test scripted, including faults (error statuses, odd bodies, a body
// that never ends, an answer that never comes).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "flow/http_client.h"

namespace tolva::flow::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent, e.g. "/v1/rindle/tasks?page_size=7"
  std::string path;    // decoded path
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;
  std::string body;
};

struct Reply {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  enum class Kind { Whole, Stall, EndlessBody } kind = Kind::Whole;
};

class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::string BaseURL() const;
  std::string ApiURL() const { return BaseURL() + "/v1/rindle"; }

  // Answers "METHOD path" (decoded path, no query) with `reply`. A request nothing was scripted
  // for fails the test (it gets 404 "unexpected request" and is recorded), and so does a
  // scripted answer that was never asked for.
  void On(const std::string& method, const std::string& path, Reply reply);
  // Answers every request that no On() covers, for tests that look only at what was sent.
  void OnAnyOther(Reply reply);
  std::vector<ReceivedRequest> Received() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port nothing listens on (bound and released again).
int UnusedPort();

// Stands in for the authorized client: adds a bearer token, or fails before sending with `fail`.
class TokenClient final : public HttpClient {
 public:
  TokenClient(std::shared_ptr<HttpClient> inner, std::string token, std::string fail = {})
      : inner_(std::move(inner)), token_(std::move(token)), fail_(std::move(fail)) {}
  base::Result<HttpResponse> Do(const base::Context& ctx, HttpRequest request) override;

 private:
  std::shared_ptr<HttpClient> inner_;
  std::string token_;
  std::string fail_;
};

}  // namespace tolva::flow::testing
