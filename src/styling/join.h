// Joining blocks of text side by side or one above the other, measured in cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "styling/style.h"

namespace tolva::styling {

// Side by side; shorter blocks are placed at `pos` (Top, Center, Bottom) and every block keeps
// its own width.
std::string JoinHorizontal(Position pos, const std::vector<std::string_view>& blocks);
// One above the other; narrower lines are placed at `pos` (Left, Center, Right) within the
// widest line and filled with spaces.
std::string JoinVertical(Position pos, const std::vector<std::string_view>& blocks);

template <typename... Blocks>
std::string JoinHorizontal(Position pos, const Blocks&... blocks) {
  return JoinHorizontal(pos, std::vector<std::string_view>{std::string_view(blocks)...});
}
template <typename... Blocks>
std::string JoinVertical(Position pos, const Blocks&... blocks) {
  return JoinVertical(pos, std::vector<std::string_view>{std::string_view(blocks)...});
}

// Splits a text at '\n' into its lines ("" is one empty line).
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace tolva::styling
