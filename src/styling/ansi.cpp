#include "styling/ansi.h"

#include <algorithm>
#include <vector>

#include <utf8proc.h>

#include <cstdio>
#include <utility>

namespace tolva::styling {
namespace {

// A string introduced by ESC P, X, ], ^ or _ ends at BEL (OSC only, by custom) or ST (ESC \).
size_t StringSequenceEnd(std::string_view s, size_t start) {
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] == '\a') return i + 1;
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
  }
  return s.size();
}

// The code point of the UTF-8 character at s[i] and its length in bytes; length 0 for a byte
// that starts no character.
std::pair<int32_t, size_t> CharAt(std::string_view s, size_t i) {
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  return {cp, n > 0 ? static_cast<size_t>(n) : 0};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

size_t EscapeLength(std::string_view s, size_t pos) {
  if (pos >= s.size() || s[pos] != '\x1b') return 0;
  if (pos + 1 >= s.size()) return 1;
  char kind = s[pos + 1];
  if (kind == '[') {
    size_t i = pos + 2;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x3f) ++i;
    if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x40 && static_cast<unsigned char>(s[i]) <= 0x7e) ++i;
    return i - pos;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') return StringSequenceEnd(s, pos + 2) - pos;
  size_t i = pos + 1;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x2f) ++i;
  if (i < s.size()) ++i;
  return i - pos;
}

bool IsSgr(std::string_view seq) { return seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm'; }

bool IsSgrReset(std::string_view seq) { return seq == "\x1b[m" || seq == "\x1b[0m"; }

bool IsPlainSgr(std::string_view seq) {
  if (seq.size() < 3 || seq[0] != '\x1b' || seq[1] != '[' || seq.back() != 'm') return false;
  std::string_view params = seq.substr(2, seq.size() - 3);
  // Only digits and separators: a private marker ("<", "=", ">", "?") or an intermediate byte
  // makes it another command, such as xterm's key modes (ESC [ > 4 ; 2 m), which outlive us.
  if (params.find_first_not_of("0123456789;:") != std::string_view::npos) return false;
  // Walk the parameters, skipping the arguments of extended colours (38;5;n, 38;2;r;g;b), so
  // that the 8 of colour number 8 is not taken for conceal.
  std::vector<long> values;
  for (size_t i = 0; i <= params.size();) {
    size_t end = params.find(';', i);
    if (end == std::string_view::npos) end = params.size();
    std::string_view param = params.substr(i, end - i);
    std::string_view first = param.substr(0, param.find(':'));
    long v = 0;
    for (char c : first) v = std::min(v * 10 + (c - '0'), 100000L);
    bool sub = param.find(':') != std::string_view::npos;  // sub-parameters carry their own arguments
    if (sub && v == 8) return false;
    values.push_back(sub ? -1 - v : v);
    i = end + 1;
  }
  for (size_t k = 0; k < values.size(); ++k) {
    long v = values[k];
    if (v == 8) return false;  // conceal hides text the user should see
    if ((v == 38 || v == 48 || v == 58) && k + 1 < values.size()) {
      if (values[k + 1] == 5) {
        k += 2;
      } else if (values[k + 1] == 2) {
        k += 4;
      }
    }
  }
  return true;
}

std::string Strip(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (size_t n = EscapeLength(s, i)) {
      i += n;
      continue;
    }
    out.push_back(s[i++]);
  }
  return out;
}

namespace {

// Characters that draw nothing or reorder what follows them: bidirectional marks, embeddings,
// overrides and isolates, zero-width spaces and joiners, line and paragraph separators, the byte
// order mark and the interlinear annotation marks.
bool IsInvisibleFormat(uint32_t cp) {
  return cp == 0x061c || cp == 0x180e || (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) ||
         (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff ||
         (cp >= 0xfff9 && cp <= 0xfffb);
}

}  // namespace

std::string Visible(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) {
      out.push_back(s[i++]);
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      // The Control Pictures block: U+2400 + c for C0, U+2421 for DEL.
      unsigned symbol = c == 0x7f ? 0x21 : c;
      out += "\xE2\x90";
      out += static_cast<char>(0x80 + symbol);
      ++i;
      continue;
    }
    auto [cp, n] = CharAt(s, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (cp < 0xa0) {
      out += kReplacement;  // C1 controls
    } else if (IsInvisibleFormat(cp)) {
      char code[16];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(cp));
      out += code;
    } else {
      out += s.substr(i, n);
    }
    i += n;
  }
  return out;
}

std::string Sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (size_t n = EscapeLength(s, i)) {
      if (IsPlainSgr(s.substr(i, n))) out.append(s.substr(i, n));
      i += n;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    // Only whole characters are kept: a stray byte becomes U+FFFD, so that dropping what lay
    // between two stray bytes can never join them into a character that was not in the text,
    // such as a C1 control.
    auto [cp, n] = CharAt(s, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (cp >= 0xa0) out.append(s.substr(i, n));  // C1 controls are dropped
    i += n;
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence starting at s[i] (a non-ASCII lead byte), or 0.
size_t Utf8Length(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;  // no surrogates
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
  }
  return n;
}

}  // namespace

std::string StripTerminalControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (size_t n = EscapeLength(s, i)) {
      i += n;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c >= 0x20 && c != 0x7f) || c == '\n' || c == '\t') out.push_back(s[i]);
      ++i;
      continue;
    }
    size_t n = Utf8Length(s, i);
    if (n == 0) {
      out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    bool c1 = c == 0xc2 && static_cast<unsigned char>(s[i + 1]) <= 0x9f;
    if (!c1) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace tolva::styling
