// The real binary against tolva-sim: login (browser and manual), logout, and the token refresh
// at start-up. HOME is a fresh directory; without a session bus the token lives in the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "auth/secret_store.h"
#include "auth/token.h"
#include "base/settings.h"
#include "auth_testing.h"
#include "fs/fs_testing.h"
#include "sim/sim_process.h"
#include "testing/process.h"
#include "url_testing.h"

namespace tolva::auth::testing {
namespace {

using tolva::testing::ModeOf;
using tolva::testing::ProcessResult;
using tolva::testing::ReadAll;
using tolva::testing::RunProcess;
using tolva::testing::TempDir;
using tolva::testing::WriteAll;

// Every successful login must end with this line. The browser, by-hand, manual and keyring tests
// match it, so new wording in the binary fails all of them together.
constexpr const char* kLoggedIn = "You are now logged in.\n";

// Each test gets its own simulator, temporary home and empty transcript. tolva() and drive() take
// their environment from options() and pass each result to remember(), so expectNoTokenShown() can
// search the output of all runs a test has made so far.
class LoginE2E : public ::testing::Test {
 protected:
  // options() puts tmp_/bin first on PATH, so the copied script is found before a real xdg-open
  // and no test opens the user's browser.
  void SetUp() override {
    std::filesystem::create_directories(tmp_ / "home");
    std::filesystem::create_directories(tmp_ / "bin");
    std::filesystem::create_directories(tmp_ / "browser");
    std::filesystem::copy_file(TOLVA_AUTH_TEST_DIR "/fake-xdg-open", tmp_ / "bin/xdg-open");
  }

  // Read by options() on each run. LoginKeyringE2E returns true so that the session bus variables
  // stay in the child's environment.
  virtual bool withKeyring() const { return false; }

  tolva::testing::ProcessOptions options(std::string input = "") {
    tolva::testing::ProcessOptions o;
    o.env = sim_.ClientEnv();
    o.env.emplace_back("HOME", tmp_ / "home");
    o.env.emplace_back("TOLVA_UPDATE_URL", "");
    // The test's own PATH stays behind the fake directory, so the child and its scripts still find
    // ordinary tools.
    o.env.emplace_back("PATH", (tmp_ / "bin") + ":" + std::getenv("PATH"));
    o.env.emplace_back("FAKE_BROWSER_DIR", tmp_ / "browser");
    // Taken from the member at each run, so a test must set browser_mode_ before it calls tolva().
    // A later change affects only later runs.
    o.env.emplace_back("FAKE_BROWSER_MODE", browser_mode_);
    o.env.emplace_back("FAKE_CLIENT_ID", base::GetSettings().OAuthClientId);
    o.env.emplace_back("FAKE_CLIENT_SECRET", base::GetSettings().OAuthClientSecret);
    o.env.emplace_back("FAKE_TOKEN_URL", sim_.BaseUrl() + "/o/oauth2/token");
    // Never the user's own keyring.
    if (!withKeyring()) o.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    o.input = std::move(input);
    // Bounds a login that would otherwise go on waiting for a callback; remember() then fails the
    // test because the result says timed_out.
    o.timeout = std::chrono::seconds(60);
    return o;
  }
  // Each call is a new process, so two runs in a test share only what is kept outside it: the
  // files under HOME, the simulator and, in the keyring test, the secret store.
  ProcessResult tolva(std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), TOLVA_BIN);
    auto r = RunProcess(args, options(std::move(input)));
    remember(r);
    return r;
  }
  // Runs the login under the drive-login script, which gets the binary, the mode and the browser
  // directory. No input is passed here, so a pasted code has to come from the script.
  ProcessResult drive(const std::string& mode) {
    auto r = RunProcess({TOLVA_AUTH_TEST_DIR "/drive-login", TOLVA_BIN, mode, tmp_ / "browser"}, options());
    remember(r);
    return r;
  }
  void remember(const ProcessResult& r) {
    EXPECT_FALSE(r.timed_out);
    // The whole log is read again after each run, so older records appear in the transcript
    // several times. That does no harm, because the transcript is only searched for values that
    // must be absent.
    transcript_ += r.out + r.err + ReadAll(logPath());
  }

  std::string credPath() { return tmp_ / "home/.tolva/cache/oauth_creds.json"; }
  std::string logPath() { return tmp_ / "home/.tolva/cache/cli.log"; }
  std::string browser(const std::string& name) { return ReadAll(tmp_ / ("browser/" + name)); }
  // A missing file and a file that does not decode both give nullopt, so ASSERT_TRUE(token) in a
  // test covers both.
  std::optional<Token> fileToken() {
    if (!std::filesystem::exists(credPath())) return std::nullopt;
    auto t = DecodeToken(ReadAll(credPath()));
    return t ? std::optional<Token>(*t) : std::nullopt;
  }
  // Whether the service accepts `token`.
  int serviceStatus(const std::string& token) {
    // Asks the simulator directly, without the binary, so a 200 proves that the stored value
    // itself works and not just that it decodes.
    return sim_.Get("/v1/rindle/sources", {{"Authorization", "Bearer " + token}}).status;
  }
  // The cli.log records with message `msg`.
  std::vector<nlohmann::json> logRecords(const std::string& msg) {
    std::vector<nlohmann::json> out;
    std::istringstream in(ReadAll(logPath()));
    for (std::string line; std::getline(in, line);) {
      // With exceptions turned off, a line that is not JSON becomes a discarded value instead of
      // throwing, and the is_object() check below skips it. That check must come first, since
      // value() throws on anything but an object.
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_object() && j.value("msg", "") == msg) out.push_back(j);
    }
    return out;
  }
  // No run's terminal output or log shows a token value.
  void expectNoTokenShown(const std::vector<std::string>& secrets) {
    for (const auto& s : secrets) {
      // An empty string is found at position 0 of any text, so without this check an empty token
      // would be reported as a leak.
      ASSERT_FALSE(s.empty());
      EXPECT_EQ(transcript_.find(s), std::string::npos) << "a token appeared on the terminal or in cli.log";
    }
  }

  tolva::sim::testing::SimProcess sim_;
  TempDir tmp_;
  std::string browser_mode_;
  std::string transcript_;
};

// Follows one home directory through its whole life: refused without a token, login, a signed
// request, two logouts, refused again.
TEST_F(LoginE2E, BrowserLoginStoresAWorkingTokenAndLogoutRemovesIt) {
  auto before = tolva({"remote", "list", "--repo"});
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.err.find("did you forget to login?"), std::string::npos) << before.err;

  auto r = tolva({"login"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string url = browser("url");
  // The recorded URL has one character more at its end than the printed one; it is dropped so that
  // the two can be compared.
  url.pop_back();
  EXPECT_EQ(r.out, "Your browser should open for authentication. If not, please visit:\n" + url +
                       "\nWaiting for authentication...\n\n" + kLoggedIn);
  EXPECT_TRUE(url.starts_with(sim_.BaseUrl() + "/o/oauth2/auth?access_type=offline&client_id=")) << url;
  EXPECT_EQ(QueryValue(url, "prompt"), "consent");
  EXPECT_EQ(QueryValue(url, "state").size(), 44u);
  EXPECT_EQ(QueryValue(url, "code_challenge_method"), "S256");
  // S256 makes a 32-byte hash, and its 256 bits at 6 per character need 43 characters of unpadded
  // base64url.
  EXPECT_EQ(QueryValue(url, "code_challenge").size(), 43u);
  auto exchange = sim_.Requests("/o/oauth2/token").at(0);
  // 43 characters is also the shortest verifier that PKCE permits.
  EXPECT_EQ(exchange["form"]["code_verifier"].get<std::string>().size(), 43u);
  // The port is chosen at run time, so only the host before it and the path after it are compared.
  EXPECT_TRUE(QueryValue(url, "redirect_uri").starts_with("http://127.0.0.1:"));
  EXPECT_TRUE(QueryValue(url, "redirect_uri").ends_with("/oauth2callback"));
  EXPECT_EQ(browser("status"), "200");
  EXPECT_EQ(browser("page"), "You have successfully authenticated the app. You may close this tab now.\n");

  auto token = fileToken();
  ASSERT_TRUE(token);
  // Only the owner may read or write the file, since it holds the tokens in readable form.
  EXPECT_EQ(ModeOf(credPath()), 0600u);
  EXPECT_EQ(serviceStatus(token->AccessToken), 200);
  EXPECT_FALSE(token->RefreshToken.empty());

  // The next run signs its requests with the stored token without refreshing it.
  auto repos = tolva({"remote", "list", "--repo"});
  EXPECT_EQ(repos.status, 0) << repos.err;
  EXPECT_EQ(repos.err, "");
  EXPECT_NE(repos.out.find('/'), std::string::npos) << repos.out;  // owner/name lines
  // The one request is the code exchange made by login. A refresh during the second command would
  // have made it two.
  EXPECT_EQ(sim_.Requests("/o/oauth2/token").size(), 1u);

  // The second pass has no token left to remove and must still succeed with the same output.
  for (int i = 0; i < 2; ++i) {
    auto out = tolva({"logout"});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, "You are now logged out.\n");
    EXPECT_EQ(out.err, "");
    EXPECT_FALSE(std::filesystem::exists(credPath()));
  }
  EXPECT_EQ(tolva({"remote", "list", "--repo"}).status, 1);
  // Comes last so that the transcript covers every run above. The values were read before logout
  // deleted the file.
  expectNoTokenShown({token->AccessToken, token->RefreshToken});
}

TEST_F(LoginE2E, BrowserLoginFailures) {
  struct Case {
    std::string mode;
    bool deny;
    std::string status;
    std::string page;
    std::string error;
  };
  // In the bad-code case the browser still sees the success page: the callback itself was good,
  // and the code is only rejected afterwards, in the exchange. Only the terminal reports that
  // failure.
  const Case cases[] = {
      {"", true, "200", "The user denied access to the application.\n",
       "Error: failed to login the sign-in was refused: The user denied access to the application.\n"},
      {"bad-code", false, "200", "You have successfully authenticated the app. You may close this tab now.\n",
       "Error: failed to login failed to exchange code for token: oauth2: cannot fetch token: status 400: "
       "invalid_grant: Malformed auth code.\n"},
  };
  for (const auto& c : cases) {
    browser_mode_ = c.mode;
    if (c.deny) {
      // Makes the simulator refuse the next sign-in only, so the case after this one gets past the
      // consent step again.
      ASSERT_EQ(sim_.Post("/_sim/auth", R"({"denyNext":1})").status, 200);
    }
    auto r = tolva({"login"});
    EXPECT_EQ(r.status, 1) << c.mode;
    EXPECT_EQ(r.err, c.error) << c.mode;
    // The output must stop at the waiting line, with no success message after it.
    EXPECT_TRUE(r.out.ends_with("Waiting for authentication...\n\n")) << r.out;
    EXPECT_EQ(browser("status"), c.status) << c.mode;
    EXPECT_EQ(browser("page"), c.page) << c.mode;
    EXPECT_FALSE(std::filesystem::exists(credPath())) << c.mode;
  }
}

// Any local process or web page can call the loopback receiver: a forged callback is answered
// 400 and ignored, and the real one still signs the user in.
TEST_F(LoginE2E, ACallbackWithTheWrongStateCannotEndTheLogin) {
  browser_mode_ = "wrong-state";
  auto r = tolva({"login"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(kLoggedIn)) << r.out;
  // The fake browser keeps the forged answer and the real one in separate files, so one run shows
  // both the refusal and the login that follows it.
  EXPECT_EQ(browser("forged-status"), "400");
  EXPECT_EQ(browser("forged-page"), "Invalid state parameter\n");
  EXPECT_EQ(browser("status"), "200");
  auto token = fileToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(serviceStatus(token->AccessToken), 200);
}

// A process that sees the redirect (state and code) gets nothing from the code without the
// verifier that only this tolva holds.
TEST_F(LoginE2E, AStolenBrowserCodeIsWorthlessWithoutTheVerifier) {
  browser_mode_ = "steal";
  auto r = tolva({"login"});
  EXPECT_EQ(browser("stolen-status"), "400");
  auto answer = nlohmann::json::parse(browser("stolen-page"), nullptr, false);
  EXPECT_EQ(answer.value("error", ""), "invalid_grant") << browser("stolen-page");
  // value() falls back to an empty string, so a missing access_token passes and any issued one
  // fails.
  EXPECT_EQ(answer.value("access_token", ""), "");
  // The provider took the code out of use; this attempt fails and nobody holds a token.
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(credPath()));
}

TEST_F(LoginE2E, WithoutABrowserTheUserOpensTheUrlByHand) {
  // Removing the fake opener is not enough, because the rest of PATH could still supply a real
  // one. The steps below therefore fill bin with the needed tools and make it the whole PATH.
  std::filesystem::remove(tmp_ / "bin/xdg-open");
  // Only curl and the shell's tools stay reachable, none of the browser openers.
  for (const char* tool : {"curl", "sed", "grep", "seq", "sleep", "cat", "mkfifo"}) {
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
      std::string from = std::string(dir) + tool;
      // The second check keeps the first link found. Without it a tool present in both directories
      // would make create_symlink throw on the existing name.
      if (std::filesystem::exists(from) && !std::filesystem::exists(tmp_ / ("bin/" + std::string(tool)))) {
        std::filesystem::create_symlink(from, tmp_ / ("bin/" + std::string(tool)));
      }
    }
  }
  auto opts = options();
  // Replaces every PATH entry in the list, so it does not matter which of several the child would
  // use.
  for (auto& [k, v] : opts.env)
    if (k == "PATH") v = tmp_ / "bin";
  // Bash is named by its full path because it is not among the tools linked into bin. drive()
  // cannot be used, as it builds its own options with the normal PATH, so remember() is called by
  // hand.
  auto r = RunProcess({"/bin/bash", TOLVA_AUTH_TEST_DIR "/drive-login", TOLVA_BIN, "by-hand", tmp_ / "browser"}, opts);
  remember(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nFailed to open browser: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(". Please navigate to the URL manually.\nWaiting for authentication...\n\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(kLoggedIn));
  auto token = fileToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(serviceStatus(token->AccessToken), 200);
}

TEST_F(LoginE2E, ManualLoginWithThePastedCode) {
  auto r = drive("manual");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Cuts the URL out of the output, from the first "http" to the end of that line, so that the
  // complete expected text can be rebuilt around it.
  std::string url = r.out.substr(r.out.find("http"), r.out.find('\n', r.out.find("http")) - r.out.find("http"));
  EXPECT_EQ(r.out, "Please visit the following URL to authenticate:\n" + url +
                       "\n\nAfter authorizing, you'll be redirected to a page showing your authorization code.\n"
                       "Copy the code from that page and paste it below.\n\n"
                       "Paste the authorization code here: " + kLoggedIn);
  // Here the provider sends the user to a page that shows the code, not to a loopback port as in
  // the browser login.
  EXPECT_EQ(QueryValue(url, "redirect_uri"), sim_.BaseUrl() + "/authcode.html");
  EXPECT_EQ(QueryValue(url, "code_challenge_method"), "S256");
  EXPECT_EQ(QueryValue(url, "code_challenge").size(), 43u);
  auto token = fileToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(serviceStatus(token->AccessToken), 200);
  expectNoTokenShown({token->AccessToken, token->RefreshToken});
}

TEST_F(LoginE2E, ManualLoginReadFailures) {
  // A bare newline and no input at all are different errors: the first is a line without a word,
  // the second has no line. The third input is one line with two words.
  const std::pair<std::string, std::string> cases[] = {
      {"\n", "the line is empty"},
      {"", "end of input"},
      {"4/0abc extra\n", "expected one word, got 2"},
  };
  for (const auto& [input, why] : cases) {
    auto r = tolva({"login", "--no-launch-browser"}, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Paste the authorization code here: ")) << r.out;
    EXPECT_EQ(r.err, "Error: failed to read authorization code: " + why + "\n");
  }
  // Checked after the loop, so it shows that none of the three inputs led to a token request.
  EXPECT_TRUE(sim_.Requests("/o/oauth2/token").empty());
  EXPECT_FALSE(std::filesystem::exists(credPath()));
}

// A stored token with `expiry` and `refresh`, as an earlier run left it.
Token Stored(const std::string& access, const std::string& refresh, flow::Time expiry) {
  // ExpiresIn stays 3600 whatever the caller passes, so a token is made old through Expiry alone.
  return Token{.AccessToken = access, .TokenType = "Bearer", .RefreshToken = refresh, .Expiry = expiry, .ExpiresIn = 3600};
}

// The cast is explicit because chrono does not convert implicitly to a coarser tick, should
// flow::Time have one.
flow::Time Now() { return std::chrono::time_point_cast<flow::Time::duration>(std::chrono::system_clock::now()); }

// Tests put a token in the file with store() and then run "version", which is enough because the
// refresh belongs to start-up and not to a particular command.
class RefreshE2E : public LoginE2E {
 protected:
  // A real token pair from the sim's identity provider.
  std::pair<std::string, std::string> mint() {
    // Tokens come from the simulator's control path and not from the token endpoint, so minting
    // does not add to the requests the tests count there.
    auto j = sim_.Post("/_sim/tokens", "{}").Json();
    return {j["access_token"].get<std::string>(), j["refresh_token"].get<std::string>()};
  }
  void store(const Token& t) {
    // Must run before the write, which needs the directory. When a token from an earlier store()
    // is still in the file, this run starts up with that one.
    tolva({"version"});  // prepares ~/.tolva/cache
    WriteAll(credPath(), EncodeToken(t));
  }
};

TEST_F(RefreshE2E, AnExpiredTokenIsRefreshedAtStartUpAndStoredKeepingItsRefreshToken) {
  auto [access, refresh] = mint();
  // Five minutes in the past, so the token has expired by the time the binary reads it.
  store(Stored(access, refresh, Now() - std::chrono::minutes(5)));
  auto r = tolva({"version"});
  EXPECT_EQ(r.status, 0);
  auto token = fileToken();
  ASSERT_TRUE(token);
  EXPECT_NE(token->AccessToken, access);
  EXPECT_EQ(token->RefreshToken, refresh);  // the answer had none; the old one stays
  ASSERT_TRUE(token->Expiry);
  EXPECT_GT(*token->Expiry, Now());
  EXPECT_EQ(serviceStatus(token->AccessToken), 200);
  auto reqs = sim_.Requests("/o/oauth2/token");
  // Exactly one request: the refresh. Neither mint() nor the run inside store() has used this
  // endpoint.
  ASSERT_EQ(reqs.size(), 1u);
  expectNoTokenShown({access, refresh, token->AccessToken});
}

TEST_F(RefreshE2E, TokensThatCannotBeRefreshed) {
  struct Case {
    Token token;
    std::string record;
    bool error_type;
  };
  const Case cases[] = {
      {Stored("acc-old", "", Now() - std::chrono::minutes(5)), "No refresh token found, cannot refresh", false},
      {Stored("acc-old", "1//revoked", Now() - std::chrono::minutes(5)), "Failed to refresh token", true},
  };
  for (const auto& c : cases) {
    store(c.token);
    auto r = tolva({"version"});
    EXPECT_EQ(r.status, 0);  // start-up goes on without a client
    // On the second pass store() has already run the binary with the first case's token, which can
    // log that case's message again. The count of one holds because each case looks for its own
    // message.
    auto recs = logRecords(c.record);
    ASSERT_EQ(recs.size(), 1u) << ReadAll(logPath());
    EXPECT_EQ(recs[0]["level"], "ERROR");
    // Only the second case reaches the token endpoint and gets an answer to report. The first has
    // no refresh token to send.
    if (c.error_type) {
      EXPECT_EQ(recs[0]["error_type"], "token_endpoint_rejected");
      EXPECT_NE(recs[0]["err"].get<std::string>().find("invalid_grant"), std::string::npos);
    }
    EXPECT_EQ(fileToken(), c.token);  // left as it was
  }
  expectNoTokenShown({"1//revoked"});
}

// The same login, run under with-keyring: the token goes to the secret store, not the file.
class LoginKeyringE2E : public LoginE2E {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once and keeps the test body from running, so nothing is
    // prepared when there is no private keyring.
    if (!HasPrivateKeyring()) GTEST_SKIP() << kNeedsKeyring;
    LoginE2E::SetUp();
  }
  bool withKeyring() const override { return true; }
};

TEST_F(LoginKeyringE2E, LoginStoresInTheSecretStoreAndLogoutRemovesIt) {
  auto r = tolva({"login"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with(kLoggedIn));
  // With a working secret store the token must not be written to the file as well.
  EXPECT_FALSE(std::filesystem::exists(credPath()));
  // The test opens the secret store itself and reads what the child process wrote. This works
  // because options() leaves the child the same session bus.
  auto keyring = NewKeyringStore();
  auto secret = keyring->Get("tolva-cli", "default");
  ASSERT_TRUE(secret) << secret.error().message();
  auto token = DecodeToken(*secret);
  ASSERT_TRUE(token);
  EXPECT_EQ(serviceStatus(token->AccessToken), 200);

  auto out = tolva({"logout"});
  EXPECT_EQ(out.out, "You are now logged out.\n");
  EXPECT_EQ(out.err, "");
  // After logout the lookup has to fail, which shows that the entry is gone and not just emptied.
  EXPECT_FALSE(keyring->Get("tolva-cli", "default"));
  expectNoTokenShown({token->AccessToken, token->RefreshToken});
}

}  // namespace
}  // namespace tolva::auth::testing
