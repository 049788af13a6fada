// Hashes, encodings and random values for tokens, codes, ids and checksums.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::sim {

// Raw 32-byte SHA-256 digest.
std::string Sha256(std::string_view data);
// SHA-256 as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);
// URL-safe Base64 without padding (the PKCE and token alphabet).
std::string Base64UrlNoPad(std::string_view data);
// `n` bytes from the system's cryptographic random source.
std::string RandomBytes(size_t n);
// A URL-safe random text made of `n` random bytes.
std::string RandomToken(size_t n);
// A uniformly random 64-bit number (never zero).
uint64_t RandomU64();
// The S256 challenge of a PKCE verifier.
std::string PkceS256(std::string_view verifier);

}  // namespace tolva::sim
