/*
 * Checks the PKCE helpers and the authorization URLs built from an OAuthConfig. Whole URLs are
 * compared as strings, which works because the query keys come out sorted.
 */
#include "auth/pkce.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolva::auth {
namespace {

// Accepts the base64url alphabet without padding, so plus, slash and equals signs fail. The cast
// matters because isalnum is undefined for negative char values.
bool UrlSafe(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

TEST(Pkce, Rfc7636AppendixB) {
  EXPECT_EQ(GeneratePKCEChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// A SHA-256 digest has 32 bytes: ten groups of three give 40 characters and the last two bytes
// give 3, so 43 without padding. That is also the shortest verifier RFC 7636 allows.
TEST(Pkce, VerifiersAreFreshUrlSafeAnd43Long) {
  auto a = GeneratePKCEVerifier(), b = GeneratePKCEVerifier();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const auto& s : {*a, GeneratePKCEChallenge(*a)}) {
    EXPECT_EQ(s.size(), 43u) << s;
    EXPECT_TRUE(UrlSafe(s)) << s;
  }
}

OAuthConfig Config() {
  return OAuthConfig{.ClientID = "cid.apps", .ClientSecret = "sec", .AuthURL = "https://idp.example/o/auth",
                     .TokenURL = "https://idp.example/o/token", .RedirectURL = "http://127.0.0.1:8765/authcode.html",
                     .Scopes = {"https://idp.example/auth/rindle"}};
}

// The state contains a slash and an equals sign to show the escaping: st/1= becomes st%2F1%3D.
TEST(AuthURL, ManualFlowCarriesTheChallengeWithKeysSorted) {
  EXPECT_EQ(GetAuthURLWithPKCE(Config(), "st/1=", "chal"),
            "https://idp.example/o/auth?access_type=offline&client_id=cid.apps&code_challenge=chal"
            "&code_challenge_method=S256&prompt=consent&redirect_uri=http%3A%2F%2F127.0.0.1%3A8765%2Fauthcode.html"
            "&response_type=code&scope=https%3A%2F%2Fidp.example%2Fauth%2Frindle&state=st%2F1%3D");
}

// AuthCodeURL adds no challenge by itself; extra parameters come from the caller and are sorted in
// among the rest. The scopes a and b are joined by a space, which is encoded as a plus sign.
TEST(AuthURL, BrowserFlowHasNoChallengeAndJoinsScopesWithSpaces) {
  OAuthConfig c = Config();
  c.RedirectURL = "http://127.0.0.1:4321/oauth2callback";
  c.Scopes = {"a", "b"};
  EXPECT_EQ(AuthCodeURL(c, "st", {{"access_type", "offline"}, {"prompt", "consent"}}),
            "https://idp.example/o/auth?access_type=offline&client_id=cid.apps&prompt=consent"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4321%2Foauth2callback&response_type=code&scope=a+b&state=st");
}

}  // namespace
}  // namespace tolva::auth
