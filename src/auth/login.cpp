/*
 * Turns an authorization code into a signed-in HTTP client. The browser entry point first waits on
 * the code channel and sorts out cancellation and refusal, while the manual one already has its
 * code; both then go through the same helper, which exchanges, saves and builds the client. The
 * overloads without Deps run the same path with the default side effects. No state is kept here
 * between calls.
 */
#include "auth/login.h"

#include <fmt/format.h>

#include "base/log.h"
#include "styling/ansi.h"

namespace tolva::auth {

namespace log = base::log;

namespace {

base::Result<std::shared_ptr<flow::HttpClient>> exchangeAndStore(const base::Context& ctx, const OAuthConfig& config,
                                                                 std::string_view code, std::string_view verifier,
                                                                 const Deps& deps) {
  // The config must carry the same redirect URL as the authorization request, since OAuth ties the
  // code to it.
  auto token = ExchangeCode(ctx, *deps.http, config, code, verifier, deps.now());
  if (!token) return std::unexpected(base::Error::Wrap("failed to exchange code for token", token.error()));
  // A failed save costs only persistence: the token in hand still works, so the login goes on with
  // a warning.
  if (auto st = deps.storage.Save(*token); !st) log::Warn("Warning: failed to cache initial token", "err", st.error());
  // The token is moved only here, after Save has read it.
  return NewAuthorizedClient(ctx, config, std::move(*token), deps);
}

}  // namespace

base::Result<std::shared_ptr<flow::HttpClient>> AuthWithWeb(const base::Context& ctx, const OAuthConfig& config,
                                                            CodeChannel& codes, std::string_view verifier) {
  return AuthWithWeb(ctx, config, codes, verifier, DefaultDeps());
}

base::Result<std::shared_ptr<flow::HttpClient>> AuthWithWeb(const base::Context& ctx, const OAuthConfig& config,
                                                            CodeChannel& codes, std::string_view verifier,
                                                            const Deps& deps) {
  auto answer = codes.Receive(ctx);
  // A channel closed without an answer and an ended context both come out as this one error.
  if (!answer) return base::Fail("authentication failed or was cancelled");
  // An empty code marks a refusal: a callback with only error=access_denied arrives as code "" and
  // refusal "access_denied", and fails before any exchange.
  if (answer->code.empty()) {
    // The provider's words, which the browser also showed; nothing in them reaches the terminal
    // as a control.
    return base::Fail(fmt::format("the sign-in was refused: {}", styling::StripTerminalControls(answer->refusal)));
  }
  log::Debug("got auth code");
  return exchangeAndStore(ctx, config, answer->code, verifier, deps);
}

base::Result<std::shared_ptr<flow::HttpClient>> AuthWithManualCodePKCE(const base::Context& ctx,
                                                                       const OAuthConfig& config,
                                                                       std::string_view code,
                                                                       std::string_view verifier) {
  return AuthWithManualCodePKCE(ctx, config, code, verifier, DefaultDeps());
}

base::Result<std::shared_ptr<flow::HttpClient>> AuthWithManualCodePKCE(const base::Context& ctx,
                                                                       const OAuthConfig& config,
                                                                       std::string_view code,
                                                                       std::string_view verifier, const Deps& deps) {
  log::Debug("got auth code with PKCE");
  return exchangeAndStore(ctx, config, code, verifier, deps);
}

}  // namespace tolva::auth
