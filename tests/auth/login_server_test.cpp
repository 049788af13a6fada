#include "auth/login_server.h"

#include <gtest/gtest.h>

#include "auth/login.h"
#include "auth_testing.h"
#include "base/settings.h"
#include "flow/url.h"

namespace tolva::auth::testing {
namespace {

const std::string kState = "s3cr3t-state_value=";

class LoopbackServer : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    auto started = InitAuthServer(kState);
    ASSERT_TRUE(started) << started.error().message();
    start_ = std::move(*started);
  }
  void TearDown() override {
    if (start_.Server) start_.Server->Shutdown();
    AuthTest::TearDown();
  }

  // A request to the receiver, as the browser would send it after the redirect.
  flow::HttpResponse callback(const std::string& path_and_query) {
    auto resp = flow::NewPlainClient()->Do(
        base::Context(), flow::HttpRequest{.URL = "http://127.0.0.1:" + std::to_string(start_.Server->Port()) + path_and_query});
    EXPECT_TRUE(resp) << (resp ? "" : resp.error().message());
    return resp ? *resp : flow::HttpResponse{};
  }
  std::string q(const std::string& key, const std::string& value) { return key + "=" + flow::QueryEscape(value); }

  AuthServerStart start_;
};

TEST_F(LoopbackServer, RedirectUrlNamesTheListeningPort) {
  EXPECT_EQ(start_.Config.RedirectURL, "http://127.0.0.1:" + std::to_string(start_.Server->Port()) + "/oauth2callback");
  EXPECT_EQ(start_.Config.ClientID, base::GetSettings().OAuthClientId);
  EXPECT_TRUE(start_.Config.RedirectURL.starts_with("http://127.0.0.1:"));
}

TEST_F(LoopbackServer, TheFirstGoodCallbackHandsOverItsCodeOnce) {
  auto r = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "code-1"));
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.Body, "You have successfully authenticated the app. You may close this tab now.\n");
  // A later callback gets the same answer and changes nothing.
  auto again = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "code-2"));
  EXPECT_EQ(again.StatusCode, 200);
  EXPECT_EQ(again.Body, r.Body);
  EXPECT_EQ(start_.Codes->Receive(), "code-1");
  EXPECT_EQ(start_.Codes->Receive(), std::nullopt);
}

TEST_F(LoopbackServer, AnyPathIsAccepted) {
  auto r = callback("/favicon.ico?" + q("state", kState) + "&" + q("code", "code-f"));
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(start_.Codes->Receive(), "code-f");
}

// Anyone on this machine can reach the port: a callback with the wrong state is refused and
// changes nothing, and the browser's real callback still completes the sign-in.
TEST_F(LoopbackServer, WrongStateIsRefusedAndTheWaitGoesOn) {
  const std::string forged[] = {
      q("state", "other") + "&" + q("code", "c"),
      q("code", "c"),
      q("state", kState + "x") + "&" + q("code", "c"),
      q("state", "other") + "&error=access_denied",
  };
  for (const auto& query : forged) {
    auto r = callback("/oauth2callback?" + query);
    EXPECT_EQ(r.StatusCode, 400) << query;
    EXPECT_EQ(r.Body, "Invalid state parameter\n") << query;
  }
  auto good = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "the-real-one"));
  EXPECT_EQ(good.StatusCode, 200);
  EXPECT_EQ(start_.Codes->Receive(), "the-real-one");
}

TEST_F(LoopbackServer, FailedCallbacksEndTheAttemptWithoutACode) {
  struct Case {
    std::string query;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {q("state", kState) + "&error=access_denied&" + q("error_description", "access denied"), 200, "access denied\n"},
      {q("state", kState) + "&error=server_error", 200, "The authentication failed. Please try again.\n"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    auto r = callback("/oauth2callback?" + c.query);
    EXPECT_EQ(r.StatusCode, c.status) << c.query;
    EXPECT_EQ(r.Body, c.body) << c.query;
    auto client = AuthWithWeb(base::Context(), start_.Config, *start_.Codes, "verifier", deps());
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().message(), "authentication failed or was cancelled");
    // The attempt is over: a good callback afterwards is answered but hands nothing over.
    callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "late"));
    EXPECT_EQ(start_.Codes->Receive(), std::nullopt);
  }
  EXPECT_TRUE(http_->requests().empty());
}

TEST_F(LoopbackServer, StateAndCodeMayComeAsAForm) {
  auto resp = flow::NewPlainClient()->Do(
      base::Context(),
      flow::HttpRequest{.Method = "POST",
                        .URL = "http://127.0.0.1:" + std::to_string(start_.Server->Port()) + "/oauth2callback",
                        .Headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                        .Body = q("state", kState) + "&" + q("code", "form-code")});
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(start_.Codes->Receive(), "form-code");
}

TEST_F(LoopbackServer, ShutdownClosesTheChannelAndStopsListening) {
  int port = start_.Server->Port();
  start_.Server->Shutdown();
  start_.Server->Shutdown();
  EXPECT_EQ(start_.Codes->Receive(), std::nullopt);
  auto resp = flow::NewPlainClient()->Do(base::Context(), flow::HttpRequest{.URL = "http://127.0.0.1:" + std::to_string(port) + "/"});
  EXPECT_FALSE(resp);
}

TEST_F(LoopbackServer, WaitingEndsWithTheContext) {
  auto ctx = base::Context::WithCancel(base::Context());
  ctx.cancel();
  auto client = AuthWithWeb(ctx, start_.Config, *start_.Codes, "verifier", deps());
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "authentication failed or was cancelled");
}

}  // namespace
}  // namespace tolva::auth::testing
