#include "widgets/fuzzy.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>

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

struct Char {
  int32_t folded;  // lower case
  int32_t raw;
  int byte;
};

// Decodes into `out`; bytes that are not UTF-8 become one character each.
void Decode(std::string_view s, std::vector<Char>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      int32_t lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
      out.push_back({lower, c, static_cast<int>(i)});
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

bool IsSeparator(int32_t c) {
  return c == ' ' || c == '-' || c == '_' || c == '/' || c == '.' || c == ':' || c == '\t' || c == '(' || c == '[';
}

bool IsUpper(int32_t c) { return c > 0 && utf8proc_isupper(c); }
bool IsLower(int32_t c) { return c > 0 && utf8proc_islower(c); }

bool IsWordStart(const std::vector<Char>& t, size_t i) {
  if (i == 0) return true;
  int32_t prev = t[i - 1].raw;
  int32_t cur = t[i].raw;
  return IsSeparator(prev) || (IsUpper(cur) && IsLower(prev));
}

bool MatchDecoded(const std::vector<Char>& p, const std::vector<Char>& t, FuzzyMatch& out) {
  out.Score = 0;
  out.MatchedBytes.clear();
  if (p.empty()) return true;
  // The earliest end of a complete match...
  size_t pi = 0, end = 0;
  for (size_t ti = 0; ti < t.size(); ++ti) {
    if (t[ti].folded == p[pi].folded && ++pi == p.size()) {
      end = ti;
      break;
    }
  }
  if (pi < p.size()) return false;
  // ...and, walking back from it, the latest start: the tightest window ending there.
  std::vector<size_t> pos(p.size());
  size_t ti = end + 1;
  for (size_t k = p.size(); k-- > 0;) {
    do {
      --ti;
    } while (t[ti].folded != p[k].folded);
    pos[k] = ti;
  }
  int score = 0;
  for (size_t k = 0; k < pos.size(); ++k) {
    score += kMatch;
    if (pos[k] == 0) score += kTextStart;
    else if (IsWordStart(t, pos[k])) score += kWordStart;
    if (k > 0) {
      size_t gap = pos[k] - pos[k - 1] - 1;
      if (gap == 0) score += kAdjacent;
      else score -= std::min(static_cast<int>(gap) * kGapPenalty, kMaxGapPenalty);
    }
    out.MatchedBytes.push_back(t[pos[k]].byte);
  }
  score -= std::min(static_cast<int>(pos[0]) * kLeadingPenalty, kMaxLeadingPenalty);
  out.Score = score;
  return true;
}

}  // namespace

bool FuzzyMatchText(std::string_view pattern, std::string_view text, FuzzyMatch& out) {
  std::vector<Char> p, t;
  Decode(pattern, p);
  Decode(text, t);
  return MatchDecoded(p, t, out);
}

std::vector<FuzzyMatch> FuzzyFind(std::string_view pattern, const std::vector<std::string_view>& texts) {
  std::vector<Char> p, t;
  Decode(pattern, p);
  std::vector<FuzzyMatch> matches;
  FuzzyMatch m;
  for (size_t i = 0; i < texts.size(); ++i) {
    Decode(texts[i], t);
    if (!MatchDecoded(p, t, m)) continue;
    m.Index = static_cast<int>(i);
    matches.push_back(m);
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const FuzzyMatch& a, const FuzzyMatch& b) { return a.Score > b.Score; });
  return matches;
}

}  // namespace tolva::widgets
