/*
 * Compares the theme's render functions with the exact bytes they should produce, colour sequences
 * included. The fixture switches the process-wide default profile to true colour before each test
 * and back to ASCII afterwards, so a test that wants other output changes the profile itself after
 * SetUp. The expected strings fix how text is wrapped and filled, which colour each operation
 * takes, and which escape sequences in outside text survive.
 */
#include <gtest/gtest.h>

#include "styling/profile.h"
#include "theme/render.h"

namespace tolva::theme {
namespace {

using styling::Profile;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { styling::SetDefaultProfile(Profile::TrueColor); }
  void TearDown() override { styling::SetDefaultProfile(Profile::Ascii); }
};

// The fill covers the text and not the prefix: at width 30, "hi" and 24 blanks make 26 cells, and
// the four-cell prefix brings the line to 30.
TEST_F(RenderTest, UserMessageIsPrefixedAndFilledToWidthLessFour) {
  EXPECT_EQ(RenderUserMessage("hi", DarkTheme(), 30),
            "\x1b[38;2;251;252;212m🙋: hi" + std::string(24, ' ') + "\x1b[0m");
  EXPECT_EQ(RenderTolvaMessage("hi", LightTheme(), 10), "\x1b[38;2;90;0;157m🦑: hi    \x1b[0m");
}

TEST_F(RenderTest, OnlyTheFirstWrappedLineCarriesThePrefix) {
  styling::SetDefaultProfile(Profile::Ascii);
  // Wrapped to 4 cells; the styled block is then squared to its widest line.
  EXPECT_EQ(RenderUserMessage("aaa bbb", DarkTheme(), 8), "🙋: aaa \nbbb     ");
}

TEST_F(RenderTest, HelpCarriesTheThemesColour) {
  EXPECT_EQ(RenderHelp("q", DarkTheme(), 5), "\x1b[38;2;191;133;85mq\x1b[0m");
  // The light theme names this colour by its palette index, so it stays an index even in true
  // colour; the dark theme's colour is turned into one only by the 256-colour profile below.
  EXPECT_EQ(RenderHelp("q", LightTheme(), 5), "\x1b[38;5;244mq\x1b[0m");
  styling::SetDefaultProfile(Profile::ANSI256);
  EXPECT_EQ(RenderHelp("q", DarkTheme(), 5), "\x1b[38;5;137mq\x1b[0m");
}

// The render functions share one signature, so a table of pointers can put them all through the
// same check.
struct OpCase {
  const char* name;
  std::string (*op)(std::string_view, const Theme&, int);
  const char* want;
};

TEST_F(RenderTest, EachOperationUsesItsStyle) {
  const OpCase cases[] = {
      {"preview", RenderActionPreview, "\x1b[38;2;247;203;5mab\x1b[0m"},
      {"output", RenderActionOutput, "\x1b[38;2;247;203;5mab\x1b[0m"},
      {"added", RenderAddedLines, "\x1b[38;2;9;189;18mab\x1b[0m"},
      {"deleted", RenderDeletedLines, "\x1b[38;2;227;73;39mab\x1b[0m"},
      {"original", RenderOriginalLines, "ab"},
      {"error", RenderError, "\x1b[38;2;255;82;82mab\x1b[0m"},
      {"logo", RenderTolvaLogoColor, "\x1b[38;2;176;90;191mab\x1b[0m"},
      {"label", RenderTaskTableSelectTaskLabel,
       "╭──╮\n│\x1b[38;2;176;90;191mab\x1b[0m│\n╰──╯"},
  };
  // Width 6 leaves exactly the two cells of "ab".
  for (const auto& c : cases) EXPECT_EQ(c.op("ab", DarkTheme(), 6), c.want) << c.name;
}

TEST_F(RenderTest, WrappingWidth) {
  // Width 9 leaves five cells: "ab cd" fits exactly, and "ef" is filled with three blanks to
  // match.
  EXPECT_EQ(RenderOriginalLines("ab cd ef", DarkTheme(), 9), "ab cd\nef   ");
  // Width − 4 at zero or below: no wrapping.
  EXPECT_EQ(RenderOriginalLines("ab cd ef", DarkTheme(), 4), "ab cd ef");
  EXPECT_EQ(RenderOriginalLines("ab cd ef", DarkTheme(), 0), "ab cd ef");
  EXPECT_EQ(getWrapperStyle(30).GetWidth(), 26);
  // Each wrapped line opens and closes its own bold, so no style runs across a newline.
  EXPECT_EQ(RenderAnyStyle("ab cd", Style().Bold(true), 7), "\x1b[1mab \x1b[0m\n\x1b[1mcd \x1b[0m");
}

// Only the colour sequences pass; the clipboard and clear-screen sequences vanish. The text's own
// reset would also end the theme's colour, so that is opened again before the "!".
TEST_F(RenderTest, OutsideTextKeepsItsColoursButNothingElse) {
  EXPECT_EQ(RenderActionOutput("\x1b[31mred\x1b[0m\x1b]52;c;eA==\x07\x1b[2J!", DarkTheme(), 0),
            "\x1b[38;2;247;203;5m\x1b[31mred\x1b[0m\x1b[38;2;247;203;5m!\x1b[0m");
}

// An error or the selected session's label quotes the service: its colours go as well, and
// the line is painted only in the theme's own colour.
TEST_F(RenderTest, ServiceTextInErrorsAndLabelsKeepsNoSequence) {
  const std::string quoted = "Evil \x1b[31mred\x1b]0;x\x07 keys\x1b[>4;2m!";
  EXPECT_EQ(RenderError(quoted, DarkTheme(), 0), "\x1b[38;2;255;82;82mEvil red keys!\x1b[0m");
  std::string label = RenderTaskTableSelectTaskLabel(quoted, DarkTheme(), 0);
  EXPECT_EQ(label.find("\x1b[31m"), std::string::npos) << label;
  EXPECT_EQ(label.find("\x1b]"), std::string::npos) << label;
  EXPECT_EQ(label.find("\x1b[>"), std::string::npos) << label;
  EXPECT_NE(label.find("Evil red keys!"), std::string::npos) << label;
}

TEST_F(RenderTest, PurpleGradient) {
  auto line = [](const char* color, const char* text) {
    return std::string("\x1b[1;38;2;") + color + "m" + text + "\x1b[0m";
  };
  EXPECT_EQ(RenderWithPurpleGradient(""), "\n");
  EXPECT_EQ(RenderWithPurpleGradient("a\n\nb"), line("233;213;255", "a") + "\n\n" + line("147;51;234", "b"));
  EXPECT_EQ(RenderWithPurpleGradient("a\n"), line("233;213;255", "a") + "\n\n");
  EXPECT_EQ(RenderWithPurpleGradient("1\n2\n3\n4\n5\n6"),
            line("233;213;255", "1") + "\n" + line("216;180;254", "2") + "\n" + line("192;132;252", "3") + "\n" +
                line("168;85;247", "4") + "\n" + line("147;51;234", "5") + "\n" + line("126;34;206", "6"));
  // Seven lines: the last two share the darkest colour index 5 only at i = 6 (6*6/7 = 5).
  std::string seven = RenderWithPurpleGradient("a\nb\nc\nd\ne\nf\ng");
  EXPECT_NE(seven.find(line("126;34;206", "g")), std::string::npos);
  EXPECT_NE(seven.find(line("147;51;234", "f")), std::string::npos);
}

}  // namespace
}  // namespace tolva::theme
