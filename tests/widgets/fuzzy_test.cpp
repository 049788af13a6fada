/*
 * The fuzzy matcher is compared with a plain subsequence search on random words, then checked on
 * chosen examples for its ranking. The random tests draw from small alphabets with mixed case and
 * multi-byte characters, so matches are frequent and byte offsets differ from character counts.
 * Beyond yes or no, they check that the reported offsets spell the pattern, and that list results
 * are complete and sorted by score, with ties in list order.
 */
#include "widgets/fuzzy.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tolva::widgets {
namespace {

// Lower-cases one code point at a time, so each input character gives exactly one output value.
// The input must be valid UTF-8: utf8proc_iterate returns a negative number for bad bytes, and the
// result is used directly as the step.
std::vector<int32_t> FoldedChars(std::string_view s) {
  std::vector<int32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    out.push_back(utf8proc_tolower(cp));
    i += static_cast<size_t>(n);
  }
  return out;
}

// Brute force: is the pattern a subsequence of the text, case ignored?
bool Oracle(std::string_view pattern, std::string_view text) {
  auto p = FoldedChars(pattern);
  auto t = FoldedChars(text);
  // Counts the pattern characters found so far. Taking the earliest match for each is enough,
  // since a later one would only leave less text for the rest. An empty pattern matches at once,
  // as 0 == 0.
  size_t k = 0;
  for (int32_t c : t) {
    if (k < p.size() && c == p[k]) ++k;
  }
  return k == p.size();
}

// Up to maxLen characters drawn from `alphabet`.
std::string RandomWord(std::mt19937& rng, const std::vector<std::string>& alphabet, int maxLen) {
  std::string s;
  // Gives 0 to maxLen inclusive, so empty words occur too. The generator's raw output is fixed by
  // the C++ standard, unlike that of the library distributions, so a seed gives the same words
  // everywhere.
  int len = static_cast<int>(rng() % static_cast<unsigned>(maxLen + 1));
  // Adds whole characters, never single bytes, so the word stays valid UTF-8.
  for (int i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

TEST(FuzzyTest, AgreesWithASubsequenceOracleOnRandomInputs) {
  const std::vector<std::string> alphabet = {"a", "b", "c", "A", "B", " ", "/", "é", "É", "ß", "日", "x"};
  std::mt19937 rng(1234);
  auto word = [&](int maxLen) { return RandomWord(rng, alphabet, maxLen); };
  int matched = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string pattern = word(4);
    std::string text = word(12);
    FuzzyMatch m;
    bool got = FuzzyMatchText(pattern, text, m);
    ASSERT_EQ(got, Oracle(pattern, text)) << "pattern '" << pattern << "' text '" << text << "'";
    if (!got) continue;
    ++matched;
    // The reported characters spell the pattern, in order.
    auto p = FoldedChars(pattern);
    ASSERT_EQ(m.MatchedBytes.size(), p.size());
    for (size_t k = 0; k < p.size(); ++k) {
      if (k > 0) {
        // Strictly rising offsets mean that no text character is used twice: "aa" must not match a
        // single "a".
        ASSERT_LT(m.MatchedBytes[k - 1], m.MatchedBytes[k]);
      }
      // Offsets count bytes, so decoding starts right at the offset and only the first character
      // is compared.
      auto at = FoldedChars(std::string_view(text).substr(static_cast<size_t>(m.MatchedBytes[k])));
      ASSERT_FALSE(at.empty());
      ASSERT_EQ(at[0], p[k]) << "pattern '" << pattern << "' text '" << text << "'";
    }
  }
  EXPECT_GT(matched, 1000) << "the random inputs should match often enough to mean something";
}

TEST(FuzzyTest, FindAgreesWithTheOracleAndRanksBestFirst) {
  // The Kelvin sign lower-cases to a plain "k", so a three-byte character has to match a one-byte
  // one.
  const std::vector<std::string> alphabet = {"a", "b", "K", "k", "A", " ", "_", "é", "É", "\xe2\x84\xaa"};  // last: Kelvin sign
  std::mt19937 rng(99);
  auto word = [&](int maxLen) { return RandomWord(rng, alphabet, maxLen); };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back(word(10));
    // The views point into `texts`, which must not change from here on.
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::string pattern = word(3);
    auto found = FuzzyFind(pattern, views);
    std::vector<int> got, want;
    for (const auto& m : found) got.push_back(m.Index);
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
      if (Oracle(pattern, texts[static_cast<size_t>(i)])) want.push_back(i);
    }
    // `got` is in ranking order and `want` in list order, so a sorted copy is compared; this also
    // shows up duplicates and omissions.
    std::vector<int> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, want) << "pattern '" << pattern << "'";
    for (size_t k = 1; k < found.size(); ++k) {
      ASSERT_GE(found[k - 1].Score, found[k].Score);
      if (found[k - 1].Score == found[k].Score) {
        ASSERT_LT(found[k - 1].Index, found[k].Index);
      }
      FuzzyMatch one;
      ASSERT_TRUE(FuzzyMatchText(pattern, texts[static_cast<size_t>(found[k].Index)], one));
      // Scoring a text alone must give the score it got in the list, so a score does not depend on
      // the other candidates.
      ASSERT_EQ(one.Score, found[k].Score);
    }
  }
}

TEST(FuzzyTest, FindKeepsOnlyMatchesBestFirst) {
  std::vector<std::string_view> texts = {
      "/logout Logout your account",      // 0: "lo" at a word start, but after a slash
      "/new Create a new session",        // 1: no "lo"... "l"? none
      "/login Login to use it",           // 2
      "hello world",                      // 3: l and o apart? "lo" adjacent in hello
      "something else entirely: l... o",  // 4: far apart
  };
  auto matches = FuzzyFind("/lo", texts);
  // Only the two commands have a slash followed by "l" and "o"; "/new" has no "l", and the others
  // have no slash.
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].Index, 0) << "equal scores keep the list order";
  EXPECT_EQ(matches[1].Index, 2);

  auto lo = FuzzyFind("lo", texts);
  std::vector<int> order;
  for (const auto& m : lo) order.push_back(m.Index);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 4}));
}

struct RankCase {
  const char* pattern;
  const char* better;
  const char* worse;
};

TEST(FuzzyTest, Ranking) {
  const RankCase cases[] = {
      {"abc", "abc", "a_b_c"},                      // together beats apart
      {"rep", "repo list", "my_report"},           // at the start beats later
      {"nt", "new task", "count"},                 // word starts beat inner letters
      {"fb", "FooBar", "fabric"},                  // camel-case humps are word starts
      {"ab", "ab", "xxxxxxxxxxxxxxxxxxxxab"},      // little skipped before
  };
  for (const auto& c : cases) {
    FuzzyMatch good, bad;
    ASSERT_TRUE(FuzzyMatchText(c.pattern, c.better, good)) << c.better;
    ASSERT_TRUE(FuzzyMatchText(c.pattern, c.worse, bad)) << c.worse;
    // A strict comparison, so a tie fails. For "nt", both letters start a word in "new task" but
    // lie inside "count".
    EXPECT_GT(good.Score, bad.Score) << c.pattern << ": " << c.better << " vs " << c.worse;
  }
}

TEST(FuzzyTest, EmptyPatternAndCase) {
  FuzzyMatch m;
  EXPECT_TRUE(FuzzyMatchText("", "anything", m));
  EXPECT_EQ(m.Score, 0);
  EXPECT_TRUE(m.MatchedBytes.empty());
  EXPECT_TRUE(FuzzyMatchText("ÉCOLE", "une école", m));
  // "une " takes four bytes, so "é" begins at byte 4. The plain "e" at byte 2 is passed over,
  // because accents count even though case does not.
  EXPECT_EQ(m.MatchedBytes.front(), 4);
  EXPECT_FALSE(FuzzyMatchText("ba", "ab", m));
  EXPECT_FALSE(FuzzyMatchText("a", "", m));
  auto all = FuzzyFind("", {"b", "a"});
  ASSERT_EQ(all.size(), 2u);
  // An empty pattern scores 0 for each text, so the tie rule keeps "b" before "a" as listed.
  EXPECT_EQ(all[0].Index, 0);
}

}  // namespace
}  // namespace tolva::widgets
