/*
 * Leads a user at the terminal through signing in, either with a browser and a local receiver or
 * by pasting a code. Both flows draw a random state and a PKCE verifier, build the authorization
 * URL from them, show it and then wait for the code. The exchange and the saving of the token are
 * left to the AuthWith functions, which get the same config and verifier that went into the URL.
 * Printing, opening the browser and reading the code go through LoginIO.
 */
#include "auth/login_dialogue.h"

#include <fmt/format.h>

#include "auth/login.h"
#include "auth/pkce.h"
#include "base/settings.h"
#include "fs/utils.h"

namespace tolva::auth {
namespace {

// The state's length in random bytes.
constexpr int kStateBytes = 32;

}  // namespace

std::string BrowserLoginMessage(std::string_view url, const std::optional<base::Error>& browserErr) {
  std::string message = fmt::format("Your browser should open for authentication. If not, please visit:\n{}\n", url);
  if (browserErr) {
    message += fmt::format("Failed to open browser: {}. Please navigate to the URL manually.\n", browserErr->message());
  }
  return message + "Waiting for authentication...\n";
}

base::Result<BrowserLoginStart> StartBrowserLogin(const InitAuthServerFunc& init) {
  // PKCE here too: the state alone does not stop a local process that sees the redirect from
  // using the code first.
  auto verifier = GeneratePKCEVerifier();
  if (!verifier) return std::unexpected(base::Error::Wrap("failed to generate PKCE verifier", verifier.error()));
  // The same state goes to the receiver and into the URL below; with two different values the
  // redirect could not be matched to this login.
  std::string state = fs::GenerateRandomString(kStateBytes);
  auto started = init ? init(state) : InitAuthServer(state);
  if (!started) return std::unexpected(started.error());
  // Built before the return statement moves started and verifier away, since it reads both.
  std::string url = GetAuthURLWithPKCE(started->Config, state, GeneratePKCEChallenge(*verifier));
  return BrowserLoginStart{std::move(*started), std::move(*verifier), std::move(url)};
}

base::Status BrowserLogin(const LoginIO& io, const Deps& deps) {
  auto started = StartBrowserLogin();
  if (!started) return base::Fail(fmt::format("failed to start login process: {}", started.error().message()));
  // Shuts the receiver down on every return below, whether the login worked or not. It is declared
  // after started and so destroyed before it, which keeps the reference valid.
  struct ShutdownOnExit {
    AuthServer& server;
    ~ShutdownOnExit() { server.Shutdown(); }
  } shutdown{*started->Receiver.Server};

  const std::string& url = started->URL;
  // Failing to open a browser does not end the login: the reason is printed with the URL, and the
  // user can open it by hand while the receiver waits.
  base::Status opened = io.open_browser(url);
  io.print(BrowserLoginMessage(url, opened ? std::nullopt : std::optional<base::Error>(opened.error())) + "\n");

  // Blocks until the channel yields a code or an error. The returned client is checked for success
  // and then dropped, as later commands can build one from the stored token.
  auto client =
      AuthWithWeb(base::Context::Background(), started->Receiver.Config, *started->Receiver.Codes, started->Verifier, deps);
  if (!client) return base::Fail(fmt::format("failed to login {}", client.error().message()));
  io.print("You are now logged in.\n");
  return {};
}

base::Status ManualLogin(const LoginIO& io, const Deps& deps) {
  std::string state = fs::GenerateRandomString(kStateBytes);
  OAuthConfig config = NewOAuthConfig();
  // Set before the URL is built, and the same config is passed to the exchange, so both name the
  // same redirect address.
  config.RedirectURL = base::GetSettings().AuthcodeUrl;
  auto verifier = GeneratePKCEVerifier();
  if (!verifier) return base::Fail(fmt::format("failed to generate PKCE verifier: {}", verifier.error().message()));
  std::string url = GetAuthURLWithPKCE(config, state, GeneratePKCEChallenge(*verifier));
  io.print(fmt::format(
      "Please visit the following URL to authenticate:\n{}\n\n"
      "After authorizing, you'll be redirected to a page showing your authorization code.\n"
      "Copy the code from that page and paste it below.\n\n"
      "Paste the authorization code here: ",
      url));
  auto code = io.read_code();
  // A failed read ends the login before anything is sent to the token endpoint.
  if (!code) return base::Fail(fmt::format("failed to read authorization code: {}", code.error().message()));
  auto client = AuthWithManualCodePKCE(base::Context::Background(), config, *code, *verifier, deps);
  if (!client) return base::Fail(fmt::format("failed to login: {}", client.error().message()));
  io.print("You are now logged in.\n");
  return {};
}

}  // namespace tolva::auth
