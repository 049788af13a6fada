/*
 * Checks the border presets piece by piece, then renders boxes with one replaced edge and joins
 * them to a rule.
 */
#include <gtest/gtest.h>

#include "styling/join.h"
#include "styling/style.h"

namespace tolva::styling {
namespace {

TEST(BorderTest, KindsHaveTheirPieces) {
  Border r = RoundedBorder(), n = NormalBorder(), a = AsciiBorder();
  EXPECT_EQ(r.topLeft + r.topRight + r.bottomLeft + r.bottomRight, "╭╮╰╯");
  EXPECT_EQ(n.topLeft + n.topRight + n.bottomLeft + n.bottomRight, "┌┐└┘");
  EXPECT_EQ(a.topLeft + a.top + a.left, "+-|");
  // Rounded and normal borders differ in their corners but share these joints.
  for (const Border& b : {r, n}) EXPECT_EQ(b.middleLeft + b.middleRight + b.middle + b.middleTop + b.middleBottom, "├┤┼┬┴");
}

// A title box whose right edge joins a rule, and a percentage box that a rule runs into.
TEST(BorderTest, CustomEdgesJoinRules) {
  Border right = RoundedBorder();
  right.right = "├";
  Border left = RoundedBorder();
  left.left = "┤";
  std::string title = Style().Border(right).Padding(0, 1).Render("diff", Profile::Ascii);
  std::string info = Style().Border(left).Padding(0, 1).Render("100%", Profile::Ascii);
  // The box is three rows high, so centring puts the one-row rule on the middle row, where the
  // replaced edge is. Below, the rows beside the rule are filled with blanks to keep the box
  // aligned.
  EXPECT_EQ(JoinHorizontal(Center, title, std::string("────")),
            "╭──────╮\n"
            "│ diff ├────\n"
            "╰──────╯");
  EXPECT_EQ(JoinHorizontal(Center, std::string("────"), info),
            "    ╭──────╮\n"
            "────┤ 100% │\n"
            "    ╰──────╯");
}

}  // namespace
}  // namespace tolva::styling
