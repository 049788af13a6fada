// PKCE (RFC 7636) for both login flows: the code travels through the user's hands in the manual
// flow and past other local processes' reach in the browser flow.
#pragma once

#include <string>
#include <string_view>

#include "auth/oauth.h"
#include "base/error.h"

namespace tolva::auth {

// 32 bytes from the system's cryptographic random source, URL-safe Base64 without padding (43
// characters).
base::Result<std::string> GeneratePKCEVerifier();
// SHA-256 of the verifier's text, encoded the same way (method "S256").
std::string GeneratePKCEChallenge(std::string_view verifier);
// The authorization URL of both flows: offline access, consent prompt and the S256 challenge.
std::string GetAuthURLWithPKCE(const OAuthConfig& config, std::string_view state, std::string_view challenge);

}  // namespace tolva::auth
