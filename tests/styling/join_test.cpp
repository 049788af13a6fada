/*
 * Checks that blocks of unequal size line up when joined side by side or stacked, measured in
 * terminal cells.
 */
#include <gtest/gtest.h>

#include "styling/join.h"

namespace tolva::styling {
namespace {

struct JoinCase {
  Position pos;
  std::vector<std::string_view> blocks;
  const char* want;
};

TEST(JoinTest, Horizontal) {
  // Every block but the last is padded to its own width, so "a" beside "bbb" becomes "a  ".
  // Escapes count as zero cells and 日 as two.
  const JoinCase cases[] = {
      {Top, {"a\nb\nc", "xx"}, "axx\nb\nc"},
      {Bottom, {"a\nb\nc", "xx"}, "a\nb\ncxx"},
      {Center, {"a\nb\nc", "xx"}, "a\nbxx\nc"},
      {Top, {"a\nbbb", "x\ny"}, "a  x\nbbby"},
      {Top, {"日\nab", "|"}, "日|\nab"},
      {Top, {"\x1b[31ma\x1b[0m\nbb", "x\ny"}, "\x1b[31ma\x1b[0m x\nbby"},
      {Top, {"only"}, "only"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinHorizontal(c.pos, c.blocks), c.want);
}

TEST(JoinTest, Vertical) {
  // Here all lines are padded to the widest block.
  const JoinCase cases[] = {
      {Left, {"a", "bbb"}, "a  \nbbb"},
      {Right, {"a", "bbb"}, "  a\nbbb"},
      {Center, {"a", "bbb"}, " a \nbbb"},
      {Left, {"a\nb", "cc"}, "a \nb \ncc"},
      {Left, {"日本", "abcd"}, "日本\nabcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinVertical(c.pos, c.blocks), c.want);
}

}  // namespace
}  // namespace tolva::styling
