/*
 * Builds the authorization URL for the browser and trades an authorization code or a refresh token
 * for a new token at the token endpoint. Both grants fill a form and pass it to requestToken,
 * which adds the client credentials, posts it under a time limit and lets the HTTP status choose
 * between rejected and parseTokenAnswer. The caller supplies the HTTP client and the current time,
 * and no token is kept here. AuthCodeURL and ExchangeCode must see the same RedirectURL, because
 * OAuth makes the provider compare the two.
 */
#include "auth/oauth.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/settings.h"
#include "flow/url.h"
#include "fs/text.h"

namespace tolva::auth {
namespace {

using Form = std::map<std::string, std::string>;

// The map iterates in key order, so the result doesn't depend on insertion order: b=2 and a=1 give
// "a=1&b=2". An empty form gives an empty string.
std::string encodeForm(const Form& form) {
  std::string out;
  for (const auto& [key, value] : form) {
    if (!out.empty()) out += '&';
    out += flow::QueryEscape(key) + "=" + flow::QueryEscape(value);
  }
  return out;
}

std::string joinScopes(const std::vector<std::string>& scopes) {
  std::string out;
  for (const auto& s : scopes) out += (out.empty() ? "" : " ") + s;
  return out;
}

// How much of an answer that is not an OAuth error is quoted in the message.
constexpr size_t kQuotedBodyBytes = 200;

// Parsing runs with exceptions off, so a body that isn't JSON (a proxy's HTML page, say) yields a
// value for which is_object() is false, and the start of the body is quoted instead.
base::Error rejected(int status, const std::string& body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_object() && j.contains("error") && j["error"].is_string()) {
    std::string text = fmt::format("oauth2: cannot fetch token: status {}: {}", status, j["error"].get<std::string>());
    if (auto d = j.find("error_description"); d != j.end() && d->is_string() && !d->get<std::string>().empty())
      text += ": " + d->get<std::string>();
    return base::Error(std::move(text), kTokenRejectedKind);
  }
  std::string_view quoted = fs::CutToBytes(body, kQuotedBodyBytes);
  return base::Error(fmt::format("oauth2: cannot fetch token: status {}{}{}", status, quoted.empty() ? "" : ": ",
                                 quoted),
                     kTokenRejectedKind);
}

base::Result<Token> parseTokenAnswer(const std::string& body, flow::Time now) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return base::Fail("oauth2: cannot parse the token endpoint's answer", kTokenBadAnswerKind);
  auto text = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // The text lambda turns a missing or non-string field into an empty string, so just the access
  // token is mandatory.
  Token token{.AccessToken = text("access_token"), .TokenType = text("token_type"), .RefreshToken = text("refresh_token")};
  if (token.AccessToken.empty()) return base::Fail("oauth2: server response missing access_token", kTokenRejectedKind);
  // Both 3600 and "3600" are accepted. Text that std::stoll can't read or that overflows is
  // swallowed and leaves ExpiresIn untouched, so an odd lifetime doesn't cost the user a valid
  // token.
  if (auto it = j.find("expires_in"); it != j.end()) {
    if (it->is_number_integer()) {
      token.ExpiresIn = it->get<int64_t>();
    } else if (it->is_string()) {
      try {
        token.ExpiresIn = std::stoll(it->get<std::string>());
      } catch (const std::exception&) {
      }
    }
  }
  // Lifetimes beyond a century are not meaningful and would overflow the clock.
  constexpr int64_t kMaxLifetime = 100LL * 365 * 24 * 3600;
  // A zero, negative or absent lifetime leaves Expiry unset. 3600 gives now plus one hour;
  // anything above 3,153,600,000 seconds is cut to that for Expiry, while ExpiresIn keeps the
  // number received.
  if (token.ExpiresIn > 0) token.Expiry = now + std::chrono::seconds(std::min(token.ExpiresIn, kMaxLifetime));
  return token;
}

// Takes the form by value, so the credentials are added to this call's own copy. They travel in
// the body, not in an Authorization header.
base::Result<Token> requestToken(const base::Context& ctx, flow::HttpClient& http, const OAuthConfig& config,
                                 Form form, flow::Time now) {
  form["client_id"] = config.ClientID;
  form["client_secret"] = config.ClientSecret;
  flow::HttpRequest req{.Method = "POST",
                        .URL = config.TokenURL,
                        .Headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                                    {"Accept", "application/json"}},
                        .Body = encodeForm(form)};
  auto bounded = base::Context::WithTimeout(ctx, kTokenRequestTimeout);
  auto resp = http.Do(bounded, std::move(req));
  bounded.cancel();
  if (!resp) return std::unexpected(base::Error::Wrap("oauth2: cannot fetch token", resp.error()));
  // Checked before the status, so an answer whose body failed to arrive whole is never parsed,
  // even with status 200.
  if (resp->ReadError) return std::unexpected(base::Error::Wrap("oauth2: cannot fetch token", *resp->ReadError));
  if (resp->StatusCode < 200 || resp->StatusCode > 299) return std::unexpected(rejected(resp->StatusCode, resp->Body));
  return parseTokenAnswer(resp->Body, now);
}

}  // namespace

OAuthConfig NewOAuthConfig() {
  const auto& s = base::GetSettings();
  // The scope setting becomes one list element, so a value that already holds several
  // space-separated scopes passes through joinScopes unchanged.
  return OAuthConfig{.ClientID = s.OAuthClientId,
                     .ClientSecret = s.OAuthClientSecret,
                     .AuthURL = s.OAuthAuthUrl,
                     .TokenURL = s.OAuthTokenUrl,
                     .Scopes = {s.OAuthScope}};
}

std::string AuthCodeURL(const OAuthConfig& config, std::string_view state, const AuthParams& extra) {
  Form query{{"client_id", config.ClientID}, {"response_type", "code"}};
  if (!config.RedirectURL.empty()) query["redirect_uri"] = config.RedirectURL;
  if (!config.Scopes.empty()) query["scope"] = joinScopes(config.Scopes);
  if (!state.empty()) query["state"] = std::string(state);
  // Written last, so an entry in extra replaces a standard parameter of the same name, and the
  // later of two equal keys wins.
  for (const auto& [key, value] : extra) query[key] = value;
  std::string url = config.AuthURL;
  // An endpoint configured with a query of its own keeps it: "/auth?x=1" continues with
  // "&client_id=...", "/auth" with "?client_id=...".
  url += url.find('?') == std::string::npos ? '?' : '&';
  return url + encodeForm(query);
}

// The verifier must be the one whose challenge went into the authorization URL, or the provider
// refuses the code.
base::Result<Token> ExchangeCode(const base::Context& ctx, flow::HttpClient& http, const OAuthConfig& config,
                                 std::string_view code, std::string_view verifier, flow::Time now) {
  Form form{{"grant_type", "authorization_code"}, {"code", std::string(code)}};
  if (!config.RedirectURL.empty()) form["redirect_uri"] = config.RedirectURL;
  if (!verifier.empty()) form["code_verifier"] = std::string(verifier);
  return requestToken(ctx, http, config, std::move(form), now);
}

base::Result<Token> RefreshToken(const base::Context& ctx, flow::HttpClient& http, const OAuthConfig& config,
                                 std::string_view refresh_token, flow::Time now) {
  auto token =
      requestToken(ctx, http, config, Form{{"grant_type", "refresh_token"}, {"refresh_token", std::string(refresh_token)}}, now);
  // Without this, a caller that saves the returned token over the old one would lose its refresh
  // token whenever the provider doesn't send a new one.
  if (token && token->RefreshToken.empty()) token->RefreshToken = std::string(refresh_token);
  return token;
}

}  // namespace tolva::auth
