// Fakes for the side effects of authentication: the secret store, the HTTP transport, the
// clock, and a test base that gives each test its own home directory and log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "auth/client.h"
#include "auth/secret_store.h"
#include "auth/storage.h"
#include "base/log.h"
#include "dottolva/dottolva.h"
#include "flow/http_client.h"
#include "fs/fs_testing.h"

namespace tolva::auth::testing {

using tolva::testing::LogCapture;
using tolva::testing::LoggedRecord;
using tolva::testing::ScopedEnv;
using tolva::testing::TempDir;

// An in-memory secret store; `available = false` makes every call fail like a missing daemon.
class FakeSecretStore final : public SecretStore {
 public:
  base::Result<std::string> Get(std::string_view service, std::string_view user) override {
    std::lock_guard lock(mu_);
    if (!available) return base::Fail("the secret store is not available: no D-Bus session bus");
    auto it = items.find(key(service, user));
    if (it == items.end()) return base::Fail("secret not found in keyring");
    return it->second;
  }
  base::Status Set(std::string_view service, std::string_view user, std::string_view secret) override {
    std::lock_guard lock(mu_);
    if (!available) return base::Fail("the secret store is not available: no D-Bus session bus");
    items[key(service, user)] = std::string(secret);
    return {};
  }
  base::Status Delete(std::string_view service, std::string_view user) override {
    std::lock_guard lock(mu_);
    if (!available) return base::Fail("the secret store is not available: no D-Bus session bus");
    if (items.erase(key(service, user)) == 0) return base::Fail("secret not found in keyring");
    return {};
  }
  static std::string key(std::string_view service, std::string_view user) {
    return std::string(service) + "/" + std::string(user);
  }

  bool available = true;
  std::map<std::string, std::string> items;

 private:
  std::mutex mu_;
};

// A scripted HTTP transport: answers are taken in order; every request is recorded. A request
// with no answer left fails the test.
class FakeHttp final : public flow::HttpClient {
 public:
  using Answer = base::Result<flow::HttpResponse>;

  void Add(Answer answer) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(answer));
  }
  void AddJson(int status, std::string body) { Add(flow::HttpResponse{.StatusCode = status, .Body = std::move(body)}); }

  // Answers every request instead of the script when set.
  std::function<Answer(const flow::HttpRequest&)> handler;

  base::Result<flow::HttpResponse> Do(const base::Context&, flow::HttpRequest request) override {
    std::unique_lock lock(mu_);
    requests_.push_back(request);
    if (handler) {
      lock.unlock();
      return handler(request);
    }
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected request to " << request.URL;
      return base::Fail("no answer scripted");
    }
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }

  std::vector<flow::HttpRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  size_t left() const {
    std::lock_guard lock(mu_);
    return answers_.size();
  }

 private:
  mutable std::mutex mu_;
  std::deque<Answer> answers_;
  std::vector<flow::HttpRequest> requests_;
};

// The value of a header of `req`, "" when absent.
inline std::string HeaderOf(const flow::HttpRequest& req, const std::string& name) {
  for (const auto& [k, v] : req.Headers)
    if (k == name) return v;
  return "";
}

// A clock that stands still until moved.
struct FakeClock {
  flow::Time now = flow::Time(std::chrono::seconds(1'800'000'000));
  Clock fn() {
    return [this] { return now; };
  }
};

// Whether this run has a private secret store to itself: the ctest entries that run under
// with-keyring set TOLVA_TEST_PRIVATE_KEYRING, so a developer's own keyring is never touched.
inline bool HasPrivateKeyring() {
  const char* mark = std::getenv("TOLVA_TEST_PRIVATE_KEYRING");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return mark != nullptr && std::string_view(mark) == "1" && bus != nullptr && *bus != '\0';
}
inline constexpr const char* kNeedsKeyring = "needs a session bus with a secret store (run the ctest entries auth_keyring / auth_e2e_keyring)";

// HOME in a fresh directory with ~/.tolva prepared, DEBUG records captured, and deps made of
// fakes around the real fallback file.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_env_.emplace("HOME", tmp_.path());
    dottolva::SetFallbackDirForTesting(tmp_ / "fallback");
    dottolva::ResetForTesting();
    dottolva::PrepareTolvaDir();
    logs_.emplace();
    base::log::SetLevel(base::log::Level::Debug);
  }
  void TearDown() override {
    EXPECT_EQ(http_->left(), 0u) << "a scripted answer was never asked for";
    base::log::SetLevel(base::log::Level::Info);
    logs_.reset();
    dottolva::ResetForTesting();
    dottolva::SetFallbackDirForTesting("");
    home_env_.reset();
  }

  Deps deps() { return Deps{.storage = storage(), .http = http_, .now = clock_.fn()}; }
  TokenStorage storage() { return TokenStorage(secrets_, getCredentialPath); }
  std::string credPath() const { return tmp_ / ".tolva/cache/oauth_creds.json"; }
  std::vector<LoggedRecord> logged(const std::string& msg) const { return logs_->find(msg); }
  // The messages of every record, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& r : logs_->records()) out.push_back(r.msg);
    return out;
  }

  TempDir tmp_;
  std::optional<ScopedEnv> home_env_;
  std::optional<LogCapture> logs_;
  std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
  std::shared_ptr<FakeHttp> http_ = std::make_shared<FakeHttp>();
  FakeClock clock_;
};

}  // namespace tolva::auth::testing
