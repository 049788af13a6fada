/*
 * Turns a stored or newly issued token into an HTTP client that adds the Authorization header to
 * its requests. NewClient loads the token, refreshes and saves it if it is no longer usable, and
 * passes it to NewAuthorizedClient. The resulting client then checks the token before each request
 * and refreshes it in memory when needed. Token refreshes and signed requests both travel through
 * the plain client in Deps, which adds no signing of its own here.
 */
#include "auth/client.h"

#include <algorithm>
#include <mutex>

#include "base/log.h"

namespace tolva::auth {

namespace log = base::log;

namespace {

// Folds ASCII letters alone, independent of the locale, which suits HTTP header names. The
// four-iterator std::equal also compares lengths, so a mere prefix does not match.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

class AuthorizedClient final : public flow::HttpClient {
 public:
  AuthorizedClient(base::Context ctx, OAuthConfig config, Token token, std::shared_ptr<flow::HttpClient> base,
                   Clock now)
      : ctx_(std::move(ctx)), config_(std::move(config)), token_(std::move(token)), base_(std::move(base)),
        now_(std::move(now)) {}

  base::Result<flow::HttpResponse> Do(const base::Context& ctx, flow::HttpRequest request) override {
    auto token = currentToken();
    if (!token) return std::unexpected(token.error());
    // Removes an Authorization header the caller set, in any letter case, so that the request does
    // not carry two.
    std::erase_if(request.Headers, [](const auto& h) { return equalsIgnoreCase(h.first, "Authorization"); });
    request.Headers.emplace_back("Authorization", AuthorizationValue(*token));
    // Runs after currentToken has released the lock, so requests with a usable token can be in
    // flight at the same time.
    return base_->Do(ctx, std::move(request));
  }

 private:
  // The token to send, refreshed first when it is no longer usable. The lock is held through
  // the refresh so that concurrent requests wait for one refresh instead of starting their own.
  base::Result<Token> currentToken() {
    std::lock_guard lock(mu_);
    if (IsUsable(token_, now_())) return token_;
    if (token_.RefreshToken.empty()) return base::Fail("oauth2: token expired and refresh token is not set");
    // Goes through base_ and not through Do, which would try to take mu_ again. It uses the
    // context given at construction, so the context of one request does not govern a refresh that
    // others wait for.
    auto fresh = RefreshToken(ctx_, *base_, config_, token_.RefreshToken, now_());
    // token_ is left as it was on failure, so the next request tries the refresh again.
    if (!fresh) return std::unexpected(fresh.error());
    token_ = std::move(*fresh);
    return token_;
  }

  const base::Context ctx_;
  const OAuthConfig config_;
  std::mutex mu_;
  Token token_;
  const std::shared_ptr<flow::HttpClient> base_;
  const Clock now_;
};

}  // namespace

Deps DefaultDeps() {
  // The clock may tick finer than flow::Time, and chrono does not narrow a time point implicitly,
  // hence the cast.
  return Deps{.storage = DefaultTokenStorage(),
              .http = flow::NewPlainClient(),
              .now = [] { return std::chrono::time_point_cast<flow::Time::duration>(std::chrono::system_clock::now()); }};
}

// Any error that is neither a rejection nor a bad answer is labelled unreachable, so a new error
// kind needs its own test here.
const char* TokenErrorType(const base::Error& err) {
  if (err.is(kTokenRejectedKind)) return "token_endpoint_rejected";
  if (err.is(kTokenBadAnswerKind)) return "token_endpoint_bad_answer";
  return "token_endpoint_unreachable";
}

std::shared_ptr<flow::HttpClient> NewAuthorizedClient(const base::Context& ctx, OAuthConfig config, Token token,
                                                      const Deps& deps) {
  return std::make_shared<AuthorizedClient>(ctx, std::move(config), std::move(token), deps.http, deps.now);
}

base::Result<std::shared_ptr<flow::HttpClient>> NewClient(const base::Context& ctx) {
  return NewClient(ctx, DefaultDeps());
}

// A failed load is returned unchanged, whereas a failed refresh is wrapped with context. Both end
// the call before a client is made.
base::Result<std::shared_ptr<flow::HttpClient>> NewClient(const base::Context& ctx, const Deps& deps) {
  OAuthConfig config = NewOAuthConfig();
  auto token = deps.storage.Load();
  if (!token) return std::unexpected(token.error());
  if (IsUsable(*token, deps.now())) {
    log::Debug("Token is still valid", "expiry", ExpiryText(token->Expiry));
    return NewAuthorizedClient(ctx, std::move(config), std::move(*token), deps);
  }
  log::Debug("Token is expired, attempting to refresh it", "expiry", ExpiryText(token->Expiry));
  if (token->RefreshToken.empty()) {
    log::Error("No refresh token found, cannot refresh");
    return base::Fail("token is invalid and no refresh token found");
  }
  log::Debug("Using refresh token to get new access token");
  auto fresh = RefreshToken(ctx, *deps.http, config, token->RefreshToken, deps.now());
  if (!fresh) {
    log::Error("Failed to refresh token", "err", fresh.error(), "error_type", TokenErrorType(fresh.error()));
    return std::unexpected(base::Error::Wrap("failed to refresh token", fresh.error()));
  }
  log::Debug("Token refreshed successfully", "new_expiry", ExpiryText(fresh->Expiry));
  // A failed save is logged and not returned, because the fresh token in memory still serves this
  // client. The next start would then load the older token from storage.
  if (auto st = deps.storage.Save(*fresh); !st) {
    log::Warn("Warning: failed to cache refreshed token", "err", st.error());
  } else {
    log::Debug("Successfully refreshed and saved token to storage");
  }
  return NewAuthorizedClient(ctx, std::move(config), std::move(*fresh), deps);
}

}  // namespace tolva::auth
