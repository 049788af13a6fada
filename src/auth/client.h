// The authorized HTTP client: signs every request with the user's access token and refreshes
// the token when it runs out.
#pragma once

#include <functional>
#include <memory>

#include "auth/oauth.h"
#include "auth/storage.h"
#include "auth/token.h"
#include "base/context.h"
#include "flow/http_client.h"

namespace tolva::auth {

using Clock = std::function<flow::Time()>;

// The side effects of authentication, replaceable in tests.
struct Deps {
  TokenStorage storage;
  std::shared_ptr<flow::HttpClient> http;  // the token endpoint, and under the signed requests
  Clock now;
};

// The real ones: the secret store with the fallback file, libcurl, the system clock.
Deps DefaultDeps();

// The stored token turned into an authorized client. A token that is no longer usable is
// refreshed once and stored again; without a stored token, or when it cannot be refreshed,
// there is no client. The client keeps `ctx` for the refreshes it does later.
base::Result<std::shared_ptr<flow::HttpClient>> NewClient(const base::Context& ctx);
base::Result<std::shared_ptr<flow::HttpClient>> NewClient(const base::Context& ctx, const Deps& deps);

// A client for `token`. Safe for concurrent use: requests share the token and at most one
// refresh runs at a time. A token it refreshes itself is not stored. When the token cannot be
// refreshed the request fails before anything is sent, with an "oauth2: ..." error.
std::shared_ptr<flow::HttpClient> NewAuthorizedClient(const base::Context& ctx, OAuthConfig config, Token token,
                                                      const Deps& deps);

// A short label of a token-endpoint failure for the logs.
const char* TokenErrorType(const base::Error& err);

}  // namespace tolva::auth
