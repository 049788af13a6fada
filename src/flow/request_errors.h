// The errors of the request machinery: fixed texts that tell the user what to do, and the
// translation of transport failures and error statuses.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace tolva::flow {

inline constexpr const char* kNotLoggedInKind = "flow.not_logged_in";
inline constexpr const char* kTokenExpiredKind = "flow.token_expired";
// The service answered 404: what was asked for (a session, mostly) does not exist.
inline constexpr const char* kNotFoundKind = "flow.not_found";

// The identity provider's error codes that mean the sign-in is no longer good, in this order.
inline constexpr std::array<std::string_view, 6> kOAuthErrorMarkers = {
    "unauthorized_client", "invalid_grant", "invalid_token", "token_expired", "access_denied", "invalid_client"};

// A request without a client: the user has not signed in (the same text for GET and POST).
base::Error NotLoggedInError();
// The sign-in has expired or was revoked.
base::Error TokenExpiredError();

// True when at least one entry occurs in `text`; an empty entry always does, an empty list never.
template <typename List>
bool containsAny(std::string_view text, const List& list) {
  for (std::string_view entry : list) {
    if (text.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

// The error a failed transport call reports: the token-expired text when the client's token
// refresh was rejected ("oauth2:" and a marker), otherwise "failed to execute request: ...".
std::optional<base::Error> wrapRequestError(const std::optional<base::Error>& err);
base::Error wrapRequestError(const base::Error& err);

// The error of a response whose status is not 2xx, with a hint for 401; a 404 is of kind
// kNotFoundKind.
base::Error buildErrorMessage(int status, std::string_view body);

}  // namespace tolva::flow
