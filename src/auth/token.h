// The OAuth token as the token endpoint returns it, its stored JSON form, and the rules for
// using it: when it counts as expired and how it is written into the Authorization header.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "flow/time.h"

namespace tolva::auth {

struct Token {
  std::string AccessToken;
  std::string TokenType;     // usually "Bearer"; may be empty
  std::string RefreshToken;  // may be empty
  // When the access token stops being valid; nullopt is the zero time: it does not expire.
  std::optional<flow::Time> Expiry;
  int64_t ExpiresIn = 0;  // lifetime in seconds as the endpoint gave it; 0 when unknown

  bool operator==(const Token&) const = default;
};

// How early a token counts as expired, so that it does not run out while a request is on its way.
inline constexpr std::chrono::seconds kExpiryMargin{10};

// The stored JSON text: access_token, token_type, refresh_token, expiry, expires_in in that
// order; empty strings and a zero expires_in are left out, the zero expiry is
// "0001-01-01T00:00:00Z".
std::string EncodeToken(const Token& token);
// Reads the stored JSON text. Missing keys leave fields empty, unknown keys are ignored; text
// that is not a JSON object or an expiry that is not a time makes it unreadable.
base::Result<Token> DecodeToken(std::string_view text);

// A token is usable when it has an access token and does not expire within the margin.
bool IsUsable(const Token& token, flow::Time now);

// The Authorization header value: "Bearer <token>" unless the stored type says otherwise.
std::string AuthorizationValue(const Token& token);

// The expiry as the logs show it.
std::string ExpiryText(const std::optional<flow::Time>& expiry);

}  // namespace tolva::auth
