#include "tui/viewer/viewer.h"

#include <gtest/gtest.h>

#include "styling/ansi.h"
#include "styling/profile.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "tui/viewer/cells.h"
#include "testing/headless.h"

namespace tolva::tui {
namespace {

using tolva::testing::Headless;
using tolva::testing::ScreenModel;

SharedAttr Attr(int width, int height) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  SharedAttr a;
  a.Width = width;
  a.Height = height;
  a.Theme = theme::DarkTheme();
  return a;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

const char* kTwoFiles =
    "--- a/x.txt\n+++ b/x.txt\n@@ -10,2 +12,2 @@\n keep\n-old\n+new\n"
    "--- /dev/null\n+++ b/a-very-long-directory/name.txt\n@@ -0,0 +1 @@\n+n\n";

// Under 120 columns the tree takes at most a quarter of the window with its padding and edge,
// and the rest goes to the lines; t hides the tree and gives the lines the whole width.
TEST(SideBySide, NarrowWindowsGiveTheTreeAQuarter) {
  struct Case {
    int width, tree, panel;
  } cases[] = {{200, 30, 200 - 33 - 2}, {120, 30, 120 - 33 - 2}, {119, 26, 119 - 29 - 2},
               {80, 17, 80 - 20 - 2},   {37, 6, 37 - 9 - 2},     {20, 2, 20 - 5 - 2}};
  for (const Case& c : cases) {
    SharedAttr attr = Attr(c.width, 30);
    auto v = NewSideBySideDiffView("Remote Changes", kTwoFiles, attr);
    EXPECT_EQ(v.treeWidth(), c.tree) << c.width;
    EXPECT_EQ(v.viewportWidth(), c.panel) << c.width;
    v.Update(term::NamedKey("t"));
    EXPECT_EQ(v.treeWidth(), 0) << c.width;
    EXPECT_EQ(v.viewportWidth(), c.width - 2) << c.width << ": the lines take the width, framed";
    for (int hidden = 0; hidden < 2; ++hidden) {
      for (const std::string& line : Lines(styling::Strip(v.View()))) {
        EXPECT_LE(styling::StringWidth(line), c.width) << c.width << ": " << line;
      }
      v.Update(term::NamedKey("t"));
    }
  }
  SharedAttr attr = Attr(30, 30);
  auto v = NewSideBySideDiffView("Remote Changes", kTwoFiles, attr);
  EXPECT_EQ(styling::Strip(Lines(v.renderDiffWithHorizontalScroll())[3]), "  10  k… │   12  k…  ")
      << "cut lines end in …";
}

// The viewer takes the terminal's whole width, not the usable width of the other screens.
TEST(SideBySide, TakesTheWholeWindow) {
  SharedAttr attr = Attr(72, 24);
  attr.WindowWidth = 80;
  auto v = NewSideBySideDiffView("Remote Changes", kTwoFiles, attr);
  for (const std::string& line : Lines(styling::Strip(v.View()))) EXPECT_LE(styling::StringWidth(line), 80) << line;
  EXPECT_EQ(styling::StringWidth(Lines(styling::Strip(v.View()))[1]), 80) << "the title's rule reaches the edge";
  EXPECT_EQ(v.viewportWidth(), 80 - 20 - 2);
  // A resize the viewer is not told of comes through the shared state.
  attr.Width = 180;
  attr.WindowWidth = 200;
  attr.Height = 60;
  EXPECT_EQ(styling::StringWidth(Lines(styling::Strip(v.View()))[1]), 200);
  EXPECT_EQ(v.viewportWidth(), 200 - 33 - 2);
  // Its own window-size message (the viewer on its own) wins until the shared state changes.
  v.Update(term::WindowSizeMsg{100, 30});
  EXPECT_EQ(styling::StringWidth(Lines(styling::Strip(v.View()))[1]), 100);
}

TEST(SideBySide, FileTreeLayoutAndNames) {
  SharedAttr attr = Attr(120, 30);
  std::string name28(28, 'n'), name29(29, 'm');  // the tree shows 28 cells of a name
  std::string diff = std::string(kTwoFiles) + "--- a/" + name28 + "\n+++ b/" + name28 + "\n--- a/" + name29 + "\n+++ b/" +
                     name29 + "\n--- a/o.txt\n+++ /dev/null\n";
  auto v = NewSideBySideDiffView("Remote Changes", diff, attr);
  auto tree = Lines(v.renderFileTree());
  ASSERT_GE(tree.size(), 6u);
  // Each line is 30 cells in the tree's style, which adds a cell of padding on each side and a
  // rule on the right; the selected file has a style of its own. Paths come without git's "a/"
  // and "b/", with the file's added and deleted lines at the right.
  EXPECT_EQ(tree[0], " Files Changed                  │");
  EXPECT_EQ(tree[1], " x.txt                  +1 -1   │") << "the selected file keeps the padding and the edge";
  EXPECT_EQ(tree[2], " a-very-long-directory/... +1   │") << "\"(new)\" and the counts count towards the cut";
  EXPECT_EQ(tree[3], " " + name28 + "   │");
  EXPECT_EQ(tree[4], " " + std::string(25, 'm') + "...   │");
  EXPECT_EQ(tree[5], " o.txt (deleted)                │");
  EXPECT_EQ(static_cast<int>(tree.size()), v.viewportHeight()) << "filled to the viewport's height";
  // (30 - 6) * 0.9 is 21 (the help is one line, cut to the width); the tree's padding and edge
  // come out of the width.
  EXPECT_EQ(v.viewportHeight(), 21);
  EXPECT_EQ(v.viewportWidth(), 120 - 33 - 2);
}

TEST(SideBySide, KeysMoveBetweenFilesPanelsAndColumns) {
  SharedAttr attr = Attr(120, 30);
  auto v = NewSideBySideDiffView("Remote Changes", kTwoFiles, attr);
  ScreenModel model(v);
  Headless screen(model);
  std::string first = screen.View();
  EXPECT_NE(first.find("📄 x.txt │"), std::string::npos);
  EXPECT_NE(first.find("  10  keep"), std::string::npos);
  EXPECT_NE(first.find("  11- old"), std::string::npos);
  EXPECT_NE(first.find("  13+ new"), std::string::npos);
  EXPECT_NE(first.find("╭────────────────╮"), std::string::npos);
  EXPECT_NE(first.find("│ Remote Changes ├"), std::string::npos);
  EXPECT_NE(first.find("┤ 100% │"), std::string::npos);
  EXPECT_NE(first.find("esc: back | h/l: switch panel"), std::string::npos);

  screen.Key("up");
  EXPECT_EQ(v.selectedFileIdx(), 0) << "up on the first file";
  screen.Key("down");
  EXPECT_EQ(v.selectedFileIdx(), 1);
  EXPECT_NE(screen.View().find("📄 a-very-long-directory/name.txt │"), std::string::npos);
  screen.Key("j");
  EXPECT_EQ(v.selectedFileIdx(), 1) << "down on the last file";
  screen.Key("k");
  EXPECT_EQ(v.selectedFileIdx(), 0);

  screen.Key("shift+right");
  EXPECT_EQ(v.horizontalScroll(), 0) << "the tree has the focus: the key goes to the panel's scrolling";
  screen.Key("l");
  EXPECT_EQ(v.focusedPanel(), 1);
  screen.Keys("shift+right", "shift+right", "shift+right", "shift+right");
  EXPECT_EQ(v.horizontalScroll(), 20);
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(first, "  10  keep"), 1u) << "old side";
  EXPECT_EQ(count(first, "  12  keep"), 1u) << "new side";
  EXPECT_EQ(count(screen.View(), "  10  keep") + count(screen.View(), "  12  keep"), 0u)
      << "the text scrolled within both columns";
  EXPECT_EQ(count(screen.View(), "  10   ") + count(screen.View(), "  12   "), 2u) << "the line numbers stay";
  screen.Keys("shift+left", "shift+left", "shift+left", "shift+left", "shift+left");
  EXPECT_EQ(v.horizontalScroll(), 0) << "never below 0";
  screen.Key("h");
  EXPECT_EQ(v.focusedPanel(), 0);
}

// The numbers in the gutters of the diff panel's line rows, "old|new" ("-" for an empty side),
// one entry a row.
std::vector<std::string> Gutters(const sideBySideDiffView& v) {
  std::vector<std::string> out;
  auto number = [](std::string_view cell) {
    std::string n(cell.substr(0, 4));
    n.erase(0, n.find_first_not_of(' '));
    return n.empty() ? std::string("-") : n;
  };
  for (const std::string& row : Lines(styling::Strip(v.renderDiffWithHorizontalScroll()))) {
    size_t bar = row.find(" │ ");
    if (bar == std::string::npos || row.find("📄") != std::string::npos) continue;  // not a line row
    out.push_back(number(row) + "|" + number(std::string_view(row).substr(bar + std::string(" │ ").size())));
  }
  return out;
}

// Each side is numbered by its own file, in both layouts: a context line carries its old and
// its new number.
TEST(SideBySide, EachSideIsNumberedByItsOwnFile) {
  struct Case {
    const char* name;
    const char* hunks;
    std::vector<std::string> lines, aligned;
  } cases[] = {
      {"additions only", "@@ -3,2 +3,4 @@\n a\n+b\n+c\n d\n",
       {"3|3", "-|4", "-|5", "4|6"}, {"3|3", "-|4", "-|5", "4|6"}},
      {"deletions only", "@@ -3,4 +3,2 @@\n a\n-b\n-c\n d\n",
       {"3|3", "4|-", "5|-", "6|4"}, {"3|3", "4|-", "5|-", "6|4"}},
      {"mixed", "@@ -1,6 +1,8 @@\n #include <stdio.h>\n-int f;\n+int g;\n+int h;\n+int i;\n int main(void) {\n+  puts(\"v\");\n   return 0;\n }\n",
       {"1|1", "2|-", "-|2", "-|3", "-|4", "3|5", "-|6", "4|7", "5|8"},
       {"1|1", "2|2", "-|3", "-|4", "3|5", "-|6", "4|7", "5|8"}},
      {"several hunks", "@@ -1,2 +1,3 @@\n a\n+b\n c\n@@ -10,3 +11,2 @@\n x\n-y\n z\n",
       {"1|1", "-|2", "2|3", "10|11", "11|-", "12|12"}, {"1|1", "-|2", "2|3", "10|11", "11|-", "12|12"}},
      {"a new file, from line 0", "@@ -0,0 +1,2 @@\n+one\n+two\n", {"-|1", "-|2"}, {"-|1", "-|2"}},
      {"a deleted file, to line 0", "@@ -1,2 +0,0 @@\n-one\n-two\n", {"1|-", "2|-"}, {"1|-", "2|-"}},
  };
  for (const Case& c : cases) {
    SharedAttr attr = Attr(120, 40);
    auto v = NewSideBySideDiffView("Remote Changes", std::string("--- a/f.c\n+++ b/f.c\n") + c.hunks, attr);
    EXPECT_EQ(Gutters(v), c.lines) << c.name;
    v.Update(term::NamedKey("a"));
    EXPECT_EQ(Gutters(v), c.aligned) << c.name << ", aligned";
  }
}

// The offset scrolls the text inside each column (the numbers stay) and keeps its colours.
TEST(SideBySide, HorizontalOffsetKeepsColours) {
  SharedAttr attr = Attr(120, 30);
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  auto v = NewSideBySideDiffView("Remote Changes", "--- a/x\n+++ b/x\n@@ -10 +10 @@\n keep this line\n", attr);
  v.Update(term::NamedKey("l"));
  v.Update(term::NamedKey("shift+right"));
  std::string row = Lines(v.renderDiffWithHorizontalScroll())[3];
  const theme::Theme& t = attr.Theme;
  int c = (v.viewportWidth() - 4) / 2;
  std::string cell = t.DiffContextLineStyle.Render("  10  this line" + std::string(static_cast<size_t>(c - 15), ' '));
  EXPECT_EQ(row.substr(0, cell.size()), cell);
  styling::SetDefaultProfile(styling::Profile::Ascii);
}

TEST(SideBySide, TextWithoutFilesIsShownAsItIs) {
  SharedAttr attr = Attr(100, 20);
  auto v = NewSideBySideDiffView("Remote Changes", "No diff found in the remote VM.", attr);
  EXPECT_TRUE(v.parsedDiff().Files.empty());
  std::string view = styling::Strip(v.View());
  EXPECT_NE(view.find("No diff found in the remote VM."), std::string::npos);
  EXPECT_NE(view.find("Files Changed"), std::string::npos);
}

TEST(SideBySide, ScrollsLongFilesAndKeepsTheOffsetWithinTheContent) {
  std::string diff = "--- a/big\n+++ b/big\n@@ -1,100 +1,100 @@\n";
  for (int i = 0; i < 100; ++i) diff += " line " + std::to_string(i) + "\n";
  diff += "--- a/small\n+++ b/small\n@@ -1 +1 @@\n+x\n";
  SharedAttr attr = Attr(120, 30);
  auto v = NewSideBySideDiffView("Remote Changes", diff, attr);
  v.Update(term::NamedKey("l"));
  v.Update(term::NamedKey("pgdown"));
  EXPECT_EQ(v.yOffset(), v.viewportHeight());
  v.Update(term::NamedKey("G"));
  EXPECT_EQ(v.yOffset(), v.totalLines() - v.viewportHeight());
  EXPECT_DOUBLE_EQ(v.scrollPercent(), 1.0);
  v.Update(term::NamedKey("h"));
  v.Update(term::NamedKey("down"));
  EXPECT_EQ(v.yOffset(), 0) << "the small file fits: the offset moves back within it";
}

}  // namespace
}  // namespace tolva::tui
