// The OAuth 2.0 client of this program: its configuration (from the deployment settings), the
// authorization URL, and the two token-endpoint grants it uses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/token.h"
#include "base/context.h"
#include "base/error.h"
#include "flow/http_client.h"

namespace tolva::auth {

struct OAuthConfig {
  std::string ClientID;
  std::string ClientSecret;
  std::string AuthURL;   // authorization endpoint
  std::string TokenURL;  // token endpoint
  std::string RedirectURL;
  std::vector<std::string> Scopes;
};

// The configuration from the deployment settings, without a redirect URL (the login flows set it).
OAuthConfig NewOAuthConfig();

using AuthParams = std::vector<std::pair<std::string, std::string>>;

// The authorization endpoint with the form-encoded query, keys in ascending order: client_id,
// redirect_uri, response_type=code, scope (space-separated), state and `extra`.
std::string AuthCodeURL(const OAuthConfig& config, std::string_view state, const AuthParams& extra = {});

// How long one token-endpoint exchange may take.
inline constexpr std::chrono::seconds kTokenRequestTimeout{30};

// Authorization-code grant; `verifier` (PKCE) is sent only when not empty. Failures read
// "oauth2: ..." and carry the endpoint's error code when it rejected the request.
base::Result<Token> ExchangeCode(const base::Context& ctx, flow::HttpClient& http, const OAuthConfig& config,
                                 std::string_view code, std::string_view verifier, flow::Time now);

// Refresh-token grant. When the answer carries no new refresh token the old one is kept.
base::Result<Token> RefreshToken(const base::Context& ctx, flow::HttpClient& http, const OAuthConfig& config,
                                 std::string_view refresh_token, flow::Time now);

// The kind of the errors above when the token endpoint answered with an OAuth error.
inline constexpr const char* kTokenRejectedKind = "auth.token_rejected";
// The kind when the token endpoint answered 2xx with something that is not a token.
inline constexpr const char* kTokenBadAnswerKind = "auth.token_bad_answer";

}  // namespace tolva::auth
