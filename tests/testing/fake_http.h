// An HttpClient that answers scripted requests without a network: "METHOD url-path" (the URL
// without its query) maps to a status and body. An unscripted request fails the test, and so
// does a scripted answer never asked for. Scripts can be used once or for every request.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "flow/http_client.h"

namespace tolva::testing {

class FakeHttpClient final : public flow::HttpClient {
 public:
  ~FakeHttpClient() override {
    for (const auto& s : scripts_) {
      if (s.hits == 0) ADD_FAILURE() << "the fake service was told how to answer " << s.method << " " << s.path << " but never asked";
    }
  }

  // `path` is matched against the end of the URL's path, e.g. "/tasks/t1:delete".
  void On(std::string method, std::string path, int status, std::string body, bool repeat = true) {
    std::lock_guard lock(mu_);
    scripts_.push_back(Script{std::move(method), std::move(path), status, std::move(body), repeat, 0});
  }

  base::Result<flow::HttpResponse> Do(const base::Context&, flow::HttpRequest request) override {
    std::lock_guard lock(mu_);
    std::string path = request.URL.substr(0, request.URL.find('?'));
    requests_.push_back(request.Method + " " + path);
    for (auto& s : scripts_) {
      if (s.method == request.Method && path.ends_with(s.path) && (s.repeat || s.hits == 0)) {
        ++s.hits;
        return flow::HttpResponse{s.status, {{"Content-Type", "application/json"}}, s.body, std::nullopt};
      }
    }
    ADD_FAILURE() << "unscripted request: " << request.Method << " " << request.URL;
    return std::unexpected(base::Error("unscripted request"));
  }

  // "METHOD path" of every request so far.
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  struct Script {
    std::string method, path;
    int status;
    std::string body;
    bool repeat;
    int hits;
  };
  mutable std::mutex mu_;
  std::vector<Script> scripts_;
  std::vector<std::string> requests_;
};

}  // namespace tolva::testing
