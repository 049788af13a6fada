/*
 * Drives a Viewport through direct calls and key messages, then checks its offsets and rendered
 * text. Each test builds its own viewport, so no scroll position carries over. Tests that compare
 * rendered text first choose the output profile, through PlainScreens or SetDefaultProfile.
 */
#include "widgets/viewport.h"

#include <gtest/gtest.h>

#include "widgets/keys.h"

namespace tolva::widgets {
namespace {

using testing::Key;
using testing::Rune;

// The newline goes before every line but the first, so no empty last line upsets the line counts;
// zero gives an empty string.
std::string Numbered(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
  return out;
}

TEST(ViewportTest, ShowsTheWindowCutAndFilledToItsSize) {
  testing::PlainScreens();
  Viewport vp(6, 3);
  vp.SetContent("a\nlong line\nc\nd");
  EXPECT_EQ(vp.View(), "a     \nlong l\nc     ");
  vp.SetContent("x");
  EXPECT_EQ(vp.View(), "x     \n      \n      ");
}

struct ScrollCase {
  const char* name;
  std::vector<term::Msg> keys;
  int offset;
};

// Twenty lines in four rows put the last offset at 20 - 4 = 16. A page moves four lines and a half
// page two, so five pages would reach 20 but stop at 16.
TEST(ViewportTest, ScrollKeys) {
  const ScrollCase cases[] = {
      {"down", {Key("down")}, 1},
      {"j twice", {Rune("j"), Rune("j")}, 2},
      {"up at the top", {Key("up")}, 0},
      {"page down", {Key("pgdown")}, 4},
      {"space pages down", {Rune(" ")}, 4},
      {"f then b", {Rune("f"), Rune("b")}, 0},
      {"half page down", {Rune("d")}, 2},
      {"ctrl+d then ctrl+u", {Key("ctrl+d"), Key("ctrl+u")}, 0},
      {"end", {Key("end")}, 16},
      {"G then k", {Rune("G"), Rune("k")}, 15},
      {"end then down stays at the bottom", {Key("end"), Key("down")}, 16},
      {"end then home", {Key("end"), Key("home")}, 0},
      {"pages stop at the bottom", {Key("pgdown"), Key("pgdown"), Key("pgdown"), Key("pgdown"), Key("pgdown")}, 16},
  };
  for (const auto& c : cases) {
    Viewport vp(10, 4);
    vp.SetContent(Numbered(20));
    for (const auto& k : c.keys) EXPECT_EQ(vp.Update(k), nullptr);
    EXPECT_EQ(vp.YOffset(), c.offset) << c.name;
  }
}

TEST(ViewportTest, ScrolledView) {
  testing::PlainScreens();
  Viewport vp(7, 2);
  vp.SetContent(Numbered(5));
  vp.Update(Key("down"));
  vp.Update(Key("down"));
  EXPECT_EQ(vp.View(), "line 3 \nline 4 ");
}

TEST(ViewportTest, ScrollPercent) {
  Viewport vp(10, 4);
  // Three lines in four rows leave no range to divide by, yet the result must be 1.0.
  vp.SetContent(Numbered(3));
  EXPECT_DOUBLE_EQ(vp.ScrollPercent(), 1.0) << "content that fits is all seen";
  vp.SetContent(Numbered(12));
  EXPECT_DOUBLE_EQ(vp.ScrollPercent(), 0.0);
  // Twelve lines in four rows leave eight steps, so offset 4 is 4 / 8.
  vp.LineDown(4);
  EXPECT_DOUBLE_EQ(vp.ScrollPercent(), 0.5);
  vp.GotoBottom();
  EXPECT_DOUBLE_EQ(vp.ScrollPercent(), 1.0);
  EXPECT_TRUE(vp.AtBottom());
}

TEST(ViewportTest, OffsetKeptOrClampedWhenContentChanges) {
  Viewport vp(10, 4);
  vp.SetContent(Numbered(30));
  vp.SetYOffset(10);
  vp.SetContent(Numbered(40));
  EXPECT_EQ(vp.YOffset(), 10) << "longer content keeps the place";
  vp.SetContent(Numbered(12));
  EXPECT_EQ(vp.YOffset(), 8) << "shorter content moves to its end";
  vp.SetContent("one line");
  EXPECT_EQ(vp.YOffset(), 0);
  vp.SetYOffset(-3);
  EXPECT_EQ(vp.YOffset(), 0);
}

TEST(ViewportTest, StyleFrameIsTakenFromTheSize) {
  testing::PlainScreens();
  // The border takes a row or column on each side, leaving 4 by 2 for text, so "ef" falls below
  // the window.
  Viewport vp(6, 4);
  vp.Style = styling::Style().Border(styling::RoundedBorder());
  vp.SetContent("ab\ncd\nef");
  EXPECT_EQ(vp.VisibleLineCount(), 2);
  EXPECT_EQ(vp.View(), "╭────╮\n│ab  │\n│cd  │\n╰────╯");
}

TEST(ViewportTest, SidewaysOverWideLines) {
  testing::PlainScreens();
  Viewport vp(4, 2);
  vp.SetContent("abcdefgh\nxy");
  vp.Update(Key("right"));
  EXPECT_EQ(vp.XOffset(), 0) << "no step: the arrows are left to the parent";
  vp.HorizontalStep = 3;
  vp.Update(Key("right"));
  EXPECT_EQ(vp.View(), "defg\n    ");
  // The limit is widest line minus width, 8 - 4 = 4, so 3 + 3 is held to 4. Going left gives 1,
  // then 0 rather than -2.
  vp.Update(Key("right"));
  EXPECT_EQ(vp.XOffset(), 4) << "stops where the widest line ends";
  EXPECT_EQ(vp.View(), "efgh\n    ");
  vp.Update(Key("left"));
  vp.Update(Key("left"));
  EXPECT_EQ(vp.View(), "abcd\nxy  ");
  vp.SetXOffset(4);
  vp.SetContent("short");
  EXPECT_EQ(vp.XOffset(), 1) << "narrower content pulls the offset back";
}

TEST(ViewportTest, ContentCannotMoveTheCursorAndTabsHaveWidth) {
  Viewport vp(8, 2);
  // The tab becomes four spaces and the clear and home sequences vanish, while colour codes
  // survive. Padding counts visible columns only: "red" gets five spaces, after its reset.
  vp.SetContent("a\tb\x1b[2J\x1b[H\n\x1b[31mred\x1b[0m");
  EXPECT_EQ(vp.Lines()[0], "a    b");
  styling::SetDefaultProfile(styling::Profile::ANSI);
  EXPECT_EQ(vp.View(), "a    b  \n\x1b[31mred\x1b[0m     ");
}

TEST(ViewportTest, RemovedKeysDoNothing) {
  Viewport vp(10, 2);
  // Ten lines in two rows leave room to scroll, so an offset of 0 proves the keys were ignored.
  vp.SetContent(Numbered(10));
  vp.KeyMap.Down.Unbind();
  vp.KeyMap.PageDown.SetEnabled(false);
  vp.Update(Key("down"));
  vp.Update(Key("pgdown"));
  EXPECT_EQ(vp.YOffset(), 0);
}

}  // namespace
}  // namespace tolva::widgets
