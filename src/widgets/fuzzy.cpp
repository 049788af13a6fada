#include "widgets/fuzzy.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tolva::widgets {
namespace {

constexpr int kMatch = 16;
constexpr int kAdjacent = 12;
constexpr int kWordStart = 8;
constexpr int kTextStart = 10;
constexpr int kGapPenalty = 1;
constexpr int kMaxGapPenalty = 8;
constexpr int kLeadingPenalty = 1;
constexpr int kMaxLeadingPenalty = 10;

int32_t FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

struct Char {
  int32_t folded;  // lower case
  int32_t raw;
  int byte;
};

// Decodes into `out`; bytes that are not UTF-8 become one character each.
void Decode(std::string_view s, std::vector<Char>& out) {
  out.clear();
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back({FoldAscii(c), c, static_cast<int>(i)});
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                          static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
      out.push_back({-static_cast<int32_t>(c), -static_cast<int32_t>(c), static_cast<int>(i)});
      ++i;
      continue;
    }
    out.push_back({utf8proc_tolower(cp), cp, static_cast<int>(i)});
    i += static_cast<size_t>(n);
  }
}

// A decoded text, and plain ASCII text read in place: the matcher sees both the same way.
struct DecodedText {
  const std::vector<Char>& chars;
  size_t size() const { return chars.size(); }
  int32_t folded(size_t i) const { return chars[i].folded; }
  int32_t raw(size_t i) const { return chars[i].raw; }
  int byte(size_t i) const { return chars[i].byte; }
};
struct AsciiText {
  std::string_view s;
  size_t size() const { return s.size(); }
  int32_t folded(size_t i) const { return FoldAscii(static_cast<unsigned char>(s[i])); }
  int32_t raw(size_t i) const { return static_cast<unsigned char>(s[i]); }
  int byte(size_t i) const { return static_cast<int>(i); }
};

bool IsSeparator(int32_t c) {
  return c == ' ' || c == '-' || c == '_' || c == '/' || c == '.' || c == ':' || c == '\t' || c == '(' || c == '[';
}

bool IsUpper(int32_t c) { return c < 0x80 ? (c >= 'A' && c <= 'Z') : utf8proc_isupper(c); }
bool IsLower(int32_t c) { return c < 0x80 ? (c >= 'a' && c <= 'z') : utf8proc_islower(c); }

template <typename Text>
bool IsWordStart(const Text& t, size_t i) {
  if (i == 0) return true;
  int32_t prev = t.raw(i - 1);
  int32_t cur = t.raw(i);
  return IsSeparator(prev) || (IsUpper(cur) && IsLower(prev));
}

enum class Quick { No, AsciiText, OtherText };

// A quick no for plain ASCII text that lacks the pattern's characters in order; texts with
// other characters (whose lower case may be ASCII, like the Kelvin sign) always get a full look.
Quick QuickCheck(std::string_view asciiPattern, std::string_view text) {
  size_t k = 0;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return Quick::OtherText;
    if (k < asciiPattern.size() && FoldAscii(c) == static_cast<unsigned char>(asciiPattern[k])) ++k;
  }
  return k == asciiPattern.size() ? Quick::AsciiText : Quick::No;
}

// Scores a match of `p` in `t`; `pos` is scratch space. With `bytes`, also the byte offsets
// of the matched characters.
template <typename Text>
bool MatchText(const std::vector<Char>& p, const Text& t, std::vector<size_t>& pos, int& score, std::vector<int>* bytes) {
  score = 0;
  if (bytes) bytes->clear();
  if (p.empty()) return true;
  // The earliest end of a complete match...
  size_t pi = 0, end = 0;
  for (size_t ti = 0; ti < t.size(); ++ti) {
    if (t.folded(ti) == p[pi].folded && ++pi == p.size()) {
      end = ti;
      break;
    }
  }
  if (pi < p.size()) return false;
  // ...and, walking back from it, the latest start: the tightest window ending there.
  pos.resize(p.size());
  size_t ti = end + 1;
  for (size_t k = p.size(); k-- > 0;) {
    do {
      --ti;
    } while (t.folded(ti) != p[k].folded);
    pos[k] = ti;
  }
  for (size_t k = 0; k < pos.size(); ++k) {
    score += kMatch;
    if (pos[k] == 0) score += kTextStart;
    else if (IsWordStart(t, pos[k])) score += kWordStart;
    if (k > 0) {
      size_t gap = pos[k] - pos[k - 1] - 1;
      if (gap == 0) score += kAdjacent;
      else score -= std::min(static_cast<int>(gap) * kGapPenalty, kMaxGapPenalty);
    }
    if (bytes) bytes->push_back(t.byte(pos[k]));
  }
  score -= std::min(static_cast<int>(pos[0]) * kLeadingPenalty, kMaxLeadingPenalty);
  return true;
}

}  // namespace

bool FuzzyMatchText(std::string_view pattern, std::string_view text, FuzzyMatch& out) {
  std::vector<Char> p, t;
  std::vector<size_t> pos;
  Decode(pattern, p);
  Decode(text, t);
  return MatchText(p, DecodedText{t}, pos, out.Score, &out.MatchedBytes);
}

std::vector<FuzzyMatch> FuzzyFind(std::string_view pattern, const std::vector<std::string_view>& texts) {
  std::vector<Char> p, t;
  Decode(pattern, p);
  // The pattern in lower case when it is plain ASCII, for the quick check.
  std::string ascii;
  for (const Char& c : p) {
    if (c.raw < 0 || c.raw >= 0x80) {
      ascii.clear();
      break;
    }
    ascii += static_cast<char>(c.folded);
  }
  bool quick = !ascii.empty() && ascii.size() == p.size();
  std::vector<FuzzyMatch> matches;
  std::vector<size_t> pos;
  int score = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    Quick q = quick ? QuickCheck(ascii, texts[i]) : Quick::OtherText;
    if (q == Quick::No) continue;
    bool ok = false;
    if (q == Quick::AsciiText) {
      ok = MatchText(p, AsciiText{texts[i]}, pos, score, nullptr);
    } else {
      Decode(texts[i], t);
      ok = MatchText(p, DecodedText{t}, pos, score, nullptr);
    }
    if (!ok) continue;
    matches.push_back({static_cast<int>(i), score, {}});
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const FuzzyMatch& a, const FuzzyMatch& b) { return a.Score > b.Score; });
  return matches;
}

}  // namespace tolva::widgets
