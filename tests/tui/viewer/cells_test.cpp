// The viewer's pure pieces: safe text, fitting, gutters, cells, pieces of a line, frames.
#include "tui/viewer/cells.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "styling/border.h"
#include "styling/join.h"
#include "styling/profile.h"
#include "tui/viewer/frames.h"

namespace tolva::tui {
namespace {

class CellsTest : public ::testing::Test {
 protected:
  void SetUp() override { styling::SetDefaultProfile(styling::Profile::Ascii); }
  void TearDown() override { styling::SetDefaultProfile(styling::Profile::Ascii); }
  const theme::Theme& t = theme::DarkTheme();
};

TEST_F(CellsTest, PlainTextKeepsNoControlOfThePatch) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"plain", "plain"},
      {"a\tb", "a    b"},
      {"line\n", "line"},
      {"a\x1b[2Jb\rc", "abc"},
      {"\x1b]0;title\x07x", "x"},
      {"αβ 日本", "αβ 日本"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainText(c.in), c.want) << c.in;
}

TEST_F(CellsTest, FitCellsPadsAndCutsByDisplayWidth) {
  struct Case {
    const char* in;
    int width;
    const char* want;
  } cases[] = {
      {"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"abc", 0, ""},
      {"日本", 3, "日 "},  // a wide character cut in half becomes a space
      {"é", 2, "é "},
  };
  for (const Case& c : cases) EXPECT_EQ(FitCells(c.in, c.width), c.want) << c.in << " to " << c.width;
}

TEST_F(CellsTest, ColumnsAndGutters) {
  for (auto [width, want] : {std::pair{0, 0}, {3, 0}, {4, 0}, {6, 1}, {85, 40}, {86, 41}}) {
    EXPECT_EQ(ColumnWidth(width), want) << width;
  }
  EXPECT_EQ(Gutter(DiffLineContext, 7), "   7  ");
  EXPECT_EQ(Gutter(DiffLineAdded, 12), "  12+ ");
  EXPECT_EQ(Gutter(DiffLineDeleted, 12345), "12345- ") << "wider numbers widen the gutter";
}

TEST_F(CellsTest, CellStylesByKindAndColumn) {
  EXPECT_EQ(&CellStyle(DiffLineContext, t, true), &t.DiffContextLineStyle);
  EXPECT_EQ(&CellStyle(DiffLineContext, t, false), &t.DiffContextLineStyle);
  EXPECT_EQ(&CellStyle(DiffLineDeleted, t, true), &t.DiffDeletedLineStyle);
  EXPECT_EQ(&CellStyle(DiffLineAdded, t, false), &t.DiffAddedLineStyle);
  EXPECT_EQ(&CellStyle(DiffLineAdded, t, true), &t.DiffLeftColumnStyle);
  EXPECT_EQ(&CellStyle(DiffLineDeleted, t, false), &t.DiffRightColumnStyle);
}

TEST_F(CellsTest, NumbersMarkersCutsAndPads) {
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineContext, "abc", 7, t, 12, true), "   7  abc   ");
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineAdded, "abc", 12, t, 12, false), "  12+ abc   ");
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineDeleted, "abcdefgh", 3, t, 9, true), "   3- ab…") << "a cut line ends in …";
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineContext, "x", 1, t, 0, true), "");
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineContext, "x", 1, t, 3, true), "   ") << "the gutter is cut too";
  // Cells count display columns: "é" is two bytes and one column; a wide character that does
  // not fit whole makes way for the mark rather than show half of itself.
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineContext, "aé", 1, t, 8, true), "   1  aé");
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineContext, "a日本", 1, t, 8, true), "   1  a…");
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineContext, "日本", 1, t, 9, true), "   1  日…");
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineContext, "日本", 1, t, 10, true), "   1  日本") << "fits whole";
  // Outside text cannot move the cursor or clear the screen.
  EXPECT_EQ(renderDiffLineForColumnWithStyle(DiffLineAdded, "a\x1b[2Jb\rc", 1, t, 12, false), "   1+ abc   ");
}

// Scrolled sideways, the gutter stays and the content loses its first cells; a wide character
// split by the left edge becomes a space, and what goes on past the right edge ends in "…".
TEST_F(CellsTest, SkippedCellsComeOffTheContentOnly) {
  const styling::Style& s = t.DiffContextLineStyle;
  struct Case {
    const char* text;
    int skip;
    const char* want;
  } cases[] = {
      {"abcdef", 0, "   1  abc…"}, {"abcdef", 2, "   1  cdef"}, {"abcdef", 9, "   1      "},
      {"abcdefg", 2, "   1  cde…"}, {"日本語", 1, "   1   本…"}, {"日本語", 2, "   1  本語"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderCell("   1  ", {{c.text, &s}}, s, 10, c.skip), c.want) << c.text << " skip " << c.skip;
  }
}

// A changed word wins over a code colour; the rest of the line keeps the cell's style. Pieces
// are cut wherever either kind of span begins or ends, also inside a changed word.
TEST_F(CellsTest, LinePiecesSplitAtWordsAndCodeColours) {
  styling::Style base, word, keyword, string;
  std::vector<ChangedSpan> words = {{4, 9}};
  std::vector<SyntaxSpan> code = {{0, 3, SyntaxKind::Keyword}, {6, 11, SyntaxKind::String}};
  auto codeStyle = [&](SyntaxKind k) -> const styling::Style& { return k == SyntaxKind::Keyword ? keyword : string; };
  auto show = [&](const std::vector<CellPiece>& pieces) {
    std::string out;
    for (const CellPiece& p : pieces) {
      const char* name = p.style == &base ? "base" : p.style == &word ? "word" : p.style == &keyword ? "keyword" : "string";
      out += fmt::format("[{}:{}]", name, p.text);
    }
    return out;
  };
  std::string_view line = "int f(\"abc\");";
  EXPECT_EQ(show(LinePieces(line, &words, &word, &code, base, codeStyle)),
            "[keyword:int][base: ][word:f(][word:\"ab][string:c\"][base:);]");
  EXPECT_EQ(show(LinePieces(line, nullptr, nullptr, &code, base, codeStyle)),
            "[keyword:int][base: f(][string:\"abc\"][base:);]");
  EXPECT_EQ(show(LinePieces(line, &words, &word, nullptr, base, codeStyle)), "[base:int ][word:f(\"ab][base:c\");]");
  EXPECT_EQ(show(LinePieces(line, nullptr, nullptr, nullptr, base, codeStyle)), "[base:int f(\"abc\");]");
  EXPECT_TRUE(LinePieces("", &words, &word, &code, base, codeStyle).empty());
}

TEST_F(CellsTest, HeaderAndFooterFrames) {
  EXPECT_EQ(diffHeaderView("Title", 16), "╭───────╮\n│ Title ├───────\n╰───────╯");
  EXPECT_EQ(diffFooterView(0.5, 14), "      ╭──────╮\n──────┤  50% │\n      ╰──────╯");
  EXPECT_EQ(diffFooterView(1, 8), "╭──────╮\n┤ 100% │\n╰──────╯") << "no room for a rule";
  for (auto [h, want] : {std::pair{24, 16}, {60, 48}, {6, 0}, {3, 0}}) EXPECT_EQ(PartViewportHeight(h), want) << h;
}

// Joining blocks of known width gives what the general layout makes of them.
TEST_F(CellsTest, FramedPanelsMatchTheGeneralLayout) {
  const styling::Style& frame = t.DiffFocusedPanelStyle;
  std::vector<std::string_view> tree = {"tree  ", "files "}, diff = {"row one", "row two", "row 3  "};
  for (bool treeFocused : {true, false}) {
    std::string treeText = "tree  \nfiles ", diffText = "row one\nrow two\nrow 3  ";
    (treeFocused ? treeText : diffText) = frame.Render(treeFocused ? treeText : diffText);
    EXPECT_EQ(JoinFramedPanels(tree, 6, diff, 7, treeFocused, frame), styling::JoinHorizontal(styling::Top, treeText, diffText))
        << treeFocused;
  }
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  std::string framed = JoinFramedPanels(tree, 6, diff, 7, true, frame);
  EXPECT_NE(framed.find("38;2;0;255;0"), std::string::npos) << "the frame carries the theme's colour";
}

}  // namespace
}  // namespace tolva::tui
