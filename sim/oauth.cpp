/*
 * Runs the OAuth authorization-code flow, with optional PKCE, and checks the resulting tokens on
 * API calls. Authorize stores a code together with the user, client, redirect URI, scope and
 * challenge it was issued for. Token compares the exchange request with that record and has
 * IssueTokens create the tokens, which CheckBearer later looks up. All of these grants live in the
 * context's store, and Token calls Persist after issuing so that new tokens reach the saved state.
 */
#include "sim/oauth.h"

#include <openssl/evp.h>

#include <strings.h>

#include <regex>

#include "base/log.h"
#include "sim/context.h"
#include "sim/crypto.h"
#include "sim/wire.h"

namespace tolva::sim {

namespace {

HttpResponse OAuthError(int status, const std::string& error, const std::string& description) {
  HttpResponse r = HttpResponse::Json(status, nlohmann::json{{"error", error}, {"error_description", description}}.dump(2));
  r.headers.emplace("Cache-Control", "no-store");
  r.headers.emplace("Pragma", "no-cache");
  return r;
}

// Escapes both title and text itself, so callers pass plain text; AuthcodePage hands it values
// straight from the query.
HttpResponse ErrorPage(int status, const std::string& title, const std::string& text) {
  return HttpResponse::Html(status, "<!doctype html><html><head><title>" + HtmlEscape(title) +
                                        "</title></head><body>\n<h1>" + HtmlEscape(title) + "</h1>\n<p>" +
                                        HtmlEscape(text) + "</p>\n</body></html>\n");
}

// Drops a fragment, since parameters added behind it would never reach the server, and keeps an
// existing query. A URI ending in "/cb?x=1#top" with code=a becomes one ending in
// "/cb?x=1&code=a".
std::string WithQuery(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& params) {
  size_t hash = uri.find('#');
  std::string base = uri.substr(0, hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + FormEncode(params);
}

// The shape PKCE prescribes for verifiers, used for challenges too. An S256 challenge fits exactly
// at the lower limit: 32 hash bytes in unpadded base64url are 43 characters.
bool ValidPkceText(const std::string& s) {
  static const std::regex re(R"([A-Za-z0-9\-._~]{43,128})");
  return std::regex_match(s, re);
}

bool ValidUser(const std::string& s) {
  static const std::regex re(R"([a-z0-9._-]{1,40})");
  return std::regex_match(s, re);
}

// Compares whole space-separated words, so a longer scope that merely contains the needed one does
// not count. For "openid email" it tests "openid", moves start to 7 and tests "email".
bool HasScope(const std::string& requested, const std::string& needed) {
  size_t start = 0;
  while (start <= requested.size()) {
    size_t end = requested.find(' ', start);
    if (requested.substr(start, end == std::string::npos ? std::string::npos : end - start) == needed) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Client credentials come as form parameters; HTTP Basic is accepted too, as real providers do.
std::pair<std::string, std::string> ClientCredentials(const HttpRequest& req) {
  std::string id = req.Form("client_id"), secret = req.Form("client_secret");
  std::string auth = req.Header("Authorization");
  // The header is read only when the form has no client_id. It then supplies both values, and a
  // secret from the form is replaced as well.
  if (id.empty() && auth.size() > 6 && strncasecmp(auth.c_str(), "Basic ", 6) == 0) {
    std::string enc = auth.substr(6);
    std::string dec(enc.size(), '\0');
    // Four characters decode to three bytes, so a buffer as long as the input is large enough.
    // Padding comes out as zero bytes that are included in the count, hence the trimming below:
    // "YTpiYw==" gives 6 bytes, of which "a:bc" remains. Malformed input gives a negative count
    // and leaves the form's values in place.
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(dec.data()),
                            reinterpret_cast<const unsigned char*>(enc.data()), static_cast<int>(enc.size()));
    if (n > 0) {
      dec.resize(static_cast<size_t>(n));
      while (!dec.empty() && dec.back() == '\0') dec.pop_back();
      // Splits at the first colon, so a secret may contain colons but an id may not.
      size_t colon = dec.find(':');
      if (colon != std::string::npos) {
        id = dec.substr(0, colon);
        secret = dec.substr(colon + 1);
      }
    }
  }
  return {id, secret};
}

HttpResponse Authorize(SimContext& sim, const HttpRequest& req) {
  const std::string clientId = req.Query("client_id"), redirect = req.Query("redirect_uri"), state = req.Query("state");
  // The client and the redirect URI are checked first and fail with a page. Until both are
  // accepted, there is no address to which an error may be sent.
  if (clientId != sim.options.clientId)
    return ErrorPage(401, "Error 401: invalid_client", "The OAuth client was not found.");
  if (!IsAllowedRedirect(redirect))
    return ErrorPage(400, "Error 400: redirect_uri_mismatch",
                     "The redirect URI in the request does not match the ones authorized for the OAuth client.");
  // From here on, errors travel back to the client through the redirect. The state is returned
  // unchanged so the client can match the answer to its request.
  auto deny = [&](const std::string& error, const std::string& description) {
    std::vector<std::pair<std::string, std::string>> params = {{"error", error}, {"error_description", description}};
    if (!state.empty()) params.emplace_back("state", state);
    return HttpResponse::Redirect(WithQuery(redirect, params));
  };
  {
    // The admin API may change these fields while requests run. The reply is built under the lock
    // because it reads both error strings. With denyNext at 2, the next two requests that get this
    // far are refused.
    std::lock_guard lock(sim.auth.mu);
    if (sim.auth.denyNext > 0) {
      --sim.auth.denyNext;
      return deny(sim.auth.error, sim.auth.errorDescription);
    }
  }
  if (req.Query("response_type") != "code")
    return deny("unsupported_response_type", "Only the authorization-code flow is supported.");
  if (!HasScope(req.Query("scope"), sim.options.scope))
    return deny("invalid_scope", "The request must ask for the scope " + sim.options.scope + ".");
  std::string challenge = req.Query("code_challenge"), method = req.Query("code_challenge_method");
  // After this block, challenge and method are either both set or both empty, so Token needs to
  // test only the challenge. A challenge without a method means "plain", as the PKCE standard has
  // it.
  if (!challenge.empty()) {
    if (method.empty()) method = "plain";
    if (method != "S256" && method != "plain")
      return deny("invalid_request", "code_challenge_method must be S256 or plain.");
    if (!ValidPkceText(challenge)) return deny("invalid_request", "The code_challenge is malformed.");
  } else if (!method.empty()) {
    return deny("invalid_request", "code_challenge_method was given without a code_challenge.");
  }
  // There is no sign-in form: login_hint picks the account, and a missing or malformed hint falls
  // back to the configured user.
  std::string user = req.Query("login_hint");
  if (!ValidUser(user)) user = sim.options.user;
  std::string code = "4/0" + RandomToken(32);
  // Records the configured scope, not the requested one, so additional scopes in the request are
  // not granted. The redirect below reports the scope that was actually given.
  sim.store.PutCode(code, CodeGrant{user, clientId, redirect, sim.options.scope, challenge, method,
                                    Clock::now() + std::chrono::minutes(10)});
  std::vector<std::pair<std::string, std::string>> params;
  if (!state.empty()) params.emplace_back("state", state);
  params.emplace_back("code", code);
  params.emplace_back("scope", sim.options.scope);
  return HttpResponse::Redirect(WithQuery(redirect, params));
}

HttpResponse Token(SimContext& sim, const HttpRequest& req) {
  auto [clientId, secret] = ClientCredentials(req);
  // Client authentication comes before the grant type is looked at, so every later branch may rely
  // on clientId being the configured one.
  if (clientId != sim.options.clientId || secret != sim.options.clientSecret)
    return OAuthError(401, "invalid_client", "The OAuth client was not found or its secret is wrong.");
  std::string grant = req.Form("grant_type");
  if (grant == "authorization_code") {
    std::string code = req.Form("code");
    if (code.empty()) return OAuthError(400, "invalid_request", "Missing required parameter: code");
    auto g = sim.store.TakeCode(code);
    // Unknown and expired codes get the same answer.
    if (!g || g->expiry < Clock::now()) return OAuthError(400, "invalid_grant", "Malformed auth code.");
    if (g->clientId != clientId) return OAuthError(400, "invalid_grant", "The code was issued to another client.");
    // An exact string comparison with the URI used at authorization; even an added trailing slash
    // fails, and so does leaving the parameter out.
    if (g->redirectUri != req.Form("redirect_uri")) return OAuthError(400, "invalid_grant", "redirect_uri mismatch.");
    // Without a stored challenge the exchange needs no verifier, and one that is sent is ignored.
    if (!g->challenge.empty()) {
      std::string verifier = req.Form("code_verifier");
      if (verifier.empty()) return OAuthError(400, "invalid_grant", "Missing code verifier.");
      // With S256 the stored challenge is the hash of the verifier; with "plain" it is the
      // verifier itself.
      std::string computed = g->challengeMethod == "S256" ? PkceS256(verifier) : verifier;
      if (!ValidPkceText(verifier) || computed != g->challenge)
        return OAuthError(400, "invalid_grant", "Invalid code verifier.");
    }
    // A code exchange always yields a refresh token, whatever the rotation option says.
    auto body = IssueTokens(sim, g->user, g->scope, clientId, true, sim.options.tokenTtlSeconds);
    sim.Persist();
    HttpResponse r = HttpResponse::Json(200, body.dump(2));
    r.headers.emplace("Cache-Control", "no-store");
    return r;
  }
  if (grant == "refresh_token") {
    std::string refresh = req.Form("refresh_token");
    if (refresh.empty()) return OAuthError(400, "invalid_request", "Missing required parameter: refresh_token");
    auto g = sim.store.FindRefreshToken(refresh);
    if (!g) return OAuthError(400, "invalid_grant", "Token has been expired or revoked.");
    if (g->clientId != clientId) return OAuthError(400, "unauthorized_client", "The token was issued to another client.");
    // One flag drives both halves of a rotation: the old token is revoked and the reply carries a
    // new one. Without rotation the reply has no refresh_token, and the client goes on using the
    // one it has.
    bool rotate = sim.options.rotateRefreshTokens;
    if (rotate) sim.store.RevokeRefreshToken(refresh);
    auto body = IssueTokens(sim, g->user, g->scope, clientId, rotate, sim.options.tokenTtlSeconds);
    sim.Persist();
    HttpResponse r = HttpResponse::Json(200, body.dump(2));
    r.headers.emplace("Cache-Control", "no-store");
    return r;
  }
  if (grant.empty()) return OAuthError(400, "invalid_request", "Missing required parameter: grant_type");
  return OAuthError(400, "unsupported_grant_type", "Invalid grant_type: " + grant);
}

// A landing page for clients that want the code pasted by hand. A failed sign-in shows the most
// detailed text available: the description, then the error code, then a fixed sentence.
HttpResponse AuthcodePage(const HttpRequest& req) {
  std::string code = req.Query("code"), error = req.Query("error");
  if (code.empty()) {
    std::string why = req.Query("error_description");
    if (why.empty()) why = error.empty() ? "No authorization code was received." : error;
    return ErrorPage(400, "Sign-in failed", why);
  }
  return HttpResponse::Html(
      200, "<!doctype html><html><head><title>Tolva authorization code</title></head><body>\n"
           "<h1>Your authorization code</h1>\n<p>Copy this code and paste it into your terminal:</p>\n"
           "<pre id=\"code\">" + HtmlEscape(code) + "</pre>\n</body></html>\n");
}

}  // namespace

// The whole string must match, so a host that only begins with "localhost" is refused, as are
// https and fragments. Port and path are optional; a query is accepted only after a path, as in
// "/cb?x=1".
bool IsAllowedRedirect(const std::string& uri) {
  static const std::regex re(R"(http://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?(/[^#\s]*)?)");
  return std::regex_match(uri, re);
}

// Stores the tokens but does not save the state, so a caller that wants them to survive a restart
// must call Persist afterwards. The same ttlSeconds sets the stored expiry and the reported
// expires_in.
nlohmann::json IssueTokens(SimContext& sim, const std::string& user, const std::string& scope,
                           const std::string& clientId, bool withRefresh, int ttlSeconds) {
  std::string access = "ya29.sim-" + RandomToken(32);
  sim.store.PutAccessToken(access, AccessGrant{user, scope, Clock::now() + std::chrono::seconds(ttlSeconds)});
  nlohmann::json body = {{"access_token", access},
                         {"expires_in", ttlSeconds},
                         {"scope", scope},
                         {"token_type", "Bearer"}};
  if (withRefresh) {
    std::string refresh = "1//sim-" + RandomToken(32);
    sim.store.PutRefreshToken(refresh, RefreshGrant{user, scope, clientId});
    body["refresh_token"] = refresh;
  }
  return body;
}

std::optional<HttpResponse> CheckBearer(SimContext& sim, const HttpRequest& req, std::string& user) {
  std::string auth = req.Header("Authorization");
  // "Bearer " is 7 characters long, so a header of that length or less carries no token. The
  // scheme is compared without regard to case.
  if (auth.size() <= 7 || strncasecmp(auth.c_str(), "Bearer ", 7) != 0) {
    HttpResponse r = ApiError(401,
                              "Request is missing required authentication credential. Expected OAuth 2 access "
                              "token, login cookie or other valid authentication credential.");
    r.headers.emplace("WWW-Authenticate", "Bearer realm=\"tolva\"");
    return r;
  }
  auto grant = sim.store.FindAccessToken(auth.substr(7));
  // Both token failures share one body and differ in reason and description. The header names
  // invalid_token even for an expired token, while the body's reason tells the two apart.
  auto reject = [](const std::string& reason, const std::string& description) {
    HttpResponse r = ApiError(401,
                              "Request had invalid authentication credentials. Expected OAuth 2 access token, login "
                              "cookie or other valid authentication credential.",
                              nlohmann::json::array({{{"@type", "type.halvicapis.com/rpc.ErrorInfo"},
                                                      {"reason", reason},
                                                      {"domain", "halvicapis.com"},
                                                      {"metadata", {{"error_description", description}}}}}));
    r.headers.emplace("WWW-Authenticate",
                      "Bearer realm=\"tolva\", error=\"invalid_token\", error_description=\"" + description + "\"");
    return r;
  };
  if (!grant) return reject("invalid_token", "The access token is not valid");
  // A token counts as expired from the very moment of its expiry on.
  if (grant->expiry <= Clock::now()) return reject("token_expired", "The access token expired");
  // The token itself is good here, but the account has no repositories. The reply therefore has no
  // WWW-Authenticate header, unlike the other refusals.
  if (grant->user != sim.options.user) {
    return ApiError(401,
                    "The caller has no connected GitHub repositories. Install the GitHub app and select the "
                    "repositories Tolva may use.");
  }
  // Written only on success; after a refusal the caller's variable is unchanged.
  user = grant->user;
  return std::nullopt;
}

// The handlers keep a reference to the context, which must therefore outlive the router. The code
// page works from the request alone.
void RegisterOAuthRoutes(Router& router, SimContext& sim) {
  router.Get("/o/oauth2/auth", [&sim](const HttpRequest& req) { return Authorize(sim, req); });
  router.Post("/o/oauth2/token", [&sim](const HttpRequest& req) { return Token(sim, req); });
  router.Get("/authcode.html", [](const HttpRequest& req) { return AuthcodePage(req); });
}

}  // namespace tolva::sim
