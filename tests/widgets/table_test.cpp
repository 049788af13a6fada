/*
 * Checks a table's drawing, scrolling and cursor by comparing whole screens and positions after
 * keys or setter calls. Plain builds a focused table of two narrow columns without padding, and
 * Numbered fills it with rows whose text tells their index, so a screen shows at once which rows
 * are in view. The height given to a table includes its title lines, so the rows get what is left.
 * Screen comparisons depend on the shared default profile, which is set before View is called.
 */
#include "widgets/table.h"

#include <gtest/gtest.h>

#include "styling/width.h"
#include "widgets/keys.h"

namespace tolva::widgets {
namespace {

using testing::Key;
using testing::Rune;

// The columns are 4 and 8 wide, so a line is 12 columns. The table must be focused or it would
// ignore the keys the tests send.
TableOptions Plain(std::vector<Row> rows, int height) {
  TableOptions o;
  o.Columns = {{"ID", 4}, {"Name", 8}};
  o.Rows = std::move(rows);
  o.Height = height;
  o.Focused = true;
  o.Styles = {};  // no padding: easier to read
  return o;
}

std::vector<Row> Numbered(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) rows.push_back({std::to_string(i), "row " + std::to_string(i)});
  return rows;
}

TEST(TableTest, CellsAreCutWithAnEllipsisAndFilled) {
  testing::PlainScreens();
  // Widths are counted in screen columns, not characters. 日本語 needs 6 of the 4 there are: 日 takes
  // 2 and the ellipsis 1, and since the next character would not fit, a space fills the last
  // column.
  Table t(Plain({{"1", "short"}, {"12345", "much longer name"}, {"日本語", "x"}}, 4));
  EXPECT_EQ(t.View(),
            "ID  Name    \n"
            "1   short   \n"
            "123…much lo…\n"
            "日… x       ");
}

TEST(TableTest, HeightIncludesTheTitleLinesAndRowsFillIt) {
  testing::PlainScreens();
  TableOptions o = Plain({{"1", "a"}}, 5);
  o.Styles.Header = styling::Style().Border(styling::RoundedBorder());
  Table t(o);
  // The border makes the title 3 lines high, so a height of 5 leaves 2 rows. The second has no
  // data and is drawn blank.
  EXPECT_EQ(t.VisibleRowCount(), 2);
  EXPECT_EQ(t.View(),
            "╭────╮╭────────╮\n"
            "│ID  ││Name    │\n"
            "╰────╯╰────────╯\n"
            "1   a       \n"
            "            ") << "rows are as wide as their cells";
}

TEST(TableTest, DefaultStylesPadCells) {
  testing::PlainScreens();
  TableOptions o = Plain({{"7", "seven"}}, 2);
  o.Styles = DefaultTableStyles();
  Table t(o);
  // One space on each side widens the columns from 4 and 8 to 6 and 10, so the line is 16 wide.
  EXPECT_EQ(t.View(), " ID    Name     \n 7     seven    ");
}

TEST(TableTest, OnlyVisibleRowsAreDrawnAndFollowTheCursor) {
  testing::PlainScreens();
  Table t(Plain(Numbered(10000), 4));
  EXPECT_EQ(t.View(), "ID  Name    \n0   row 0   \n1   row 1   \n2   row 2   ");
  // A height of 4 shows three rows. With the cursor on 4, the window moves just far enough to make
  // that the last row shown: 2 to 4.
  for (int i = 0; i < 4; ++i) t.Update(Key("down"));
  EXPECT_EQ(t.Cursor(), 4);
  EXPECT_EQ(t.View(), "ID  Name    \n2   row 2   \n3   row 3   \n4   row 4   ");
  t.Update(Key("end"));
  EXPECT_EQ(t.Cursor(), 9999);
  EXPECT_EQ(t.View(), "ID  Name    \n9997row 9997\n9998row 9998\n9999row 9999");
  // Two steps up stay inside the window of 9997 to 9999; the third reaches 9996 and pulls the
  // window up by one.
  t.Update(Rune("k"));
  t.Update(Rune("k"));
  t.Update(Rune("k"));
  EXPECT_EQ(t.View(), "ID  Name    \n9996row 9996\n9997row 9997\n9998row 9998");
}

struct MoveCase {
  const char* name;
  std::vector<term::Msg> keys;
  int cursor;
};

TEST(TableTest, CursorKeys) {
  // Of 20 rows three are visible, so a page is 3 rows and half a page is 3 / 2 = 1, rounded down.
  // Moves past either end stop at 0 or 19.
  const MoveCase cases[] = {
      {"down", {Key("down")}, 1},
      {"j j k", {Rune("j"), Rune("j"), Rune("k")}, 1},
      {"up at the top", {Key("up")}, 0},
      {"page down moves by the visible rows", {Key("pgdown")}, 3},
      {"half page", {Rune("d")}, 1},
      {"end", {Key("end")}, 19},
      {"G then g", {Rune("G"), Rune("g")}, 0},
      {"down past the end", {Key("end"), Key("down")}, 19},
  };
  for (const auto& c : cases) {
    Table t(Plain(Numbered(20), 4));
    for (const auto& k : c.keys) EXPECT_EQ(t.Update(k), nullptr);
    EXPECT_EQ(t.Cursor(), c.cursor) << c.name;
  }
}

TEST(TableTest, BlurredTableIgnoresKeys) {
  Table t(Plain(Numbered(5), 4));
  t.Blur();
  t.Update(Key("down"));
  EXPECT_EQ(t.Cursor(), 0);
  t.Focus();
  t.Update(Key("down"));
  EXPECT_EQ(t.Cursor(), 1);
}

TEST(TableTest, SelectedRowStyleAndEmptyTable) {
  TableOptions o = Plain({{"1", "a"}, {"2", "b"}}, 3);
  o.Styles.Selected = styling::Style().Reverse(true);
  Table t(o);
  t.Update(Key("down"));
  std::string view = t.View();
  // The reverse escape only appears with a profile that allows it, so the view is drawn again
  // after the switch.
  styling::SetDefaultProfile(styling::Profile::ANSI);
  view = t.View();
  // One escape spans both cells and their filling, so the highlight runs unbroken across the row.
  EXPECT_NE(view.find("\x1b[7m2   b       \x1b[0m"), std::string::npos) << view;
  EXPECT_EQ(view.find("\x1b[7m1"), std::string::npos);
  ASSERT_NE(t.SelectedRow(), nullptr);
  EXPECT_EQ((*t.SelectedRow())[0], "2");

  // Without rows there is nothing to select: the pointer is null and the cursor goes back to 0.
  t.SetRows({});
  EXPECT_EQ(t.SelectedRow(), nullptr);
  EXPECT_EQ(t.Cursor(), 0);
  testing::PlainScreens();
  EXPECT_EQ(t.View(), "ID  Name    \n            \n            ") << "titles stay when nothing matches";
}

TEST(TableTest, NewRowsKeepTheCursorWithinThem) {
  Table t(Plain(Numbered(10), 4));
  t.SetCursor(8);
  t.SetRows(Numbered(20));
  EXPECT_EQ(t.Cursor(), 8);
  t.SetRows(Numbered(3));
  // Row 8 no longer exists, so the cursor moves to the last of the three rows, index 2.
  EXPECT_EQ(t.Cursor(), 2);
  EXPECT_EQ(t.Offset(), 0) << "three rows fit: none hidden above";
}

TEST(TableTest, ShrinkingKeepsTheCursorInSight) {
  testing::PlainScreens();
  Table t(Plain(Numbered(10), 6));
  t.SetCursor(4);
  EXPECT_EQ(t.Offset(), 0);
  // A height of 3 leaves two rows. Keeping row 4 in sight makes it the lower one, so the first row
  // shown is 3.
  t.SetHeight(3);
  EXPECT_EQ(t.Offset(), 3);
  EXPECT_EQ(t.View(), "ID  Name    \n3   row 3   \n4   row 4   ");
  t.SetHeight(1);
  EXPECT_EQ(t.View(), "ID  Name    ") << "room for the titles only";
}

TEST(TableTest, WidthCutsAndFillsEveryLine) {
  testing::PlainScreens();
  TableOptions o = Plain({{"1", "abcdefgh"}}, 2);
  o.Width = 8;
  Table t(o);
  // The 12-column line is cut to 8 without an ellipsis, since this limit applies to the whole line
  // and not to a cell.
  EXPECT_EQ(t.View(), "ID  Name\n1   abcd");
  t.SetWidth(14);
  EXPECT_EQ(t.View(), "ID  Name      \n1   abcdefgh  ");
}

TEST(TableTest, OutsideTextCannotMoveTheCursorOrBreakTheRow) {
  testing::PlainScreens();
  Table t(Plain({{"1", "a\x1b[2Jb\nc"}}, 2));
  // The clear-screen sequence disappears and the line break becomes a space. Left in, either would
  // spoil the screen around the table.
  EXPECT_EQ(t.View(), "ID  Name    \n1   ab c    ");
  // A title's own colour would paint the row: cells lose every escape sequence.
  Table coloured(Plain({{"1", "Evil \x1b[31mRED\x1b[41m"}}, 2));
  // The text left is exactly 8 columns, so it fits without an ellipsis: removed sequences do not
  // count towards the width.
  EXPECT_EQ(coloured.View(), "ID  Name    \n1   Evil RED");
}

}  // namespace
}  // namespace tolva::widgets
