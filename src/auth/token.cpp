#include "auth/token.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "flow/wire.h"

namespace tolva::auth {
namespace {

constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

// Times are kept in nanoseconds, which reach only the years 1678 to 2261. The zero time
// (year 1) means "never expires"; other times outside the range are clamped, so a far-future
// expiry stays in the future and an ancient one stays in the past.
base::Result<std::optional<flow::Time>> parseExpiry(const std::string& text) {
  auto t = flow::ParseRFC3339(text);
  if (t) return std::optional<flow::Time>(*t);
  if (!t.error().is(flow::kTimeOutOfRangeKind)) return std::unexpected(t.error());
  if (text.starts_with("0001-")) return std::optional<flow::Time>();
  if (text < "1678") return std::optional<flow::Time>(flow::Time::min());
  return std::optional<flow::Time>(flow::Time::max());
}

base::Status readString(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) return base::Fail(fmt::format("json: the value of \"{}\" is not a string", key));
  out = it->get<std::string>();
  return {};
}

}  // namespace

std::string EncodeToken(const Token& token) {
  nlohmann::ordered_json j;
  j["access_token"] = token.AccessToken;
  if (!token.TokenType.empty()) j["token_type"] = token.TokenType;
  if (!token.RefreshToken.empty()) j["refresh_token"] = token.RefreshToken;
  j["expiry"] = token.Expiry ? flow::FormatRFC3339(*token.Expiry) : std::string(kZeroTime);
  if (token.ExpiresIn != 0) j["expires_in"] = token.ExpiresIn;
  return flow::DumpJSON(j);
}

base::Result<Token> DecodeToken(std::string_view text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's own message quotes the text around the fault, which is part of a secret.
    return base::Fail(fmt::format("json: the stored token is not valid JSON (error at byte {})", e.byte));
  } catch (const nlohmann::json::exception&) {
    return base::Fail("json: the stored token is not valid JSON");
  }
  if (!j.is_object()) return base::Fail("json: the token is not a JSON object");
  Token token;
  for (auto [key, field] : {std::pair{"access_token", &token.AccessToken}, std::pair{"token_type", &token.TokenType},
                            std::pair{"refresh_token", &token.RefreshToken}}) {
    if (auto st = readString(j, key, *field); !st) return std::unexpected(st.error());
  }
  std::string expiry;
  if (auto st = readString(j, "expiry", expiry); !st) return std::unexpected(st.error());
  if (!expiry.empty()) {
    auto parsed = parseExpiry(expiry);
    if (!parsed) return std::unexpected(parsed.error());
    token.Expiry = *parsed;
  }
  if (auto it = j.find("expires_in"); it != j.end() && !it->is_null()) {
    if (!it->is_number_integer()) return base::Fail("json: the value of \"expires_in\" is not an integer");
    token.ExpiresIn = it->get<int64_t>();
  }
  return token;
}

bool IsUsable(const Token& token, flow::Time now) {
  if (token.AccessToken.empty()) return false;
  if (!token.Expiry) return true;
  // Added to `now` rather than taken from the expiry, which may sit at the bottom of the range.
  return now + kExpiryMargin <= *token.Expiry;
}

std::string AuthorizationValue(const Token& token) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  };
  std::string type = lower(token.TokenType);
  std::string shown = token.TokenType;
  if (type.empty() || type == "bearer") shown = "Bearer";
  else if (type == "mac") shown = "MAC";
  else if (type == "basic") shown = "Basic";
  return shown + " " + token.AccessToken;
}

std::string ExpiryText(const std::optional<flow::Time>& expiry) {
  return expiry ? flow::FormatRFC3339(*expiry) : std::string(kZeroTime);
}

}  // namespace tolva::auth
