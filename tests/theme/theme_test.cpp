/*
 * Draws chosen styles of both themes around a single "x" and compares the result byte for byte,
 * with colours for the dark theme and as plain boxes for the light one. The profile is passed to
 * Render directly, so these tests neither read nor change the default profile.
 */
#include <gtest/gtest.h>

#include "theme/theme.h"

namespace tolva::theme {
namespace {

using styling::Profile;

TEST(ThemeTest, ThemesAreBuiltOnceAndDiffer) {
  // Compares addresses: both calls must return the same object, not just equal ones.
  EXPECT_EQ(&DarkTheme(), &DarkTheme());
  EXPECT_NE(DarkTheme(), LightTheme());
  Theme copy = DarkTheme();
  EXPECT_EQ(copy, DarkTheme());
}

struct StyleCase {
  const char* name;
  Style style;
  const char* want;
};

// A few styles drawn around "x", so that kinds, sides, padding and colours are all covered.
TEST(ThemeTest, StylesDrawAsSpecifiedForTheDarkTheme) {
  const Theme& t = DarkTheme();
  const StyleCase cases[] = {
      {"help keeps six digits of #bf8555ff", t.HelpStyle, "\x1b[38;2;191;133;85mx\x1b[0m"},
      {"plan widget: rounded, border colour 69", t.PlanWidgetStyle,
       "\x1b[38;5;69m╭─╮\x1b[0m\n\x1b[38;5;69m│\x1b[0mx\x1b[38;5;69m│\x1b[0m\n\x1b[38;5;69m╰─╯\x1b[0m"},
      {"welcome is bold", t.TolvaWelcomeStyle, "\x1b[1;38;2;176;90;191mx\x1b[0m"},
      {"selected row: bold explicitly off", t.TaskTableRowSelectedStyle, "\x1b[38;5;229;48;5;57mx\x1b[0m"},
      {"search: padding, border colour but no border", t.TaskTableSearchStyle, " \x1b[38;2;242;223;15mx\x1b[0m "},
      {"option header: a side without a kind", t.OptionTableHeaderStyle, "x"},
      {"palette: margin 1 2", t.SlashCmdStyle, "\n  x  \n"},
      {"nothing set", t.RepoItemStyle, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.style.Render("x", Profile::TrueColor), c.want) << c.name;
  // Unset and explicitly off draw alike here, so the difference has to be asked for: bold is set,
  // and its value is false.
  EXPECT_TRUE(t.TaskTableRowSelectedStyle.IsSet(Style::Prop::Bold));
  EXPECT_FALSE(t.TaskTableRowSelectedStyle.GetBold());
}

TEST(ThemeTest, BoxStylesWithoutColour) {
  const Theme& t = LightTheme();
  EXPECT_EQ(t.TextAreaBorderStyle.Render("x", Profile::Ascii), "+---+\n| x |\n+---+");
  EXPECT_EQ(t.DiffFileTreeStyle.Render("x", Profile::Ascii), " x │");
  EXPECT_EQ(t.TaskTableSelectTaskLabelStyle.Render("x", Profile::Ascii), "╭─╮\n│x│\n╰─╯");
  EXPECT_EQ(t.TaskTableHeaderStyle.GetHorizontalFrameSize(), 2);
  // The margin of two on both sides makes 4, and one line above and below makes 2.
  EXPECT_EQ(t.SlashCmdStyle.GetHorizontalFrameSize(), 4);
  EXPECT_EQ(t.SlashCmdStyle.GetVerticalFrameSize(), 2);
}

}  // namespace
}  // namespace tolva::theme
