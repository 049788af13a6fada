// The identity provider: authorization redirects, code exchange with PKCE, refresh, errors,
// and the API's bearer checks.
#include <gtest/gtest.h>

#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// This is the example pair from RFC 7636: the challenge is the unpadded base64url form of the
// verifier's SHA-256 hash. The two must change together.
constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
// Error words that HasMarker looks for; BearerChecks uses them to tell one kind of 401 body from
// another.
const char* kMarkers[] = {"unauthorized_client", "invalid_grant", "invalid_token",
                          "token_expired", "access_denied", "invalid_client"};

// Builds the path and query of an authorization request. The fixed state value lets the tests
// check that it comes back unchanged, and the entries in `extra` go last, which is how the PKCE
// parameters get in.
std::string AuthPath(const std::vector<std::pair<std::string, std::string>>& extra, const std::string& redirect,
                     const std::string& clientId = ClientId()) {
  std::vector<std::pair<std::string, std::string>> q = {{"access_type", "offline"}, {"client_id", clientId},
                                                        {"prompt", "consent"},      {"redirect_uri", redirect},
                                                        {"response_type", "code"},  {"scope", Scope()},
                                                        {"state", "st-123"}};
  q.insert(q.end(), extra.begin(), extra.end());
  return "/o/oauth2/auth?" + Form(q);
}

// Trades a code for tokens. `redirect` has to equal the one given to AuthPath, because the token
// endpoint answers a different one with invalid_grant.
SimResponse Exchange(const SimProcess& sim, const std::string& code, const std::string& redirect,
                     const std::string& verifier = "", const std::string& secret = ClientSecret()) {
  std::vector<std::pair<std::string, std::string>> f = {{"grant_type", "authorization_code"}, {"code", code},
                                                        {"redirect_uri", redirect}, {"client_id", ClientId()},
                                                        {"client_secret", secret}};
  // An empty verifier leaves the field out altogether, so passing "" tests a missing verifier and
  // not a blank one.
  if (!verifier.empty()) f.emplace_back("code_verifier", verifier);
  return sim.Post("/o/oauth2/token", Form(f), "application/x-www-form-urlencoded");
}

SimResponse Refresh(const SimProcess& sim, const std::string& refresh) {
  return sim.Post("/o/oauth2/token",
                  Form({{"grant_type", "refresh_token"}, {"refresh_token", refresh}, {"client_id", ClientId()},
                        {"client_secret", ClientSecret()}}),
                  "application/x-www-form-urlencoded");
}

// Searches the raw body, case-sensitively, so a marker counts wherever it stands and not just in a
// certain JSON field.
bool HasMarker(const std::string& body) {
  for (const char* m : kMarkers)
    if (body.find(m) != std::string::npos) return true;
  return false;
}

// Walks the whole copy-and-paste flow: authorization with a challenge, the page that shows the
// code, the exchange with the verifier, and an API call with the new token.
TEST(SimOAuth, ManualFlowWithRfc7636Values) {
  SimProcess sim;
  std::string redirect = sim.BaseUrl() + "/authcode.html";
  auto auth = sim.Get(AuthPath({{"code_challenge", kChallenge}, {"code_challenge_method", "S256"}}, redirect));
  ASSERT_EQ(auth.status, 302) << auth.body;
  ASSERT_TRUE(auth.Header("Location").starts_with(redirect + "?")) << auth.Header("Location");
  auto params = LocationParams(auth);
  EXPECT_EQ(params["state"], "st-123");
  ASSERT_FALSE(params["code"].empty());

  // The page the user copies the code from shows it.
  auto page = sim.Get("/authcode.html?" + Form({{"state", params["state"]}, {"code", params["code"]}}));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(params["code"]), std::string::npos);

  // The sim has to hash this verifier and compare the result with the challenge stored with the
  // code.
  auto token = Exchange(sim, params["code"], redirect, kVerifier);
  ASSERT_EQ(token.status, 200) << token.body;
  auto j = token.Json();
  EXPECT_EQ(j["token_type"], "Bearer");
  EXPECT_GT(j["expires_in"].get<int>(), 0);
  EXPECT_FALSE(j["refresh_token"].get<std::string>().empty());
  // Using the token on the API shows that what the token endpoint issues is accepted by the bearer
  // check too.
  auto sources = sim.Get("/v1/rindle/sources", Bearer(j["access_token"]));
  EXPECT_EQ(sources.status, 200) << sources.body;

  // The token request is recorded with its form parameters for client tests.
  auto logged = sim.Requests("/o/oauth2/token", "POST");
  // This has to be an ASSERT, since back() on an empty vector is undefined. Requests come oldest
  // first, so back() is the exchange just made.
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back()["form"]["code_verifier"], kVerifier);
  EXPECT_EQ(logged.back()["form"]["client_id"], ClientId());
}

TEST(SimOAuth, PkceVerifierMustMatchTheChallenge) {
  SimProcess sim;
  std::string redirect = sim.BaseUrl() + "/authcode.html";
  // The four cases are a missing verifier, the challenge itself (which a plain comparison without
  // hashing would accept), the right verifier with one character too many, and one below the 43
  // characters that PKCE requires.
  const std::string badVerifiers[] = {"", kChallenge, std::string(kVerifier) + "x", "short"};
  for (const auto& verifier : badVerifiers) {
    SCOPED_TRACE("verifier \"" + verifier + "\"");
    // Every round gets a new code. With a shared one, a code used up by an earlier round could
    // cause invalid_grant and hide a verifier that was wrongly accepted.
    auto auth = sim.Get(AuthPath({{"code_challenge", kChallenge}, {"code_challenge_method", "S256"}}, redirect));
    auto res = Exchange(sim, LocationParams(auth)["code"], redirect, verifier);
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.Json()["error"], "invalid_grant");
  }
}

TEST(SimOAuth, BrowserFlowCodeIsSingleUse) {
  SimProcess sim;
  // Nothing has to listen on this port: the test client does not follow redirects and only reads
  // the Location header.
  std::string redirect = "http://127.0.0.1:45678/oauth2callback";
  auto auth = sim.Get(AuthPath({}, redirect));
  ASSERT_EQ(auth.status, 302);
  std::string code = LocationParams(auth)["code"];
  // The first exchange must succeed, or the refusal of the second would say nothing about reuse.
  EXPECT_EQ(Exchange(sim, code, redirect).status, 200);
  auto again = Exchange(sim, code, redirect);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.Json()["error"], "invalid_grant");
}

TEST(SimOAuth, TokenEndpointErrors) {
  SimProcess sim;
  std::string redirect = "http://127.0.0.1:45678/oauth2callback";
  struct Case {
    const char* name;
    std::string form;
    int status;
    const char* error;
  };
  // Two cases need a real code, and each gets its own, so the outcome of one cannot depend on
  // whether the other used its code up.
  std::string code1 = LocationParams(sim.Get(AuthPath({}, redirect)))["code"];
  std::string code2 = LocationParams(sim.Get(AuthPath({}, redirect)))["code"];
  // Each case breaks one thing and keeps the rest of its form valid, so the expected error has a
  // single cause. A failed client check gives 401; a bad grant gives 400.
  const Case cases[] = {
      {"wrong secret",
       Form({{"grant_type", "authorization_code"}, {"code", code1}, {"redirect_uri", redirect},
             {"client_id", ClientId()}, {"client_secret", "HLVCSX-wrong"}}),
       401, "invalid_client"},
      {"other redirect",
       Form({{"grant_type", "authorization_code"}, {"code", code2}, {"redirect_uri", redirect + "x"},
             {"client_id", ClientId()}, {"client_secret", ClientSecret()}}),
       400, "invalid_grant"},
      {"unknown code",
       Form({{"grant_type", "authorization_code"}, {"code", "4/0nope"}, {"redirect_uri", redirect},
             {"client_id", ClientId()}, {"client_secret", ClientSecret()}}),
       400, "invalid_grant"},
      {"unknown grant",
       Form({{"grant_type", "password"}, {"client_id", ClientId()}, {"client_secret", ClientSecret()}}), 400,
       "unsupported_grant_type"},
      {"unknown refresh token",
       Form({{"grant_type", "refresh_token"}, {"refresh_token", "1//nope"}, {"client_id", ClientId()},
             {"client_secret", ClientSecret()}}),
       400, "invalid_grant"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = sim.Post("/o/oauth2/token", c.form, "application/x-www-form-urlencoded");
    EXPECT_EQ(res.status, c.status) << res.body;
    EXPECT_EQ(res.Json()["error"], c.error);
    // A missing description would read as JSON null, which is not a string, so this also checks
    // that the field is present.
    EXPECT_TRUE(res.Json()["error_description"].is_string());
  }
}

TEST(SimOAuth, AuthorizationRefusals) {
  SimProcess sim;
  // An unknown client or a foreign redirect gets an error page, never a redirect.
  auto unknown = sim.Get(AuthPath({}, "http://127.0.0.1:1/cb", "someone-else"));
  EXPECT_EQ(unknown.status, 401);
  // Header returns "" for an absent header, so this means that no redirect was sent.
  EXPECT_EQ(unknown.Header("Location"), "");
  auto foreign = sim.Get(AuthPath({}, "https://attacker.example/cb"));
  EXPECT_EQ(foreign.status, 400);
  EXPECT_EQ(foreign.Header("Location"), "");

  // A denial requested through the admin API comes back as an error redirect with the state.
  ASSERT_EQ(sim.Post("/_sim/auth", R"({"denyNext": 1})").status, 200);
  auto denied = sim.Get(AuthPath({}, "http://127.0.0.1:45678/oauth2callback"));
  ASSERT_EQ(denied.status, 302);
  auto p = LocationParams(denied);
  EXPECT_EQ(p["error"], "access_denied");
  EXPECT_EQ(p["state"], "st-123");
  // Counting the key tells an absent code from one that is present but empty.
  EXPECT_EQ(p.count("code"), 0u);
  // Only the next one.
  EXPECT_FALSE(LocationParams(sim.Get(AuthPath({}, "http://127.0.0.1:45678/oauth2callback")))["code"].empty());
}

TEST(SimOAuth, RefreshKeepsTheRefreshToken) {
  SimProcess sim;
  std::string redirect = "http://127.0.0.1:45678/oauth2callback";
  // Only the JSON of the exchange is kept; its refresh token is used twice below.
  auto first = Exchange(sim, LocationParams(sim.Get(AuthPath({}, redirect)))["code"], redirect).Json();
  auto res = Refresh(sim, first["refresh_token"]);
  ASSERT_EQ(res.status, 200) << res.body;
  auto j = res.Json();
  EXPECT_NE(j["access_token"], first["access_token"]);
  // Without rotation the answer leaves the refresh token out, so a client has to keep the one from
  // the first exchange.
  EXPECT_FALSE(j.contains("refresh_token"));
  EXPECT_EQ(sim.Get("/v1/rindle/tasks", Bearer(j["access_token"])).status, 200);
  // Without rotation the same refresh token keeps working.
  EXPECT_EQ(Refresh(sim, first["refresh_token"]).status, 200);
}

// The order of the calls matters: the first refresh replaces the token, the old one is then
// refused, and the last call shows that this refused attempt did not revoke the replacement.
TEST(SimOAuth, RotatedRefreshTokenRevokesTheOldOne) {
  SimProcess sim({"--rotate-refresh-tokens"});
  std::string redirect = "http://127.0.0.1:45678/oauth2callback";
  auto first = Exchange(sim, LocationParams(sim.Get(AuthPath({}, redirect)))["code"], redirect).Json();
  auto second = Refresh(sim, first["refresh_token"]).Json();
  // Stops here if no new token came, since the comparisons below would then work on a missing
  // value.
  ASSERT_TRUE(second.contains("refresh_token"));
  EXPECT_NE(second["refresh_token"], first["refresh_token"]);
  EXPECT_EQ(Refresh(sim, first["refresh_token"]).Json()["error"], "invalid_grant");
  EXPECT_EQ(Refresh(sim, second["refresh_token"]).status, 200);
}

TEST(SimOAuth, BearerChecks) {
  SimProcess sim;
  struct Case {
    const char* name;
    Headers headers;
    // Whether the 401 body must contain one of kMarkers.
    bool marker;
  };
  // A lifetime of 0 seconds makes the second token expired on arrival. The newcomer's token is
  // freshly minted, yet it gets a 401 as well, just without a marker, like a request with no
  // credentials.
  const Case cases[] = {
      {"unknown token", Bearer("ya29.made-up"), true},
      {"expired token", Bearer(sim.MintToken("", 0)), true},
      {"account without repositories", Bearer(sim.MintToken("newcomer")), false},
      {"no credentials", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = sim.Get("/v1/rindle/tasks?page_size=5", c.headers);
    // Status and error code are the same in all four cases, so the marker is what sets them apart.
    EXPECT_EQ(res.status, 401);
    EXPECT_EQ(HasMarker(res.body), c.marker) << res.body;
    EXPECT_EQ(res.Json()["error"]["status"], "UNAUTHENTICATED");
  }
  // HasMarker is content with any of its words; this pins the exact one for an expired token.
  EXPECT_NE(sim.Get("/v1/rindle/tasks", Bearer(sim.MintToken("", 0))).body.find("token_expired"), std::string::npos);
  // The counter-check: the same call with a valid token works, so the refusals above come from the
  // credentials.
  EXPECT_EQ(sim.Get("/v1/rindle/tasks", Bearer(sim.MintToken())).status, 200);
}

}  // namespace
}  // namespace tolva::sim::testing
