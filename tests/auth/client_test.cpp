/*
 * Drives NewClient and the HTTP client it returns against an in-memory secret store, a scripted
 * transport and a clock moved by hand. A test puts a token in the store, queues the transport's
 * answers, and lets NewClient use the token, refresh it or give up. Refreshes and service calls
 * draw on the same answer queue, so a refresh answer must be queued before the answer to the call
 * that triggers it. Several tests move the clock after start-up to force a refresh on use. An
 * answer left in the queue fails the test at tear-down.
 */
#include "auth/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "auth_testing.h"
#include "base/settings.h"
#include "flow/request_errors.h"
#include "flow/url.h"

namespace tolva::auth::testing {
namespace {

using namespace std::chrono;

class Client : public AuthTest {
 protected:
  // Writes straight into the fake's map under its "service/user" key. Going around TokenStorage
  // leaves no log records, which the tests that compare whole message lists depend on.
  void store(const Token& t) { secrets_->items["tolva-cli/default"] = EncodeToken(t); }
  // Needs an entry that decodes: at() throws when nothing is stored, and the result is
  // dereferenced unchecked.
  Token stored() { return *DecodeToken(secrets_->items.at("tolva-cli/default")); }

  // Sends one request through `client` to a fake service and returns the Authorization header it got.
  std::string send(flow::HttpClient& client) {
    // Goes to the end of the queue, so a refresh answer added earlier by the test is taken first.
    http_->AddJson(200, "{}");
    auto resp = client.Do(base::Context(), flow::HttpRequest{.URL = "http://svc/v1/x"});
    EXPECT_TRUE(resp) << (resp ? "" : resp.error().message());
    // When the client refreshes first, two requests are recorded; the last one is the service
    // call.
    return HeaderOf(http_->requests().back(), "Authorization");
  }
  // A client started from the stored `t`, which is usable at start.
  std::shared_ptr<flow::HttpClient> startWith(const Token& t) {
    // EXPECT is used in this helper because gtest's ASSERT macros need a function that returns
    // void. On failure a bare FakeHttp is returned, so callers can dereference the result.
    store(t);
    auto client = NewClient(base::Context(), deps());
    EXPECT_TRUE(client) << client.error().message();
    return client ? *client : std::make_shared<FakeHttp>();
  }
  // Picks out the refreshes by URL, since the transport records them together with the service
  // calls.
  std::vector<flow::HttpRequest> tokenRequests() {
    std::vector<flow::HttpRequest> out;
    for (auto& r : http_->requests())
      if (r.URL == base::GetSettings().OAuthTokenUrl) out.push_back(r);
    return out;
  }
};

TEST_F(Client, UsableTokensAreUsedAsTheyAre) {
  // Covers a token with no expiry at all and one with 60 seconds left; neither may cause a
  // refresh.
  for (auto expiry : {std::optional<flow::Time>(), std::optional<flow::Time>(clock_.now + 60s)}) {
    store(Token{.AccessToken = "acc-A", .TokenType = "bearer", .Expiry = expiry});
    auto client = NewClient(base::Context(), deps());
    ASSERT_TRUE(client) << client.error().message();
    // The stored type is the lower-case "bearer", yet the header must carry the capitalised form.
    EXPECT_EQ(send(**client), "Bearer acc-A");
  }
  EXPECT_TRUE(tokenRequests().empty());
  EXPECT_EQ(logged("Token is still valid").size(), 2u);
  // The first pass had no expiry, and the log shows that as the zero time.
  EXPECT_EQ(logged("Token is still valid").at(0).attrs["expiry"], "0001-01-01T00:00:00Z");
}

TEST_F(Client, ATokenAboutToExpireIsRefreshedAndStoredKeepingItsRefreshToken) {
  // Five seconds are left, so the token has not expired yet but is already inside the refresh
  // margin. The answer below brings no refresh token, so the old one must be carried over.
  store(Token{.AccessToken = "acc-old", .RefreshToken = "ref-keep", .Expiry = clock_.now + 5s});
  http_->AddJson(200, R"({"access_token":"acc-new","token_type":"Bearer","expires_in":3600})");
  auto client = NewClient(base::Context(), deps());
  ASSERT_TRUE(client) << client.error().message();

  auto reqs = tokenRequests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Method, "POST");
  EXPECT_EQ(HeaderOf(reqs[0], "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(HeaderOf(reqs[0], "Authorization"), "");  // the client authenticates in the form
  const auto& s = base::GetSettings();
  // The body is compared as one string, which fixes the order of the fields and the escaping of
  // the client's values.
  EXPECT_EQ(reqs[0].Body, "client_id=" + flow::QueryEscape(s.OAuthClientId) + "&client_secret=" +
                              flow::QueryEscape(s.OAuthClientSecret) + "&grant_type=refresh_token&refresh_token=ref-keep");

  Token saved = stored();
  EXPECT_EQ(saved.AccessToken, "acc-new");
  EXPECT_EQ(saved.RefreshToken, "ref-keep");
  EXPECT_EQ(saved.ExpiresIn, 3600);
  // Expiry is worked out from the injected clock: 1,800,000,000 + 3600 gives 1,800,003,600
  // seconds.
  EXPECT_EQ(saved.Expiry, clock_.now + 3600s);
  EXPECT_EQ(send(**client), "Bearer acc-new");
  // The exact list also shows that the send above, made with a valid token, logged nothing.
  EXPECT_EQ(messages(), (std::vector<std::string>{"Token is expired, attempting to refresh it",
                                                  "Using refresh token to get new access token",
                                                  "Token refreshed successfully", "Successfully saved token to system keyring",
                                                  "Successfully refreshed and saved token to storage"}));
}

TEST_F(Client, AnEmptyAccessTokenWithARefreshTokenIsRefreshed) {
  // No expiry is set, which alone would count as still valid; the empty access token is what
  // forces the refresh.
  store(Token{.RefreshToken = "ref-1"});
  http_->AddJson(200, R"({"access_token":"acc-2","refresh_token":"ref-2","expires_in":60})");
  auto client = NewClient(base::Context(), deps());
  ASSERT_TRUE(client) << client.error().message();
  // This answer brought its own refresh token, which replaces the stored one.
  EXPECT_EQ(stored().RefreshToken, "ref-2");
  EXPECT_EQ(send(**client), "Bearer acc-2");
}

TEST_F(Client, StartUpFailures) {
  struct Case {
    const char* name;
    Token token;
    // Left empty when no request may go out; the transport then fails the test on an unexpected
    // one.
    std::optional<flow::HttpResponse> answer;
    std::string error;
    std::string log;
    // Empty when the failure comes before the token endpoint is asked, so there is no error type
    // to check.
    std::string error_type;
  };
  // The last two cases share an error type: an endpoint that answers 200 without an access token
  // counts as a rejection, just like a 400.
  const Case cases[] = {
      {"no refresh token", Token{.AccessToken = "a", .Expiry = clock_.now - 1s}, std::nullopt,
       "token is invalid and no refresh token found", "No refresh token found, cannot refresh", ""},
      {"refresh rejected",
       Token{.AccessToken = "a", .RefreshToken = "r", .Expiry = clock_.now - 1s},
       flow::HttpResponse{.StatusCode = 400, .Body = R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})"},
       "failed to refresh token: oauth2: cannot fetch token: status 400: invalid_grant: Token has been expired or revoked.",
       "Failed to refresh token", "token_endpoint_rejected"},
      {"answer without access token",
       Token{.AccessToken = "a", .RefreshToken = "r", .Expiry = clock_.now - 1s},
       flow::HttpResponse{.StatusCode = 200, .Body = R"({"token_type":"Bearer"})"},
       "failed to refresh token: oauth2: server response missing access_token", "Failed to refresh token",
       "token_endpoint_rejected"},
  };
  for (const auto& c : cases) {
    store(c.token);
    if (c.answer) http_->Add(*c.answer);
    // A fresh capture for each case. Two cases log the same message, so without it the second
    // would find two records instead of one.
    logs_.emplace();
    auto client = NewClient(base::Context(), deps());
    ASSERT_FALSE(client) << c.name;
    EXPECT_EQ(client.error().message(), c.error) << c.name;
    auto rec = logged(c.log);
    ASSERT_EQ(rec.size(), 1u) << c.name;
    EXPECT_EQ(rec[0].level, base::log::Level::Error);
    if (!c.error_type.empty()) {
      EXPECT_EQ(rec[0].attrs["error_type"], c.error_type) << c.name;
      EXPECT_FALSE(rec[0].attrs["err"].get<std::string>().empty());
    }
    EXPECT_EQ(stored(), c.token) << c.name;  // nothing was stored over it
  }
}

TEST_F(Client, UnreachableTokenEndpoint) {
  store(Token{.AccessToken = "a", .RefreshToken = "r", .Expiry = clock_.now - 1s});
  // The transport itself fails here, with no HTTP answer, and that is what separates "unreachable"
  // from "rejected" in the log.
  http_->Add(base::Fail("Post \"http://idp/token\": connection refused"));
  auto client = NewClient(base::Context(), deps());
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(),
            "failed to refresh token: oauth2: cannot fetch token: Post \"http://idp/token\": connection refused");
  EXPECT_EQ(logged("Failed to refresh token").at(0).attrs["error_type"], "token_endpoint_unreachable");
}

TEST_F(Client, NoStoredTokenMeansNoClient) {
  // The secret store is empty and the fallback file was never written, so the load fails in both
  // places.
  auto client = NewClient(base::Context(), deps());
  ASSERT_FALSE(client);
  EXPECT_EQ(logged("Failed to read token from file").size(), 1u);
}

TEST_F(Client, ARefreshThatCannotBeStoredStillGivesAWorkingClient) {
  store(Token{.AccessToken = "a", .RefreshToken = "r", .Expiry = clock_.now - 1s});
  http_->AddJson(200, R"({"access_token":"acc-run","expires_in":60})");
  // Neither place can take the new token.
  Deps d = deps();
  auto broken = std::make_shared<FakeSecretStore>();
  // Copies the stored token, so reading still works and only saving fails.
  broken->items = secrets_->items;
  struct SetFails final : SecretStore {
    std::shared_ptr<FakeSecretStore> inner;
    base::Result<std::string> Get(std::string_view s, std::string_view u) override { return inner->Get(s, u); }
    base::Status Set(std::string_view, std::string_view, std::string_view) override { return base::Fail("locked"); }
    base::Status Delete(std::string_view s, std::string_view u) override { return inner->Delete(s, u); }
  };
  auto store_fails = std::make_shared<SetFails>();
  store_fails->inner = broken;
  // The second argument supplies the path of the fallback file. Making it fail closes the way out
  // that a failed Set would otherwise have.
  d.storage = TokenStorage(store_fails, [] { return base::Result<std::string>(base::Fail("credential cache path not found")); });

  auto client = NewClient(base::Context(), d);
  ASSERT_TRUE(client) << client.error().message();
  auto warn = logged("Warning: failed to cache refreshed token");
  ASSERT_EQ(warn.size(), 1u);
  EXPECT_EQ(warn[0].level, base::log::Level::Warn);
  // The new token lives on in the client's memory although it was saved nowhere.
  EXPECT_EQ(send(**client), "Bearer acc-run");
}

TEST_F(Client, RefreshOnUseFailsBeforeSendingWithAnOAuthError) {
  auto client = startWith(Token{.AccessToken = "acc", .RefreshToken = "ref", .Expiry = clock_.now + 60s});
  // The client reads the time through a function bound to clock_, so it sees this move. 60 - 55
  // leaves 5 seconds.
  clock_.now += 55s;  // inside the margin now
  http_->AddJson(400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
  auto resp = client->Do(base::Context(), flow::HttpRequest{.URL = "http://svc/v1/x"});
  ASSERT_FALSE(resp);
  EXPECT_EQ(http_->requests().size(), 1u);  // only the refresh went out
  const std::string& text = resp.error().message();
  EXPECT_NE(text.find("oauth2:"), std::string::npos) << text;
  EXPECT_NE(text.find("invalid_grant"), std::string::npos) << text;
  // The error kind is what callers act on, so it must survive the trip through the refreshing
  // client.
  EXPECT_TRUE(flow::wrapRequestError(resp.error()).is(flow::kTokenExpiredKind));
}

TEST_F(Client, RefreshOnUseIsNotStoredAndGoesOnWithTheNewToken) {
  auto client = startWith(Token{.AccessToken = "acc", .RefreshToken = "ref", .Expiry = clock_.now + 60s});
  // The token ran out 60 seconds ago.
  clock_.now += 2min;
  http_->AddJson(200, R"({"access_token":"acc-2","expires_in":3600})");
  EXPECT_EQ(send(*client), "Bearer acc-2");
  // The second call reuses the token held in memory, so one scripted refresh answer is enough for
  // both.
  EXPECT_EQ(send(*client), "Bearer acc-2");
  EXPECT_EQ(tokenRequests().size(), 1u);
  // The store keeps the old token: a refresh on use, unlike one at start-up, is not written back.
  EXPECT_EQ(stored().AccessToken, "acc");
}

TEST_F(Client, ExpiredWithoutRefreshTokenOnUse) {
  auto client = startWith(Token{.AccessToken = "acc", .Expiry = clock_.now + 60s});
  clock_.now += 1h;
  auto resp = client->Do(base::Context(), flow::HttpRequest{.URL = "http://svc/v1/x"});
  ASSERT_FALSE(resp);
  // Without a refresh token there is nothing to ask the endpoint, so no request of either kind
  // goes out.
  EXPECT_TRUE(http_->requests().empty());
  EXPECT_EQ(resp.error().message(), "oauth2: token expired and refresh token is not set");
  // The "oauth2:" prefix alone does not make an error the token-expired kind; compare the
  // invalid_grant case above.
  EXPECT_FALSE(flow::wrapRequestError(resp.error()).is(flow::kTokenExpiredKind));
}

TEST_F(Client, ConcurrentRequestsShareOneRefresh) {
  auto client = startWith(Token{.AccessToken = "acc", .RefreshToken = "ref", .Expiry = clock_.now + 60s});
  clock_.now += 1h;
  std::atomic<int> refreshes{0};
  // A handler is used because the order of the threads' requests is not fixed. FakeHttp calls it
  // without holding its lock, so calls can overlap and the counter has to be atomic.
  http_->handler = [&](const flow::HttpRequest& r) -> FakeHttp::Answer {
    if (r.URL == base::GetSettings().OAuthTokenUrl) {
      ++refreshes;
      std::this_thread::sleep_for(20ms);  // give the others a chance to pile up
      return flow::HttpResponse{.StatusCode = 200, .Body = R"({"access_token":"acc-new","expires_in":3600})"};
    }
    // Echoes the header in the body, so each thread can tell which token its own request carried.
    return flow::HttpResponse{.StatusCode = 200, .Body = HeaderOf(r, "Authorization")};
  };
  std::vector<std::thread> threads;
  // Sized before the threads start: each one writes its own element and nothing is reallocated
  // under them.
  std::vector<std::string> seen(8);
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      auto resp = client->Do(base::Context(), flow::HttpRequest{.URL = "http://svc/v1/x"});
      seen[i] = resp ? resp->Body : resp.error().message();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(refreshes.load(), 1);
  for (const auto& s : seen) EXPECT_EQ(s, "Bearer acc-new");
}

TEST_F(Client, ReplacesAnAuthorizationHeaderTheCallerSet) {
  auto client = startWith(Token{.AccessToken = "acc"});
  http_->AddJson(200, "{}");
  // The caller's header name is in lower case, so the replacement has to ignore case; otherwise
  // two headers would go out.
  ASSERT_TRUE(client->Do(base::Context(), flow::HttpRequest{.URL = "http://svc", .Headers = {{"authorization", "x"}}}));
  auto headers = http_->requests().back().Headers;
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"Authorization", "Bearer acc"}));
}

}  // namespace
}  // namespace tolva::auth::testing
