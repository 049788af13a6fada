// The identity provider: authorization endpoint, token endpoint, the page that shows a code,
// and the bearer-token check of the API.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sim/http.h"

namespace tolva::sim {

struct SimContext;

// How the authorization endpoint answers the next requests (set through the admin API).
struct AuthControl {
  std::mutex mu;
  int denyNext = 0;
  std::string error = "access_denied";
  std::string errorDescription = "The user denied access to the application.";
};

void RegisterOAuthRoutes(Router& router, SimContext& sim);

// Issues an access token (and a refresh token when `withRefresh`) for `user`; returns the
// token endpoint's JSON answer.
nlohmann::json IssueTokens(SimContext& sim, const std::string& user, const std::string& scope,
                           const std::string& clientId, bool withRefresh, int ttlSeconds);

// Checks the request's bearer token. On success sets `user` and returns nothing; otherwise
// returns the 401 response to send.
std::optional<HttpResponse> CheckBearer(SimContext& sim, const HttpRequest& req, std::string& user);

// Whether `uri` may receive codes: http on a loopback address, any port and path.
bool IsAllowedRedirect(const std::string& uri);

}  // namespace tolva::sim
