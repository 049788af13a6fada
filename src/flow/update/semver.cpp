/*
 * Parses release tags strictly and orders them by semantic version precedence. Parse cuts a tag
 * into its parts and rejects malformed ones; CompareVersions then goes through major, minor, patch
 * and the pre-release identifiers until one differs. Numbers stay digit strings throughout, so a
 * number of any length compares without overflow.
 */
#include "flow/update/semver.h"

#include <optional>
#include <string>
#include <vector>

namespace tolva::flow::update {
namespace {

// The "0" defaults make "v1" equal to "v1.0.0". `pre` holds views into the text given to Parse, so
// a Version must not outlive that text.
struct Version {
  std::string major, minor = "0", patch = "0";
  std::vector<std::string_view> pre;
};

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "0" and "10" pass, "01" does not. CompareNumbers depends on this, as it takes the longer number
// for the larger.
bool IsNumber(std::string_view s) { return IsDigits(s) && (s.size() == 1 || s[0] != '0'); }

bool IsIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Splits dot-separated identifiers; each must be non-empty and made of [0-9A-Za-z-].
std::optional<std::vector<std::string_view>> Identifiers(std::string_view s, bool numeric_without_zeros) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Also refuses empty input, so "v1.2.3-" and "v1.2.3-a..b" are both invalid.
    if (id.empty()) return std::nullopt;
    for (char c : id) {
      if (!IsIdentifierChar(c)) return std::nullopt;
    }
    // Applies to pre-releases only: "-01" is refused, while "-01a" and the build suffix "+001" are
    // allowed.
    if (numeric_without_zeros && IsDigits(id) && !IsNumber(id)) return std::nullopt;
    out.push_back(id);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

std::optional<Version> Parse(std::string_view v) {
  if (v.empty() || v[0] != 'v') return std::nullopt;
  v.remove_prefix(1);
  std::string_view build, pre;
  bool has_build = false;
  // The build suffix has to come off before the search for '-', because it may contain hyphens:
  // "v1.2.3+a-b" has no pre-release.
  if (size_t plus = v.find('+'); plus != std::string_view::npos) {
    build = v.substr(plus + 1);
    v = v.substr(0, plus);
    if (!Identifiers(build, false)) return std::nullopt;
    has_build = true;
  }
  bool has_pre = false;
  if (size_t dash = v.find('-'); dash != std::string_view::npos) {
    pre = v.substr(dash + 1);
    v = v.substr(0, dash);
    has_pre = true;
  }
  Version out;
  std::vector<std::string_view> numbers;
  size_t start = 0;
  for (;;) {
    size_t dot = v.find('.', start);
    // A trailing dot, as in "v1.", adds an empty number, which IsNumber rejects below.
    numbers.push_back(v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (numbers.size() > 3) return std::nullopt;
  for (auto n : numbers) {
    if (!IsNumber(n)) return std::nullopt;
  }
  if ((has_pre || has_build) && numbers.size() != 3) return std::nullopt;
  out.major = numbers[0];
  if (numbers.size() > 1) out.minor = numbers[1];
  if (numbers.size() > 2) out.patch = numbers[2];
  if (has_pre) {
    auto ids = Identifiers(pre, true);
    if (!ids) return std::nullopt;
    out.pre = *ids;
  }
  return out;
}

// Numbers without leading zeros compare by length first, then digit by digit.
int CompareNumbers(std::string_view a, std::string_view b) {
  // "10" beats "9" on length alone, where a plain text comparison would put it lower.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int ComparePre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // A version without a pre-release ranks above one that has it: v1.0.0 is greater than
  // v1.0.0-rc.1.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = IsDigits(a[i]), bn = IsDigits(b[i]);
    int c = 0;
    if (an && bn) {
      c = CompareNumbers(a[i], b[i]);
    } else if (an != bn) {
      // A numeric identifier ranks below one with letters or hyphens, so "1" is lower than
      // "alpha".
      c = an ? -1 : 1;
    } else {
      c = a[i].compare(b[i]) < 0 ? -1 : (a[i] == b[i] ? 0 : 1);
    }
    if (c != 0) return c;
  }
  // When all shared identifiers are equal, the longer list wins: "rc" is lower than "rc.1".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool IsValidVersion(std::string_view v) { return Parse(v).has_value(); }

int CompareVersions(std::string_view a, std::string_view b) {
  auto va = Parse(a), vb = Parse(b);
  if (!va || !vb) return va.has_value() == vb.has_value() ? 0 : (va ? 1 : -1);
  if (int c = CompareNumbers(va->major, vb->major)) return c;
  if (int c = CompareNumbers(va->minor, vb->minor)) return c;
  if (int c = CompareNumbers(va->patch, vb->patch)) return c;
  return ComparePre(va->pre, vb->pre);
}

}  // namespace tolva::flow::update
