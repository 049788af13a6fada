/*
 * Checks the login code inside the test process, with queued HTTP answers in place of the token
 * endpoint and an in-memory secret store. Some tests hand a code straight to AuthWithWeb or
 * AuthWithManualCodePKCE and then look at the exchange request, the stored token and the log. The
 * dialogue tests drive BrowserLogin and ManualLogin through LoginIO callbacks that collect the
 * printed text and play the user. An answer has to be queued with AddJson before the call that
 * consumes it. The browser dialogue also makes one real loopback request to the callback receiver.
 */
#include "auth/login.h"

#include <gtest/gtest.h>

#include "fs/text.h"

#include <sstream>

#include "auth/login_dialogue.h"
#include "auth/pkce.h"
#include "flow/url.h"
#include "auth_testing.h"
#include "base/settings.h"
#include "url_testing.h"

namespace tolva::auth::testing {
namespace {

using namespace std::chrono;

// Its 3600 seconds come back in the stored token as an Expiry of clock_.now + 3600s.
constexpr const char* kTokenAnswer =
    R"({"access_token":"acc-login","token_type":"Bearer","refresh_token":"ref-login","expires_in":3600})";
// Both fields show up in the error text, joined as "invalid_grant: Malformed auth code."
constexpr const char* kRejected = R"({"error":"invalid_grant","error_description":"Malformed auth code."})";

class Login : public AuthTest {
 protected:
  OAuthConfig config(std::string redirect) {
    OAuthConfig c = NewOAuthConfig();
    c.RedirectURL = std::move(redirect);
    return c;
  }
  // Looks up the fake store's entry for "tolva-cli" and "default"; nullopt means that the login
  // stored nothing there.
  std::optional<Token> stored() {
    auto it = secrets_->items.find("tolva-cli/default");
    if (it == secrets_->items.end()) return std::nullopt;
    return *DecodeToken(it->second);
  }
};

TEST_F(Login, BrowserCodeIsExchangedWithItsVerifierAndStored) {
  CodeChannel codes(1);
  // The code is sent and the channel closed before AuthWithWeb is called, so the wait ends at once
  // without a server or a second thread.
  codes.Send(CallbackAnswer{"code-web", {}});
  codes.Close();
  http_->AddJson(200, kTokenAnswer);
  auto client = AuthWithWeb(base::Context(), config("http://127.0.0.1:5555/oauth2callback"), codes, "verifier-w", deps());
  ASSERT_TRUE(client) << client.error().message();
  auto body = http_->requests().at(0).Body;
  EXPECT_EQ(QueryValue(body, "grant_type"), "authorization_code");
  EXPECT_EQ(QueryValue(body, "code"), "code-web");
  // OAuth requires the exchange to repeat the redirect address used for the authorization, so it
  // must arrive here unchanged.
  EXPECT_EQ(QueryValue(body, "redirect_uri"), "http://127.0.0.1:5555/oauth2callback");
  EXPECT_EQ(QueryValue(body, "client_id"), base::GetSettings().OAuthClientId);
  EXPECT_EQ(QueryValue(body, "client_secret"), base::GetSettings().OAuthClientSecret);
  EXPECT_EQ(QueryValue(body, "code_verifier"), "verifier-w");
  EXPECT_EQ(stored(), (Token{.AccessToken = "acc-login", .TokenType = "Bearer", .RefreshToken = "ref-login",
                             .Expiry = clock_.now + 3600s, .ExpiresIn = 3600}));

  // Answers the service request below, which shows that the returned client already signs with the
  // new token.
  http_->AddJson(200, "{}");
  ASSERT_TRUE((*client)->Do(base::Context(), flow::HttpRequest{.URL = "http://svc/x"}));
  EXPECT_EQ(HeaderOf(http_->requests().back(), "Authorization"), "Bearer acc-login");
  EXPECT_EQ(logged("got auth code").size(), 1u);
}

TEST_F(Login, ManualCodeIsExchangedWithItsVerifier) {
  http_->AddJson(200, kTokenAnswer);
  auto client = AuthWithManualCodePKCE(base::Context(), config("http://web/authcode.html"), "code-m", "verifier-m", deps());
  ASSERT_TRUE(client) << client.error().message();
  auto body = http_->requests().at(0).Body;
  EXPECT_EQ(QueryValue(body, "code_verifier"), "verifier-m");
  EXPECT_EQ(QueryValue(body, "redirect_uri"), "http://web/authcode.html");
  EXPECT_TRUE(stored().has_value());
  EXPECT_EQ(logged("got auth code with PKCE").size(), 1u);
}

TEST_F(Login, RejectedCodeStoresNothing) {
  http_->AddJson(400, kRejected);
  auto client = AuthWithManualCodePKCE(base::Context(), config("http://web/authcode.html"), "bad", "v", deps());
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(),
            "failed to exchange code for token: oauth2: cannot fetch token: status 400: invalid_grant: Malformed auth code.");
  // Both places are checked, the secret store and the file, since a token could end up in either.
  EXPECT_FALSE(stored().has_value());
  EXPECT_FALSE(std::filesystem::exists(credPath()));
}

TEST_F(Login, ATokenThatCannotBeStoredStillLogsIn) {
  // With the secret store unavailable and the fallback path reset, the token has nowhere to go.
  // The login must still succeed and leave only a warning in the log.
  secrets_->available = false;
  dottolva::ResetForTesting();  // and no fallback file either
  http_->AddJson(200, kTokenAnswer);
  auto client = AuthWithManualCodePKCE(base::Context(), config("http://web/authcode.html"), "c", "v", deps());
  ASSERT_TRUE(client) << client.error().message();
  auto warn = logged("Warning: failed to cache initial token");
  ASSERT_EQ(warn.size(), 1u);
  EXPECT_EQ(warn[0].attrs["err"], "credential cache path not found");
}

TEST_F(Login, BrowserDialogueWhenTheBrowserCannotBeOpened) {
  std::string printed, opened;
  LoginIO io{
      .print = [&](std::string_view s) { printed += s; },
      .read_code = [] { return base::Result<std::string>(base::Fail("not asked")); },
      .open_browser =
          [&](std::string_view url) -> base::Status {
        // Plays the browser: it takes the redirect address and state from the URL and calls the
        // receiver before returning. The receiver must therefore be listening by the time
        // open_browser is called.
        opened = std::string(url);
        std::string back = QueryValue(opened, "redirect_uri") + "?state=" + flow::QueryEscape(QueryValue(opened, "state")) +
                           "&code=code-d";
        auto resp = flow::NewPlainClient()->Do(base::Context(), flow::HttpRequest{.URL = back});
        EXPECT_TRUE(resp && resp->StatusCode == 200);
        // Fails although the callback has already arrived, so the test shows that an opener error
        // only adds a message and does not end the login.
        return base::Fail("no browser here");
      },
  };
  http_->AddJson(200, kTokenAnswer);
  ASSERT_TRUE(BrowserLogin(io, deps()));
  EXPECT_EQ(QueryValue(opened, "access_type"), "offline");
  EXPECT_EQ(QueryValue(opened, "prompt"), "consent");
  EXPECT_EQ(QueryValue(opened, "state").size(), 44u);
  // PKCE in the browser flow too: the code exchange proves it comes from this process.
  EXPECT_EQ(QueryValue(opened, "code_challenge_method"), "S256");
  // The verifier is not in the URL, so the test hashes the one sent in the exchange and compares
  // the result with the challenge the browser was given.
  EXPECT_EQ(GeneratePKCEChallenge(QueryValue(http_->requests().at(0).Body, "code_verifier")),
            QueryValue(opened, "code_challenge"));
  EXPECT_EQ(printed, "Your browser should open for authentication. If not, please visit:\n" + opened +
                         "\nFailed to open browser: no browser here. Please navigate to the URL manually.\n"
                         "Waiting for authentication...\n\nYou are now logged in.\n");
  EXPECT_EQ(QueryValue(http_->requests().at(0).Body, "code"), "code-d");
}

TEST_F(Login, ManualDialogue) {
  std::string printed;
  // read_code holds this by reference and starts a new stream on each call, so changing the string
  // later feeds the second login.
  std::string pasted = "code-p\n";
  LoginIO io{
      .print = [&](std::string_view s) { printed += s; },
      .read_code =
          [&] {
            std::istringstream in(pasted);
            return fs::ReadOneWord(in);
          },
      .open_browser = [](std::string_view) -> base::Status { return base::Fail("not asked"); },
  };
  http_->AddJson(200, kTokenAnswer);
  ASSERT_TRUE(ManualLogin(io, deps()));
  // The first line, "Please visit the following URL to authenticate:" with its newline, is 48
  // characters long, so the URL starts at 48 and runs to the next newline.
  std::string url = printed.substr(48, printed.find('\n', 48) - 48);
  EXPECT_EQ(printed, "Please visit the following URL to authenticate:\n" + url +
                         "\n\nAfter authorizing, you'll be redirected to a page showing your authorization code.\n"
                         "Copy the code from that page and paste it below.\n\n"
                         "Paste the authorization code here: You are now logged in.\n");
  EXPECT_EQ(QueryValue(url, "redirect_uri"), base::GetSettings().AuthcodeUrl);
  EXPECT_EQ(QueryValue(url, "code_challenge_method"), "S256");
  EXPECT_EQ(QueryValue(url, "state").size(), 44u);
  auto body = http_->requests().at(0).Body;
  EXPECT_EQ(GeneratePKCEChallenge(QueryValue(body, "code_verifier")), QueryValue(url, "code_challenge"));

  // No answer is queued for this second login, because it has to fail while reading the code,
  // before any exchange.
  pasted = "a b\n";
  auto st = ManualLogin(io, deps());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to read authorization code: expected one word, got 2");
}

}  // namespace
}  // namespace tolva::auth::testing
