// Fuzzy matching: a pattern matches a text when its characters occur in the text in the same
// order, not necessarily next to each other, case ignored. Matches are scored so that the
// ones a person means come first: characters next to each other, at the start of the text or
// of a word, and little text skipped before and between them.
#pragma once

#include <string_view>
#include <vector>

namespace tolva::widgets {

struct FuzzyMatch {
  int Index = 0;  // position of the text in the list given to FuzzyFind
  int Score = 0;  // higher is better
  std::vector<int> MatchedBytes;  // byte offsets of the matched characters in the text, ascending
};

// Matches one text; false when the pattern's characters do not all occur in order. An empty
// pattern matches everything with score 0.
bool FuzzyMatchText(std::string_view pattern, std::string_view text, FuzzyMatch& out);

// The texts that match, best score first; equal scores keep the order of the list. The
// matched characters are left out (MatchedBytes empty): FuzzyMatchText gives them for the few
// texts that are drawn.
std::vector<FuzzyMatch> FuzzyFind(std::string_view pattern, const std::vector<std::string_view>& texts);

}  // namespace tolva::widgets
