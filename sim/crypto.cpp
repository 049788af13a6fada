/*
 * Wraps OpenSSL's digest, Base64 and random functions in string-based helpers. Tokens and PKCE
 * challenges both pass through the same URL-safe encoder, and a failing random source throws
 * instead of yielding weak bytes.
 */
#include "sim/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <stdexcept>

namespace tolva::sim {

std::string Sha256(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string Sha256Hex(std::string_view data) {
  static const char* hex = "0123456789abcdef";
  std::string raw = Sha256(data), out;
  // The unsigned type keeps bytes from 0x80 up from becoming negative indexes; 0xaf gives "af".
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string Base64UrlNoPad(std::string_view data) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes. A 32-byte digest needs 45 bytes, encodes to 44 characters and keeps 43 once its
  // padding is dropped.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("the system's random source failed");
  return out;
}

std::string RandomToken(size_t n) { return Base64UrlNoPad(RandomBytes(n)); }

uint64_t RandomU64() {
  for (;;) {
    std::string b = RandomBytes(8);
    uint64_t v;
    std::memcpy(&v, b.data(), sizeof v);
    // Zero is drawn again, so callers can rely on a non-zero value.
    if (v != 0) return v;
  }
}

std::string PkceS256(std::string_view verifier) { return Base64UrlNoPad(Sha256(verifier)); }

}  // namespace tolva::sim
