// Changed words between an old and a new line, for the diff viewer's emphasis. Lines are split
// into words (letters, digits, "_" and any non-ASCII character), runs of blanks and single
// punctuation characters; the words both lines share are found by a longest common
// subsequence, and whatever is left is the change.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tolva::tui {

struct ChangedSpan {
  uint32_t Begin = 0, End = 0;  // byte offsets into the line, End excluded
  bool operator==(const ChangedSpan&) const = default;
};

struct WordChanges {
  std::vector<ChangedSpan> Old, New;  // in order, never touching each other
};

// Lines wider than this are shown with whole-line colour only: the comparison grows with the
// product of their lengths, and code colours faster than their length. Every computation the
// viewer makes of one line beyond reading it stops at this bound.
inline constexpr int kWordDiffMaxColumns = 500;

// The line is wider than kWordDiffMaxColumns display columns.
bool WiderThanLineBound(std::string_view line);

// The changed parts of both lines; nothing when either line is wider than kWordDiffMaxColumns
// or when the lines share too little for the emphasis to mean anything (a line replaced by
// another).
std::optional<WordChanges> DiffWords(std::string_view oldLine, std::string_view newLine);

}  // namespace tolva::tui
