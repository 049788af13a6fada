// Border kinds: the pieces a box is drawn with. Edges may be replaced one by one, for example a
// rounded box whose right edge is "├" so that a rule can join it.
#pragma once

#include <string>

namespace tolva::styling {

struct Border {
  std::string top, bottom, left, right;
  std::string topLeft, topRight, bottomLeft, bottomRight;
  std::string middleLeft, middleRight, middle, middleTop, middleBottom;

  bool empty() const { return top.empty() && bottom.empty() && left.empty() && right.empty(); }
  bool operator==(const Border&) const = default;
};

Border NormalBorder();   // square corners: ┌ ┐ └ ┘
Border RoundedBorder();  // ╭ ╮ ╰ ╯
Border AsciiBorder();    // - | +
Border ThickBorder();    // ━ ┃ ┏ ┓ ┗ ┛
Border DoubleBorder();   // ═ ║ ╔ ╗ ╚ ╝

}  // namespace tolva::styling
