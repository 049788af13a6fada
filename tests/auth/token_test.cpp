/*
 * Checks the token's JSON form, its expiry rule and the Authorization header value built from it.
 * The JSON cases run both ways: a token is encoded and compared byte for byte, then the same text
 * is decoded and must equal the token it came from. Validity tests pass the current time in as an
 * argument, so results do not depend on when they run. Most tests are tables whose failure output
 * carries the input or the case name.
 */
#include "auth/token.h"

#include <gtest/gtest.h>

namespace tolva::auth {
namespace {

using namespace std::chrono;

// Dereferences the parse result unchecked, so pass only valid RFC 3339 text.
flow::Time At(std::string_view text) { return *flow::ParseRFC3339(text); }

TEST(TokenJson, KeysInOrderAndEmptyFieldsLeftOut) {
  struct Case {
    Token token;
    std::string json;
  };
  // An empty type, an empty refresh token and a zero ExpiresIn are left out, but access_token and
  // expiry are written even when unset. An unset expiry becomes 0001-01-01T00:00:00Z. Fractions
  // lose trailing zeros (.5) yet keep all nine digits when needed.
  const Case cases[] = {
      {Token{.AccessToken = "a1", .TokenType = "Bearer", .RefreshToken = "r1",
             .Expiry = At("2026-12-16T10:20:30.5Z"), .ExpiresIn = 3599},
       R"({"access_token":"a1","token_type":"Bearer","refresh_token":"r1","expiry":"2026-12-16T10:20:30.5Z","expires_in":3599})"},
      {Token{.AccessToken = "a2", .TokenType = "Bearer"},
       R"({"access_token":"a2","token_type":"Bearer","expiry":"0001-01-01T00:00:00Z"})"},
      {Token{}, R"({"access_token":"","expiry":"0001-01-01T00:00:00Z"})"},
      {Token{.AccessToken = "a3", .Expiry = At("2026-01-02T03:04:05.123456789Z")},
       R"({"access_token":"a3","expiry":"2026-01-02T03:04:05.123456789Z"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeToken(c.token), c.json);
    auto back = DecodeToken(c.json);
    ASSERT_TRUE(back) << back.error().message();
    // For the cases without an expiry this also proves that the year 1 text decodes back to an
    // unset Expiry, not to a real time long past.
    EXPECT_EQ(*back, c.token) << c.json;
  }
}

TEST(TokenJson, ReadsOffsetsIgnoresUnknownKeysAndLeavesMissingOnesEmpty) {
  auto t = DecodeToken(R"({"scope":"x","expiry":"2026-12-16T12:00:00+02:00","access_token":"a","id_token":"i"})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->AccessToken, "a");
  EXPECT_EQ(t->TokenType, "");
  EXPECT_EQ(t->RefreshToken, "");
  // Noon at +02:00 is 10:00 UTC, so the offset is applied, not dropped.
  EXPECT_EQ(t->Expiry, At("2026-12-16T10:00:00Z"));
  EXPECT_EQ(t->ExpiresIn, 0);

  auto no_expiry = DecodeToken(R"({"access_token":"a"})");
  ASSERT_TRUE(no_expiry);
  EXPECT_FALSE(no_expiry->Expiry.has_value());
}

TEST(TokenJson, TimesBeyondTheClockRangeKeepTheirSide) {
  auto far = DecodeToken(R"({"access_token":"a","expiry":"3000-01-01T00:00:00Z"})");
  ASSERT_TRUE(far);
  // A signed 64-bit count of nanoseconds from 1970 ends in 2262 and starts in 1677. Years 3000 and
  // 1500 fall outside it, and a wrapped value could turn a far future expiry into a past one or
  // the reverse.
  EXPECT_TRUE(IsUsable(*far, At("2200-01-01T00:00:00Z")));
  auto old = DecodeToken(R"({"access_token":"a","expiry":"1500-01-01T00:00:00Z"})");
  ASSERT_TRUE(old);
  EXPECT_FALSE(IsUsable(*old, At("2000-01-01T00:00:00Z")));
}

TEST(TokenJson, UnreadableTexts) {
  // Covers text that is not JSON, JSON that is not an object, dates that do not parse (month 13)
  // and known keys with the wrong type.
  const char* cases[] = {
      "",
      "not json",
      "[]",
      R"({"access_token":"a","expiry":"yesterday"})",
      R"({"access_token":"a","expiry":"2026-13-01T00:00:00Z"})",
      R"({"access_token":7,"expiry":"0001-01-01T00:00:00Z"})",
      R"({"access_token":"a","expires_in":"soon"})",
  };
  for (const char* text : cases) EXPECT_FALSE(DecodeToken(text)) << text;
}

TEST(TokenValidity, TenSecondMargin) {
  const flow::Time now = At("2026-12-16T10:00:00Z");
  struct Case {
    const char* name;
    Token token;
    bool usable;
  };
  // The margin is inclusive: with 10s left the token is usable, with 9.999s it is not. Without an
  // access token the expiry does not matter.
  const Case cases[] = {
      {"zero expiry never expires", Token{.AccessToken = "a"}, true},
      {"expires in 60s", Token{.AccessToken = "a", .Expiry = now + 60s}, true},
      {"expires in exactly 10s", Token{.AccessToken = "a", .Expiry = now + 10s}, true},
      {"expires in 9.999s", Token{.AccessToken = "a", .Expiry = now + 9999ms}, false},
      {"expires in 5s", Token{.AccessToken = "a", .Expiry = now + 5s}, false},
      {"expired", Token{.AccessToken = "a", .Expiry = now - 1h}, false},
      {"no access token", Token{.RefreshToken = "r"}, false},
      {"no access token, far expiry", Token{.Expiry = now + 1h}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUsable(c.token, now), c.usable) << c.name;
}

TEST(TokenHeader, TypeSpellings) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Bearer tok"},     {"bearer", "Bearer tok"}, {"BEARER", "Bearer tok"}, {"Bearer", "Bearer tok"},
      {"mac", "MAC tok"},     {"Mac", "MAC tok"},       {"basic", "Basic tok"},   {"BASIC", "Basic tok"},
      {"DPoP", "DPoP tok"},
  };
  // An empty type falls back to Bearer; bearer, mac and basic are matched without regard to case
  // and written in one spelling. DPoP goes through as given.
  for (auto [type, header] : cases) EXPECT_EQ(AuthorizationValue(Token{.AccessToken = "tok", .TokenType = type}), header);
}

}  // namespace
}  // namespace tolva::auth
