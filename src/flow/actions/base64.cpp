/*
 * Decodes Base64 in groups of up to four symbols, using a 256-entry table built at compile time.
 * Each pass of the outer loop gathers one group, packs it into 24 bits and emits one to three
 * bytes. An error returns the input offset and drops whatever was decoded so far.
 */
#include "flow/actions/base64.h"

#include <array>
#include <cstdint>

namespace tolva::flow::actions {

namespace {

// Cannot clash with a real symbol value, since those run from 0 to 63.
constexpr uint8_t kInvalid = 0xff;

constexpr std::array<uint8_t, 256> DecodeMap() {
  std::array<uint8_t, 256> map{};
  for (auto& v : map) v = kInvalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The cast to unsigned matters where char is signed: a byte above 0x7f would otherwise give a
  // wrong index.
  for (size_t i = 0; i < alphabet.size(); ++i) map[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  return map;
}

constexpr auto kDecodeMap = DecodeMap();

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

base::Error Corrupt(size_t at) { return base::Error("illegal base64 data at input byte " + std::to_string(at)); }

}  // namespace

base::Result<std::string> DecodeBase64(std::string_view src) {
  std::string out;
  out.reserve(src.size() / 4 * 3);
  size_t si = 0;
  for (;;) {
    // One quantum: up to four symbols, line breaks skipped, perhaps ended by padding.
    uint8_t sym[4] = {0, 0, 0, 0};
    size_t have = 0;
    bool padded = false;
    while (have < 4) {
      if (si == src.size()) {
        // Input may end only between groups, so empty input gives an empty string. Inside a group
        // it is an error: "QUJDRA" stops with two symbols in hand and reports byte 4.
        if (have == 0) return out;
        return std::unexpected(Corrupt(si - have));
      }
      char in = src[si++];
      uint8_t v = kDecodeMap[static_cast<uint8_t>(in)];
      if (v != kInvalid) {
        sym[have++] = v;
        continue;
      }
      if (IsLineBreak(in)) continue;
      // One symbol carries six bits, less than a byte, so padding needs at least two symbols
      // before it.
      if (in != '=' || have < 2) return std::unexpected(Corrupt(si - 1));
      if (have == 2) {  // a second "=" must follow
        while (si < src.size() && IsLineBreak(src[si])) ++si;
        if (si == src.size()) return std::unexpected(Corrupt(src.size()));
        if (src[si] != '=') return std::unexpected(Corrupt(si - 1));
        ++si;
      }
      while (si < src.size() && IsLineBreak(src[si])) ++si;
      if (si < src.size()) return std::unexpected(Corrupt(si));
      padded = true;
      break;
    }
    // Absent symbols stay zero. For "QQ==" both symbols are 16, which packs to 4259840; shifted
    // right by 16 that is 65, the single byte "A".
    uint32_t val = uint32_t{sym[0]} << 18 | uint32_t{sym[1]} << 12 | uint32_t{sym[2]} << 6 | sym[3];
    out += static_cast<char>(val >> 16);
    if (have >= 3) out += static_cast<char>(val >> 8 & 0xff);
    if (have == 4) out += static_cast<char>(val & 0xff);
    if (padded) return out;
  }
}

}  // namespace tolva::flow::actions
