// The frames around the viewers' content: the title above, the scroll position below, and the
// frame of the side-by-side viewer's focused panel. Pure functions of their input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "styling/style.h"

namespace tolva::tui {

// The header's box and the footer's box are three lines each.
inline constexpr int kHeaderLines = 3, kFooterLines = 3;

// The content's height on a screen `screenHeight` lines high: nine tenths of what the header
// and the footer leave.
int PartViewportHeight(int screenHeight);

// The title in a rounded box whose right edge is "├", then a rule to `width`.
std::string diffHeaderView(std::string_view title, int width);
// A rule, then the scroll position ("%3.f%%") in a rounded box whose left edge is "┤".
std::string diffFooterView(double scrollPercent, int width);

// Two blocks side by side, the left `leftWidth` and the right `rightWidth` cells wide (every
// line already that wide), the focused one framed by `frame` (a style with a border). What the
// general layout makes of the same blocks, without measuring any line again. The right block
// may not be empty; an empty left block (0 wide, not focused) leaves the right one alone.
std::string JoinFramedPanels(const std::vector<std::string_view>& leftBlock, int leftWidth,
                             const std::vector<std::string_view>& rightBlock, int rightWidth, bool leftFocused,
                             const styling::Style& frame);

}  // namespace tolva::tui
