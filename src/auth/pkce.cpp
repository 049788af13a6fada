/*
 * Makes the PKCE verifier and its challenge, and puts the challenge into the authorization URL.
 * The verifier stays with the caller, who must pass that same text to ExchangeCode so that the
 * provider can hash it and compare.
 */
#include "auth/pkce.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

namespace tolva::auth {
namespace {

std::string base64URLNoPadding(const unsigned char* data, size_t size) {
  // The extra byte holds the NUL that EVP_EncodeBlock writes. For 32 bytes the buffer is 4 * 11 +
  // 1 = 45, n is 44, and dropping one '=' leaves 43 characters.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

}  // namespace

base::Result<std::string> GeneratePKCEVerifier() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // This text stands when OpenSSL has queued no error; otherwise its own message overwrites it.
    char why[256] = "the random source failed";
    if (unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, why, sizeof why);
    return std::unexpected(base::Error::Wrap("failed to generate random bytes", base::Error(why)));
  }
  return base64URLNoPadding(bytes.data(), bytes.size());
}

std::string GeneratePKCEChallenge(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64URLNoPadding(digest.data(), digest.size());
}

std::string GetAuthURLWithPKCE(const OAuthConfig& config, std::string_view state, std::string_view challenge) {
  return AuthCodeURL(config, state,
                     {{"access_type", "offline"},
                      {"prompt", "consent"},
                      {"code_challenge", std::string(challenge)},
                      {"code_challenge_method", "S256"}});
}

}  // namespace tolva::auth
