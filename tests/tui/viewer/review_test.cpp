// The review viewer beyond its first layout: moves and copies, fitting the window, the tree
// that follows the selection, display widths, horizontal scrolling, binary files, jumps,
// changed words and aligned rows. Screens are compared whole.
#include <fmt/format.h>
#include <algorithm>
#include <gtest/gtest.h>

#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/profile.h"
#include "styling/width.h"
#include "testing/headless.h"
#include "tui/viewer/viewer.h"

namespace tolva::tui {
namespace {

using tolva::testing::Headless;
using tolva::testing::ScreenModel;
using tolva::testing::TrimLines;

// Also switches the default profile to Ascii, so that screens come out plain. A test that wants
// colours has to set its profile after this call, which would otherwise undo it.
SharedAttr Attr(int width, int height, const theme::Theme& t = theme::DarkTheme()) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  SharedAttr a;
  a.Width = width;
  a.Height = height;
  a.Theme = t;
  return a;
}

// Splits at each newline and keeps empty pieces: "a\n" gives "a" and "", and an empty text gives
// one empty line. The result thus has at least one element, which the tests' front() and back()
// rely on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    size_t nl = text.find('\n', start);
    // Without a further newline nl is npos, and substr with that length takes the rest of the
    // text.
    out.push_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// The opening sequence a style writes before its text.
std::string Opening(const styling::Style& style) {
  // The result depends on the default profile at the time of the call, so set the profile of the
  // text to be searched first. An SGR sequence holds digits, separators and a final m, so the
  // first x is the sample text.
  std::string r = style.Render("x");
  return r.substr(0, r.find('x'));
}

// The plain screen with the changed words marked: [deleted] and {added}. Drawn in true colour.
std::string Marked(const sideBySideDiffView& v, const theme::Theme& t) {
  // The view and both openings are taken under one profile, because the loop below finds changed
  // words by comparing escape sequences byte for byte.
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  std::string styled = v.View();
  std::string del = Opening(t.DiffDeletedWordStyle), add = Opening(t.DiffAddedWordStyle);
  styling::SetDefaultProfile(styling::Profile::Ascii);
  std::string out;
  // The mark now open, '[' or '{', or 0 for none. close writes its partner and clears it, and does
  // nothing when none is open.
  char open = 0;
  auto close = [&] {
    if (open) out += open == '[' ? ']' : '}';
    open = 0;
  };
  for (size_t i = 0; i < styled.size();) {
    // A length above 0 means that an escape sequence starts at i. It is stepped over whole, so no
    // part of it reaches the output.
    if (size_t n = styling::EscapeLength(styled, i)) {
      std::string_view seq(styled.data() + i, n);
      // A word style's opening starts its mark, another SGR sequence such as a reset ends it, and
      // an escape that sets no style leaves the mark as it was. A deleted word's opening, then 1,
      // then a reset gives [1].
      char mode = seq == del ? '[' : seq == add ? '{' : styling::IsSgr(seq) ? 0 : open;
      if (mode != open) {
        close();
        if (mode) out += mode;
        open = mode;
      }
      i += n;
      continue;
    }
    // A mark ends with its row, so the text can be split into lines without a bracket left open
    // across them.
    if (styled[i] == '\n') close();
    out += styled[i++];
  }
  close();
  return TrimLines(out);
}

// Both sides carry one name, so no file made here is a rename. The default header claims nine
// lines a side whatever the hunk holds: where several patches are joined, the parser has to take
// the next --- line as a new file before nine lines have passed.
std::string Patch(std::string_view name, std::initializer_list<std::string_view> hunk, std::string_view header = "") {
  std::string p = fmt::format("--- a/{0}\n+++ b/{0}\n{1}\n", name, header.empty() ? "@@ -1,9 +1,9 @@" : header);
  for (std::string_view l : hunk) p += std::string(l) + "\n";
  return p;
}

TEST(DiffReview, MovedAndCopiedViewersKeepTheirOwnText) {
  SharedAttr attr = Attr(100, 20);
  // Drawn from the temporary itself, so this is the text as it was before any move.
  std::string want = NewSideBySideDiffView("Remote Changes", "short", attr).View();
  // Moved into place from a temporary, as the session table does; the text fits inside the
  // string object, so a row pointing into the temporary would read freed stack memory.
  sideBySideDiffView moved;
  moved = NewSideBySideDiffView("Remote Changes", "short", attr);
  EXPECT_EQ(moved.View(), want);

  std::string patch = Patch("x.c", {" keep", "-old", "+new"});
  std::string wantDiff = NewSideBySideDiffView("Remote Changes", patch, attr).View();
  sideBySideDiffView copy;
  {
    sideBySideDiffView source = NewSideBySideDiffView("Remote Changes", patch, attr);
    // Copy assignment and copy construction are both exercised. Pressing a in other puts -old and
    // +new on one row; if copy shared that state, its screen would differ from wantDiff. The block
    // then destroys source and other before copy is drawn.
    copy = source;
    sideBySideDiffView other = source;
    other.Update(term::NamedKey("a"));
  }
  EXPECT_EQ(copy.View(), wantDiff);
}

// The tree, the header, the panels, the scroll position and the help stay inside the window at
// every size, also after a resize.
TEST(DiffReview, FitsTheWindowAtEverySizeAndAfterResizes) {
  std::string patch;
  // With its heading the tree has 41 rows, more than the 15 that a window of 24 lines has for it.
  for (int i = 0; i < 40; ++i) patch += Patch(fmt::format("f{:02}.c", i), {"-a", "+b"});
  for (auto [w, h] : {std::pair{80, 24}, {200, 60}, {60, 12}, {120, 30}, {45, 10}}) {
    SharedAttr attr = Attr(w, h);
    auto v = NewSideBySideDiffView("Remote Changes", patch, attr);
    // The first pass has the tree focused, the second the diff panel. The frame goes round the
    // focused panel, so both layouts are measured.
    for (int focus = 0; focus < 2; ++focus) {
      auto lines = Lines(styling::Strip(v.View()));
      EXPECT_LE(static_cast<int>(lines.size()), h) << w << "x" << h;
      for (const auto& l : lines) EXPECT_LE(styling::StringWidth(l), w) << w << "x" << h << ": " << l;
      EXPECT_TRUE(lines.front().starts_with("╭")) << "the title's box comes first";
      // "┤ " is in the middle row of the scroll position's box; the title's box has ├ instead. One
      // line further is the box's bottom edge, two further the help.
      auto footer = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("┤ ") != std::string::npos; });
      ASSERT_NE(footer, lines.end()) << "the scroll position";
      EXPECT_TRUE(footer[2].starts_with("esc: back")) << "then the help";
      v.Update(term::NamedKey("l"));
    }
  }

  SharedAttr attr = Attr(200, 60);
  auto v = NewSideBySideDiffView("Remote Changes", patch, attr);
  // The model drives v itself: what resizing and keys do is read back through v's own methods,
  // here and in the tests below.
  ScreenModel model(v);
  Headless screen(model);
  screen.Resize(80, 24);
  auto lines = Lines(screen.View());
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_TRUE(lines[0].starts_with("╭")) << screen.View();
  EXPECT_NE(lines[1].find("│ Remote Changes ├"), std::string::npos);
  // The heading reads "Files Changed" while the files fit and changes to position and count when
  // the tree scrolls.
  EXPECT_NE(lines[4].find("Files 1/40"), std::string::npos) << "the tree scrolls at this height";
  EXPECT_NE(lines[21].find("┤ 100% │"), std::string::npos);
  EXPECT_TRUE(lines[23].starts_with("esc: back"));
  // 24 rows less 3 for the title's box, 2 for the focused panel's frame, 3 for the scroll position
  // and 1 for the help leave 15. Other heights in these tests follow the same sum: 20 gives 11, 18
  // gives 9 and 16 gives 7.
  EXPECT_EQ(v.viewportHeight(), 15);
  EXPECT_EQ(static_cast<int>(Lines(v.renderFileTree()).size()), 15) << "the tree takes the new height";
}

// Under 120 columns the tree takes a quarter of the window; t hides it and gives the lines the
// whole width. At 200 columns the tree keeps its 30 cells.
TEST(DiffReview, TheTreeTakesAQuarterOfNarrowWindowsAndHides) {
  std::string patch = Patch("src/viewer/layout.c", {" int keep = 0;", "-int width = 34;", "+int width = 20;", " done();"},
                            "@@ -1,3 +1,3 @@") +
                      Patch("docs/a-long-file-name.md", {"+new line"}, "@@ -0,0 +1 @@");
  SharedAttr attr = Attr(80, 24);
  auto v = NewSideBySideDiffView("Remote Changes", patch, attr);
  ScreenModel model(v);
  Headless screen(model);
  // Hiding the tree moves the frame to the diff panel, which has 80 - 2 = 78 cells inside it: two
  // columns of (78 - 4) / 2 = 37 cells and the separator between them.
  screen.Key("t");
  EXPECT_EQ(v.focusedPanel(), 1) << "the hidden tree gives up the focus";
  EXPECT_EQ(TrimLines(screen.View()), "╭────────────────╮\n"
                                      "│ Remote Changes ├──────────────────────────────────────────────────────────────\n"
                                      "╰────────────────╯\n"
                                      "╭──────────────────────────────────────────────────────────────────────────────╮\n"
                                      "│ 📄 src/viewer/layout.c │                                                     │\n"
                                      "│                                                                              │\n"
                                      "│@@ -1,3 +1,3 @@                                                               │\n"
                                      "│   1  int keep = 0;                   │    1  int keep = 0;                   │\n"
                                      "│   2- int width = 34;                 │                                       │\n"
                                      "│                                      │    2+ int width = 20;                 │\n"
                                      "│   3  done();                         │    3  done();                         │\n"
                                      "│                                                                              │\n"
                                      "│                                                                              │\n"
                                      "│                                                                              │\n"
                                      "│                                                                              │\n"
                                      "│                                                                              │\n"
                                      "│                                                                              │\n"
                                      "│                                                                              │\n"
                                      "│                                                                              │\n"
                                      "╰──────────────────────────────────────────────────────────────────────────────╯\n"
                                      "                                                                        ╭──────╮\n"
                                      "────────────────────────────────────────────────────────────────────────┤ 100% │\n"
                                      "                                                                        ╰──────╯\n"
                                      "esc: back | h/l: switch panel | ↑/↓: navigate | … | ?: help");
  // t brings the tree back, then h moves the focus left to it.
  screen.Keys("t", "h");
  EXPECT_EQ(v.focusedPanel(), 0);

  // Here the tree's 30 cells get a space on each side and the right edge, 33 inside the frame; a
  // quarter of the window would be 50.
  SharedAttr wide = Attr(200, 60);
  auto w = NewSideBySideDiffView("Remote Changes", patch, wide);
  auto lines = Lines(styling::Strip(w.View()));
  EXPECT_LE(lines.size(), 60u);
  std::string top;
  // Three rows of the title's box and eight of the panels, enough for both files in the tree and
  // the whole first hunk.
  for (size_t i = 0; i < 11; ++i) top += TrimLines(lines[i]) + "\n";
  EXPECT_EQ(top, "╭────────────────╮\n"
                 "│ Remote Changes ├──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────\n"
                 "╰────────────────╯\n"
                 "╭─────────────────────────────────╮ 📄 src/viewer/layout.c │\n"
                 "│ Files Changed                  ││\n"
                 "│ src/viewer/layout.c    +1 -1   ││@@ -1,3 +1,3 @@\n"
                 "│ docs/a-long-file-name.md  +1   ││   1  int keep = 0;                                                              │    1  int keep = 0;\n"
                 "│                                ││   2- int width = 34;                                                            │\n"
                 "│                                ││                                                                                 │    2+ int width = 20;\n"
                 "│                                ││   3  done();                                                                    │    3  done();\n"
                 "│                                ││\n"
                 "");
}

TEST(DiffReview, TreeOfSixtyFilesFollowsTheSelection) {
  std::string patch;
  for (int i = 1; i <= 60; ++i) patch += Patch(fmt::format("src/file{:02}.c", i), {"-a", "+b"});
  SharedAttr attr = Attr(80, 16);
  auto v = NewSideBySideDiffView("Remote Changes", patch, attr);
  ScreenModel model(v);
  Headless screen(model);
  // Seven panel rows at height 16 hold the heading and six files. Twelve steps from file 1 select
  // file 13, so the tree has moved to show files 8 to 13, with the selection last.
  for (int i = 0; i < 12; ++i) screen.Key("down");
  EXPECT_EQ(v.selectedFileIdx(), 12);
  // Long paths lose their start, not their end: src/file08.c is drawn as …file08.c, so the part
  // that tells the files apart stays beside the counts.
  EXPECT_EQ(TrimLines(screen.View()),
            "╭────────────────╮\n"
            "│ Remote Changes ├──────────────────────────────────────────────────────────────\n"
            "╰────────────────╯\n"
            "╭────────────────────╮ 📄 src/file13.c │\n"
            "│ Files 13/60       ││\n"
            "│ …file08.c +1 -1   ││@@ -1,9 +1,9 @@\n"
            "│ …file09.c +1 -1   ││   1- a                     │\n"
            "│ …file10.c +1 -1   ││                            │    1+ b\n"
            "│ …file11.c +1 -1   ││\n"
            "│ …file12.c +1 -1   ││\n"
            "│ …file13.c +1 -1   ││\n"
            "╰────────────────────╯\n"
            "                                                                        ╭──────╮\n"
            "────────────────────────────────────────────────────────────────────────┤ 100% │\n"
            "                                                                        ╰──────╯\n"
            "esc: back | h/l: switch panel | ↑/↓: navigate | … | ?: help");
  // Back up: the tree keeps its place until the selection reaches its top.
  for (int i = 0; i < 7; ++i) screen.Key("up");
  // Five of the seven steps, from 13 to 8, stay within the six files shown. The last two pull the
  // top to 7 and then to 6, so the tree now runs from 6 to 11.
  auto tree = Lines(styling::Strip(v.renderFileTree()));
  EXPECT_EQ(tree[0], " Files 6/60        │");
  EXPECT_EQ(tree[1], " …file06.c +1 -1   │");
  EXPECT_EQ(tree[5], " …file10.c +1 -1   │");
  // The selection is on the top row, so going back one file moves the tree up by one as well.
  screen.Key("[");
  EXPECT_EQ(Lines(styling::Strip(v.renderFileTree()))[1], " …file05.c +1 -1   │");
}

TEST(DiffReview, SelectedFileKeepsThePanelsPaddingAndEdge) {
  SharedAttr attr = Attr(120, 30);
  auto v = NewSideBySideDiffView("Remote Changes", Patch("x.txt", {"-a", "+b"}) + Patch("y.txt", {"-a", "+b"}), attr);
  auto tree = Lines(v.renderFileTree());
  // x.txt is selected and y.txt is not. Without colours the two rows must be alike but for the
  // name, with the same blanks before the same edge.
  EXPECT_EQ(tree[1], " x.txt                  +1 -1   │");
  EXPECT_EQ(tree[2], " y.txt                  +1 -1   │");
  // The selection shows in its colours alone, which the plain rows above cannot tell, so the row
  // is drawn once more in true colour.
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  std::string styled = Lines(v.renderFileTree())[1];
  // Only the first six bytes of the opening are looked for here; the background has a check of its
  // own below.
  EXPECT_NE(styled.find(Opening(attr.Theme.DiffFileTreeSelectedStyle.Inherit(attr.Theme.DiffFileTreeStyle)).substr(0, 6)),
            std::string::npos);
  // In SGR 48;2 introduces a true-colour background, followed by its red, green and blue.
  EXPECT_NE(styled.find("48;2;9;71;113"), std::string::npos) << "the selection's background";
  styling::SetDefaultProfile(styling::Profile::Ascii);
}

// Wide and combining characters count by the cells they take: the separator stays in its column.
TEST(DiffReview, CellsArePaddedAndCutByDisplayWidth) {
  SharedAttr attr = Attr(100, 20);
  // The rows cover different ways to miscount: double-width characters long enough to be cut,
  // emoji, and an e with a combining accent that takes no cell of its own. The plain rows give the
  // column to match.
  auto v = NewSideBySideDiffView(
      "Remote Changes",
      Patch("w.txt", {" plain", "-日本語のテキスト日本語のテキスト日本語のテキスト", "+emoji 🎉🎉 and e\u0301", " ascii"}), attr);
  auto rows = Lines(styling::Strip(v.renderDiffWithHorizontalScroll()));
  // Stays -1 until the first row with a separator sets the column, which the later rows then have
  // to meet.
  int column = -1;
  for (const std::string& row : std::vector(rows.begin() + 1, rows.end())) {  // below the file's title
    size_t bar = row.find(" │ ");
    if (bar == std::string::npos) continue;
    // bar is an offset in bytes, and a Japanese character has three bytes but two cells, so the
    // text before the bar is measured instead.
    int at = styling::StringWidth(row.substr(0, bar));
    if (column < 0) column = at;
    EXPECT_EQ(at, column) << row;
    EXPECT_EQ(styling::StringWidth(row), v.viewportWidth()) << row;
  }
  // At 100 columns this comes to 34 cells: six for the line number, the sign and a space, and 28
  // for the text.
  EXPECT_EQ(column, (v.viewportWidth() - 4) / 2);
  // Row 4 comes after title, blank, header and the plain line. Of the 28 text cells, 13 wide
  // characters take 26 and the mark one. A fourteenth would leave no cell for the mark, so a blank
  // fills the column before the separator's own space.
  EXPECT_NE(rows[4].find("   2- 日本語のテキスト日本語のテ…  │"), std::string::npos) << "a wide character makes way for the mark: " << rows[4];
}

TEST(DiffReview, HorizontalScrollRevealsTheRestOfLongLines) {
  SharedAttr attr = Attr(100, 20);
  std::string tail = "the end of a long line";
  // The 60 filler characters put the tail beyond the 28 text cells in sight at first.
  std::string line = std::string(60, 'x') + tail;
  auto v = NewSideBySideDiffView("Remote Changes", Patch("l.txt", {"-" + line, "+" + line + "!"}), attr);
  ScreenModel model(v);
  Headless screen(model);
  EXPECT_EQ(screen.View().find(tail), std::string::npos);
  screen.Key("l");
  // L and shift+right do the same: twelve presses of 5 columns come to 60, exactly the filler.
  for (int i = 0; i < 12; ++i) screen.Key(i % 2 ? "L" : "shift+right");
  EXPECT_EQ(v.horizontalScroll(), 60);
  auto rows = Lines(styling::Strip(v.renderDiffWithHorizontalScroll()));
  // The line number and the sign stay in place; only the text moves, and by the same amount in
  // both columns.
  EXPECT_EQ(TrimLines(rows[3]), "   1- the end of a long line       │");
  // The empty left side is 34 cells, and the separator's leading space makes 35.
  EXPECT_EQ(TrimLines(rows[4]), std::string(35, ' ') + "│    1+ the end of a long line!");
  // Each of these goes back 5 columns, from 60 to 50.
  screen.Keys("H", "shift+left");
  EXPECT_EQ(v.horizontalScroll(), 50);
}

TEST(DiffReview, BinaryFilesAreListedAndNamed) {
  SharedAttr attr = Attr(100, 20);
  // Two forms of binary change in git's output: a one-line notice and an encoded patch. The
  // ordinary file after them shows that parsing picks up again behind the encoded lines.
  auto v = NewSideBySideDiffView("Remote Changes",
                                 "diff --git a/logo.png b/logo.png\nindex 1..2 100644\nBinary files a/logo.png and "
                                 "b/logo.png differ\n"
                                 "diff --git a/icon.ico b/icon.ico\nnew file mode 100644\nGIT binary patch\nliteral 5\n"
                                 "McmZQzU|?ck00RI3\n\nliteral 0\nHcmV?d00001\n\n" +
                                     Patch("x.c", {"-a", "+b"}),
                                 attr);
  // A wrong count stops the test here, since the rows below are read by index.
  ASSERT_EQ(v.parsedDiff().Files.size(), 3u);
  auto tree = Lines(styling::Strip(v.renderFileTree()));
  // Binary files have (binary) where x.c has its counts. A quarter of 100 columns gives the tree
  // 25 cells, edge included.
  EXPECT_EQ(tree[1], " logo.png (binary)      │");
  EXPECT_EQ(tree[2], " icon.ico (binary)      │");
  EXPECT_EQ(tree[3], " x.c            +1 -1   │");
  auto rows = Lines(TrimLines(styling::Strip(v.renderDiffWithHorizontalScroll())));
  EXPECT_EQ(rows[0], " 📄 logo.png │");
  // The notice stands in row 2, where a file with hunks has its first header.
  EXPECT_EQ(rows[2], "Binary file changed");
}

TEST(DiffReview, JumpsBetweenHunksFilesAndEnds) {
  std::string big = "--- a/big.c\n+++ b/big.c\n";
  for (int h = 0; h < 4; ++h) {
    big += fmt::format("@@ -{0},11 +{0},11 @@\n", h * 100 + 1);
    for (int i = 0; i < 10; ++i) big += " ctx\n";
    big += "-old\n+new\n";
  }
  SharedAttr attr = Attr(100, 20);
  auto v = NewSideBySideDiffView("Remote Changes", big + Patch("small.c", {"-a", "+b"}), attr);
  ScreenModel model(v);
  Headless screen(model);
  // Rows: title, blank, then per hunk a header, 12 lines and a blank: headers at 2, 16, 30, 44.
  screen.Key("n");
  EXPECT_EQ(v.yOffset(), 2) << "from the tree too";
  screen.Key("n");
  EXPECT_EQ(v.yOffset(), 16);
  // The panel's first row is beside the tree's top edge.
  EXPECT_TRUE(Lines(screen.View())[3].find("@@ -101,11 +101,11 @@") != std::string::npos) << screen.View();
  // n goes on to the header at 30 and p returns to the one at 16.
  screen.Keys("n", "p");
  EXPECT_EQ(v.yOffset(), 16);
  // The last possible offset, 59 - 11 = 48, is past the last header at 44, so p from here stops at
  // 44 rather than 30.
  screen.Key("G");
  EXPECT_EQ(v.yOffset(), v.totalLines() - v.viewportHeight());
  EXPECT_EQ(v.yOffset(), 48) << "59 rows, 11 in sight";
  screen.Key("p");
  EXPECT_EQ(v.yOffset(), 44);
  screen.Key("g");
  EXPECT_EQ(v.yOffset(), 0);
  // l moves the focus first, because ] has to work from the diff panel too and leave the focus
  // there.
  screen.Keys("l", "]");
  EXPECT_EQ(v.selectedFileIdx(), 1) << "] from the diff panel";
  EXPECT_EQ(v.focusedPanel(), 1);
  screen.Key("]");
  EXPECT_EQ(v.selectedFileIdx(), 1) << "no file after the last";
  screen.Key("[");
  EXPECT_EQ(v.selectedFileIdx(), 0);
  EXPECT_EQ(v.yOffset(), 0) << "a jump to a file starts at its top";
  EXPECT_NE(screen.View().find("n/p: hunk"), std::string::npos);
}

// The diff panel's rows of a screen, plain, with [deleted] and {added} words marked.
std::string Panel(const sideBySideDiffView& v, const theme::Theme& t) {
  // The marks are extra characters: each [ ] or { } pushes the separator of its row two places to
  // the right in the expected text.
  auto lines = Lines(Marked(v, t));
  std::string out;
  // Below the title's box (3 lines), beside the focused tree: its top edge, then its lines.
  for (int i = 3; i < 3 + v.viewportHeight(); ++i) {
    std::string line = lines[static_cast<size_t>(i)];
    // The tree's top row ends in the frame's corner; below it the tree's own edge and the frame's
    // side stand next to each other. A case's keys must leave the focus on the tree: with the diff
    // panel framed, the corner ╮ would be at the far end of the row.
    std::string edge = i == 3 ? "╮" : "││";
    out += TrimLines(line.substr(line.find(edge) + edge.size())) + "\n";
  }
  return out;
}

// want holds nine rows, the panel height of an 18-line window, with empty lines where the patch
// ends earlier. Since keys go out one character at a time, a case can use one-letter keys but not
// names such as down.
struct ScreenCase {
  const char* name;
  std::string patch;
  const char* keys;  // typed one by one after the start
  const char* want;  // the diff panel
};

TEST(DiffReview, ChangedWordsAndAlignedRowsOnWholeScreens) {
  // With its last word the line has 522 characters, far more than the 28 text cells, so the
  // expected rows end in … and have no mark.
  std::string longLine = std::string(520, 'x');
  // Deleted and added lines of one run are paired in order: with three deletions and two
  // additions, the first two find partners and three(3) stays unmarked. The moved line has the
  // same text on both sides with kept lines between, so nothing in it is marked. a puts partners
  // on one row; w removes the marks and leaves the rows as they were.
  ScreenCase cases[] = {
      {"a one-word change", Patch("sum.c", {" int a;", "-int total = count + 1;", "+int total = count + 2;", " int b;"}), "",
       " 📄 sum.c │\n"
       "\n"
       "@@ -1,9 +1,9 @@\n"
       "   1  int a;                       │    1  int a;\n"
       "   2- int total = count + [1];       │\n"
       "                                   │    2+ int total = count + {2};\n"
       "   3  int b;                       │    3  int b;\n"
       "\n\n"},
      {"a moved line", Patch("move.c", {"-move();", " a();", " b();", "+move();"}), "", " 📄 move.c │\n"
       "\n"
       "@@ -1,9 +1,9 @@\n"
       "   1- move();                      │\n"
       "   2  a();                         │    1  a();\n"
       "   3  b();                         │    2  b();\n"
       "                                   │    3+ move();\n"
       "\n\n"},
      {"three deletions and two additions", Patch("run.c", {"-one(1);", "-two(2);", "-three(3);", "+one(10);", "+two(20);"}), "",
       " 📄 run.c │\n"
       "\n"
       "@@ -1,9 +1,9 @@\n"
       "   1- one([1]);                      │\n"
       "   2- two([2]);                      │\n"
       "   3- three(3);                    │\n"
       "                                   │    1+ one({10});\n"
       "                                   │    2+ two({20});\n\n"},
      {"the same, aligned", Patch("run.c", {"-one(1);", "-two(2);", "-three(3);", "+one(10);", "+two(20);"}), "a",
       " 📄 run.c │\n"
       "\n"
       "@@ -1,9 +1,9 @@\n"
       "   1- one([1]);                      │    1+ one({10});\n"
       "   2- two([2]);                      │    2+ two({20});\n"
       "   3- three(3);                    │\n"
       "\n"
       "\n\n"},
      {"words off", Patch("sum.c", {"-int total = count + 1;", "+int total = count + 2;"}), "w", " 📄 sum.c │\n"
       "\n"
       "@@ -1,9 +1,9 @@\n"
       "   1- int total = count + 1;       │\n"
       "                                   │    1+ int total = count + 2;\n"
       "\n"
       "\n"
       "\n\n"},
      {"a long line falls back to whole-line colour", Patch("long.c", {"-" + longLine + " 1", "+" + longLine + " 2"}), "",
       " 📄 long.c │\n"
       "\n"
       "@@ -1,9 +1,9 @@\n"
       "   1- xxxxxxxxxxxxxxxxxxxxxxxxxxx… │\n"
       "                                   │    1+ xxxxxxxxxxxxxxxxxxxxxxxxxxx…\n"
       "\n"
       "\n"
       "\n\n"},
  };
  for (const auto& c : cases) {
    SharedAttr attr = Attr(100, 18);
    // Each case gets a new viewer, so options toggled by one case's keys do not reach the next.
    auto v = NewSideBySideDiffView("Remote Changes", c.patch, attr);
    // Empty keys send nothing, and the case then shows the defaults: words marked, rows not
    // aligned.
    for (const char* k = c.keys; *k; ++k) v.Update(term::NamedKey(std::string(1, *k)));
    EXPECT_EQ(Panel(v, attr.Theme), c.want) << c.name;
  }
}

// Both themes mark the same words; the light theme's styles differ from the dark one's.
TEST(DiffReview, BothThemesMarkTheChangedWords) {
  std::string patch = Patch("sum.c", {"-int total = count + 1;", "+int total = count + 2;"});
  std::string want;
  for (const theme::Theme* t : {&theme::DarkTheme(), &theme::LightTheme()}) {
    SharedAttr attr = Attr(100, 18, *t);
    // The theme goes both into the viewer, through attr, and into Marked, which has to look for
    // the openings of the theme the screen was drawn with.
    auto v = NewSideBySideDiffView("Remote Changes", patch, attr);
    std::string screen = Marked(v, *t);
    // The first theme's screen becomes the measure for the second.
    if (want.empty()) want = screen;
    EXPECT_EQ(screen, want);
    // Equality alone would also hold if neither screen had a mark.
    EXPECT_NE(screen.find("[1]"), std::string::npos) << screen;
  }
  // If the themes shared one style, the second pass would only repeat the first.
  EXPECT_NE(theme::DarkTheme().DiffAddedWordStyle, theme::LightTheme().DiffAddedWordStyle);
}

// Code colours come with s, only on terminals of 256 colours or more, and only for languages
// the library knows; the lines' tints still tell deleted from added.
TEST(DiffReview, SyntaxColoursForKnownLanguagesOnRichTerminals) {
  const theme::Theme& t = theme::DarkTheme();
  // Returns the screen with its escapes. Attr sets Ascii, so the wanted profile is set after it,
  // just for the drawing, and the default is Ascii again on return.
  auto draw = [&](const std::string& name, styling::Profile profile, bool syntax) {
    SharedAttr attr = Attr(120, 20);
    auto v = NewSideBySideDiffView("Remote Changes", Patch(name, {" return 0;", "-int a = 1;", "+int a = 2;"}), attr);
    if (syntax) v.Update(term::NamedKey("s"));
    styling::SetDefaultProfile(profile);
    std::string out = v.View();
    styling::SetDefaultProfile(styling::Profile::Ascii);
    return out;
  };
  // Opening goes by the profile in force, so true colour has to be set before the keyword's
  // sequence is taken.
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  // The keyword style is laid over the context line's, because return stands in a context line;
  // the sequence is then expected right before the word.
  std::string keyword = Opening(t.SyntaxKeywordStyle.Inherit(t.DiffContextLineStyle));
  std::string coloured = draw("main.c", styling::Profile::TrueColor, true);
  EXPECT_NE(coloured.find(keyword + "return"), std::string::npos) << "a C keyword in a context line";
  std::string tint = Opening(t.DiffDeletedLineStyle.Inherit(t.DiffLeftColumnStyle));
  EXPECT_NE(coloured.find(tint), std::string::npos) << "deleted lines keep a tint of their own";
  // Colouring may add sequences but no characters, so with the escapes stripped the screens with
  // and without s are equal.
  EXPECT_EQ(styling::Strip(coloured), styling::Strip(draw("main.c", styling::Profile::TrueColor, false)))
      << "the same text";
  // Here and in the 16-colour check below the escapes are kept, so s must not change a single
  // byte.
  EXPECT_EQ(draw("notes.zzz-unknown", styling::Profile::TrueColor, true),
            draw("notes.zzz-unknown", styling::Profile::TrueColor, false))
      << "a file type without rules stays as it was";
  EXPECT_EQ(draw("main.c", styling::Profile::ANSI, true), draw("main.c", styling::Profile::ANSI, false))
      << "16 colours: no code colours";
  EXPECT_EQ(draw("main.c", styling::Profile::TrueColor, false).find(keyword + "return"), std::string::npos)
      << "off by default";
}

// A line wider than 500 columns (a minified file) is drawn without code colours, and what it
// opens does not colour the lines after it: colouring grows faster than the line.
TEST(DiffReview, LongLinesGoWithoutCodeColours) {
  const theme::Theme& t = theme::DarkTheme();
  // A comment of 603 characters that is never closed: if it went through the colouring, the code
  // after it would count as comment too.
  std::string opens = "/* " + std::string(600, 'x');
  SharedAttr attr = Attr(120, 20);
  auto v = NewSideBySideDiffView("Remote Changes", Patch("min.c", {" " + opens, " return 0;", "-int a = 1;", "+int a = 2;"},
                                                         "@@ -1,3 +1,3 @@"),
                                 attr);
  v.Update(term::NamedKey("s"));
  // Set after Attr, which chose Ascii, and before both the drawing and the openings, so that their
  // sequences can be compared.
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  // Title, blank and header take rows 0 to 2, so the long line is row 3 and return is row 4. The
  // long line is cut to its column on the screen, but its full width decides about colours.
  auto rows = Lines(v.renderDiffWithHorizontalScroll());
  std::string comment = Opening(t.SyntaxCommentStyle.Inherit(t.DiffContextLineStyle));
  std::string keyword = Opening(t.SyntaxKeywordStyle.Inherit(t.DiffContextLineStyle));
  styling::SetDefaultProfile(styling::Profile::Ascii);
  // Guards the check after it: a comment sequence missing from the wrong row would prove nothing.
  ASSERT_NE(styling::Strip(rows[3]).find("/* xxx"), std::string::npos) << rows[3];
  EXPECT_EQ(rows[3].find(comment), std::string::npos) << "the long line is plain";
  ASSERT_NE(styling::Strip(rows[4]).find("return 0;"), std::string::npos) << rows[4];
  // If the comment were still open, return would not have the keyword's sequence before it.
  EXPECT_NE(rows[4].find(keyword + "return"), std::string::npos) << "the next line is code again";
}

// Changes git tells in its header alone (a rename without edits, a mode change, an empty new
// file) are listed, and the diff panel says what they are.
TEST(DiffReview, HeaderOnlyChangesAreListedAndTold) {
  SharedAttr attr = Attr(80, 24);
  // The last three files have no --- and +++ lines; run.sh and the Python file are named by their
  // diff --git line alone. Such a line also has to end the hunk of x.c, whose header claims more
  // lines than it has.
  auto v = NewSideBySideDiffView("Remote Changes",
                                 Patch("x.c", {"-a", "+b"}) +
                                     "diff --git a/src/old_name.c b/src/new_name.c\nsimilarity index 100%\n"
                                     "rename from src/old_name.c\nrename to src/new_name.c\n"
                                     "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n"
                                     "diff --git a/pkg/__init__.py b/pkg/__init__.py\nnew file mode 100644\nindex 0000000..e69de29\n",
                                 attr);
  ScreenModel model(v);
  Headless screen(model);
  screen.Key("down");
  // The title gives both names of the rename, the tree only the new one, without counts since no
  // line changed.
  EXPECT_EQ(TrimLines(screen.View()),
            "╭────────────────╮\n"
            "│ Remote Changes ├──────────────────────────────────────────────────────────────\n"
            "╰────────────────╯\n"
            "╭────────────────────╮ 📄 src/old_name.c → src/new_name.c │\n"
            "│ Files Changed     ││\n"
            "│ x.c       +1 -1   ││Renamed, content unchanged\n"
            "│ src/new_name.c    ││\n"
            "│ run.sh            ││\n"
            "│ …nit__.py (new)   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "╰────────────────────╯\n"
            "                                                                        ╭──────╮\n"
            "────────────────────────────────────────────────────────────────────────┤ 100% │\n"
            "                                                                        ╰──────╯\n"
            "esc: back | h/l: switch panel | ↑/↓: navigate | … | ?: help");
  // The first four rows are title, blank, message and a blank, which shows that no hunk follows
  // the message.
  auto panel = [&] {
    auto rows = Lines(TrimLines(styling::Strip(v.renderDiffWithHorizontalScroll())));
    return std::vector(rows.begin(), rows.begin() + 4);
  };
  // down goes on to run.sh in the tree; after l the diff panel has the focus, and the ] below
  // moves to the new empty file from there.
  screen.Keys("down", "l");
  EXPECT_EQ(panel(), (std::vector<std::string>{" 📄 run.sh │", "", "Mode changed from 100644 to 100755", ""}));
  screen.Key("]");
  EXPECT_EQ(panel(), (std::vector<std::string>{" 📄 pkg/__init__.py │", "", "New empty file", ""}));
}

// Names as git writes them: a CJK name git quotes in octal, a name with a space that git ends
// with a tab, an edited file and a rename with edits. The tree shows the paths without git's
// prefixes and with their counts; a title has "→" only for the rename.
TEST(DiffReview, NamesAsTheUserWroteThem) {
  // The doubled backslashes leave \346\227\245 in the patch, octal for the three UTF-8 bytes of 日,
  // so nine escapes make 日本語. The a/ and b/ prefixes are inside the quotes, together with the
  // name.
  const char* patch =
      "diff --git a/lib/old.h b/lib/new.h\n"
      "similarity index 75%\n"
      "rename from lib/old.h\n"
      "rename to lib/new.h\n"
      "index abfaa43..dbfa791 100644\n"
      "--- a/lib/old.h\n"
      "+++ b/lib/new.h\n"
      "@@ -1,4 +1,4 @@\n"
      " #define A 1\n"
      " #define B 2\n"
      " #define C 3\n"
      "-#define D 4\n"
      "+#define D 5\n"
      "diff --git a/my notes.md b/my notes.md\n"
      "index 9c59e24..ff6e6b1 100644\n"
      "--- a/my notes.md\t\n"
      "+++ b/my notes.md\t\n"
      "@@ -1 +1,3 @@\n"
      " first\n"
      "+second\n"
      "+third\n"
      "diff --git a/src/main.c b/src/main.c\n"
      "index d33ff44..40a9687 100644\n"
      "--- a/src/main.c\n"
      "+++ b/src/main.c\n"
      "@@ -1,2 +1,2 @@\n"
      "-int x = 1;\n"
      "+int x = 2;\n"
      " return x;\n"
      "diff --git \"a/\\346\\227\\245\\346\\234\\254\\350\\252\\236.txt\" \"b/\\346\\227\\245\\346\\234\\254\\350\\252\\236.txt\"\n"
      "index 9b0237a..98e6223 100644\n"
      "--- \"a/\\346\\227\\245\\346\\234\\254\\350\\252\\236.txt\"\n"
      "+++ \"b/\\346\\227\\245\\346\\234\\254\\350\\252\\236.txt\"\n"
      "@@ -1 +1 @@\n"
      "-古い\n"
      "+新しい\n";
  SharedAttr attr = Attr(80, 24);
  auto v = NewSideBySideDiffView("Remote Changes", patch, attr);
  ScreenModel model(v);
  Headless screen(model);
  // Paths are cut by cells, not characters: …本語.txt and …c/main.c both take 9 cells, so their
  // counts line up.
  EXPECT_EQ(TrimLines(screen.View()),
            "╭────────────────╮\n"
            "│ Remote Changes ├──────────────────────────────────────────────────────────────\n"
            "╰────────────────╯\n"
            "╭────────────────────╮ 📄 lib/old.h → lib/new.h │\n"
            "│ Files Changed     ││\n"
            "│ lib/new.h +1 -1   ││@@ -1,4 +1,4 @@\n"
            "│ my notes.md  +2   ││   1  #define A 1           │    1  #define A 1\n"
            "│ …c/main.c +1 -1   ││   2  #define B 2           │    2  #define B 2\n"
            "│ …本語.txt +1 -1   ││   3  #define C 3           │    3  #define C 3\n"
            "│                   ││   4- #define D 4           │\n"
            "│                   ││                            │    4+ #define D 5\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "╰────────────────────╯\n"
            "                                                                        ╭──────╮\n"
            "────────────────────────────────────────────────────────────────────────┤ 100% │\n"
            "                                                                        ╰──────╯\n"
            "esc: back | h/l: switch panel | ↑/↓: navigate | … | ?: help");
  screen.Key("down");
  // Row 3 of the screen has the tree's top edge and, beside it, the title of the selected file.
  EXPECT_EQ(TrimLines(Lines(screen.View())[3]), "╭────────────────────╮ 📄 my notes.md │")
      << "no tab after the name";
  screen.Keys("down", "down");
  // A header without counts, @@ -1 +1 @@, means one line a side. 古い has two characters but takes 4
  // cells, so the separator is in the same column as on the first screen.
  EXPECT_EQ(TrimLines(screen.View()),
            "╭────────────────╮\n"
            "│ Remote Changes ├──────────────────────────────────────────────────────────────\n"
            "╰────────────────╯\n"
            "╭────────────────────╮ 📄 日本語.txt │\n"
            "│ Files Changed     ││\n"
            "│ lib/new.h +1 -1   ││@@ -1 +1 @@\n"
            "│ my notes.md  +2   ││   1- 古い                  │\n"
            "│ …c/main.c +1 -1   ││                            │    1+ 新しい\n"
            "│ …本語.txt +1 -1   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "│                   ││\n"
            "╰────────────────────╯\n"
            "                                                                        ╭──────╮\n"
            "────────────────────────────────────────────────────────────────────────┤ 100% │\n"
            "                                                                        ╰──────╯\n"
            "esc: back | h/l: switch panel | ↑/↓: navigate | … | ?: help");
}

// The panels are put side by side from lines whose width is known; the result is the general
// layout of the same tree and diff panel (the focused one framed), at any size, colour
// profile, theme and scroll position.
TEST(DiffReview, PanelsMatchTheGeneralLayout) {
  // Every file has wide characters, a line of 150 characters that has to be cut, and kept and
  // changed lines. Thirty of them make the tree scroll in all but the largest window.
  std::string patch;
  for (int i = 0; i < 30; ++i) {
    patch += Patch(fmt::format("dir/file{:02}.c", i), {" int keep = 0;", "-int total = count + 1; // 日本語", "+int total = count + 2;",
                                                        "+" + std::string(150, 'y'), " done();"});
  }
  // Keeps at most n lines and ends without a newline; the min stops resize from adding empty lines
  // when there are fewer.
  auto firstLines = [](const std::string& text, int n) {
    auto lines = Lines(text);
    lines.resize(std::min(lines.size(), static_cast<size_t>(n)));
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
  };
  // The sizes go from a window where the whole tree fits down to one of 9 rows, which the title's
  // box, the frame, the scroll position and the help fill by themselves.
  for (auto [w, h] : {std::pair{80, 24}, {200, 60}, {50, 12}, {31, 9}}) {
    // Three pairs cover plain, true-colour and 256-colour output, with the light theme in one of
    // them.
    for (auto [t, profile] : {std::pair{&theme::DarkTheme(), styling::Profile::Ascii},
                              {&theme::LightTheme(), styling::Profile::TrueColor}, {&theme::DarkTheme(), styling::Profile::ANSI256}}) {
      {
        SharedAttr attr = Attr(w, h, *t);
        const styling::Style& focus = t->DiffFocusedPanelStyle;
        // Comes after Attr, which sets Ascii, and before the viewer is built and drawn.
        styling::SetDefaultProfile(profile);
        auto v = NewSideBySideDiffView("Remote Changes", patch, attr);
        // The keys add up on one viewer. The empty one checks the first screen; the next ones
        // select, change panel and scroll both ways, s turns code colours on for the rest, and h
        // and ] end in the tree on another file.
        for (const char* key : {"", "down", "l", "down", "down", "shift+right", "s", "pgdown", "h", "]"}) {
          if (*key) v.Update(term::NamedKey(key));
          // Both texts come without a frame. The focused one gets it from its style on the next
          // line, which makes it two rows taller than its neighbour; JoinHorizontal with Top then
          // lines up their first rows.
          std::string tree = v.renderFileTree(), diff = v.renderDiffWithHorizontalScroll();
          (v.focusedPanel() == 0 ? tree : diff) = focus.Render(v.focusedPanel() == 0 ? tree : diff);
          // The expected screen is the viewer's own header, the joined panels, its footer and the
          // last line of its help, cut to h rows because in the smallest window the parts may take
          // more than there are.
          std::string want = firstLines(fmt::format("{}\n{}\n{}\n{}", v.headerView(), styling::JoinHorizontal(styling::Top, tree, diff),
                                                    v.footerView(), Lines(v.View()).back()), h);
          // The help line may wrap: compare up to the footer, then the help as the view has it.
          EXPECT_EQ(firstLines(v.View(), static_cast<int>(Lines(want).size()) - 1),
                    firstLines(want, static_cast<int>(Lines(want).size()) - 1))
              << w << "x" << h << " after " << key;
        }
      }
    }
  }
  // The default profile outlives the test, so the plain one is put back for those that follow.
  styling::SetDefaultProfile(styling::Profile::Ascii);
}

}  // namespace
}  // namespace tolva::tui
