/*
 * Checks what a Style renders, how styles combine and how much space their frames take. The main
 * table renders one text per row under a given profile and compares the exact bytes, so the order
 * of SGR parameters and the placing of resets are part of the contract. The later tests cover the
 * difference between unset and explicitly off, and the copying behaviour of setters.
 */
#include <gtest/gtest.h>

#include "styling/style.h"

namespace tolva::styling {
namespace {

struct RenderCase {
  const char* name;
  Style style;
  const char* text;
  Profile profile;
  const char* want;
};

// Only the right edge changes; the corners stay those of the rounded border.
Border RoundedWithJoint() {
  Border b = RoundedBorder();
  b.right = "├";
  return b;
}

TEST(StyleTest, RenderTable) {
  // Width includes padding: 10 cells with one blank on either side leave 8 for text, so "world
  // foo", 9 cells, has to break, though it fits when there is no padding. Padding rows are filled
  // with spaces while margin rows stay empty. Naming any side of a border draws only the named
  // sides; naming none draws all four. The Ascii profile removes colours and attributes, not the
  // box-drawing characters.
  const RenderCase cases[] = {
      {"plain", Style(), "hi", Profile::TrueColor, "hi"},
      {"rounded, all sides by default", Style().Border(RoundedBorder()), "hi", Profile::Ascii, "╭──╮\n│hi│\n╰──╯"},
      {"square", Style().Border(NormalBorder()), "hi", Profile::Ascii, "┌──┐\n│hi│\n└──┘"},
      {"explicit sides only", Style().Border(RoundedBorder()).BorderTop(true).BorderBottom(true), "hi", Profile::Ascii,
       "──\nhi\n──"},
      {"right side only", Style().Border(NormalBorder()).BorderRight(true), "hi", Profile::Ascii, "hi│"},
      {"side without a kind draws nothing", Style().BorderBottom(true), "hi", Profile::Ascii, "hi"},
      {"ascii with padding", Style().Border(AsciiBorder()).Padding(0, 1, 0, 1), "hi", Profile::Ascii,
       "+----+\n| hi |\n+----+"},
      {"custom right edge", Style().Border(RoundedWithJoint()).Padding(0, 1), "hi", Profile::Ascii,
       "╭────╮\n│ hi ├\n╰────╯"},
      {"multi-line block is squared", Style().Border(RoundedBorder()), "a\nbcd", Profile::Ascii,
       "╭───╮\n│a  │\n│bcd│\n╰───╯"},
      {"padding", Style().Padding(1, 2), "hi", Profile::Ascii, "      \n  hi  \n      "},
      {"margin", Style().Margin(1, 2), "hi", Profile::Ascii, "\n  hi  \n"},
      {"width wraps and fills", Style().Width(10), "hello world foo", Profile::Ascii, "hello     \nworld foo "},
      {"width counts padding", Style().Width(10).Padding(0, 1), "hello world foo", Profile::Ascii,
       " hello    \n world    \n foo      "},
      {"width of one line fills", Style().Width(6), "hi", Profile::Ascii, "hi    "},
      {"centred", Style().Width(6).Align(Center), "hi", Profile::Ascii, "  hi  "},
      {"right-aligned", Style().Width(6).Align(Right), "hi", Profile::Ascii, "    hi"},
      {"height", Style().Height(3), "a", Profile::Ascii, "a\n \n "},
      {"tabs become spaces", Style(), "a\tb", Profile::Ascii, "a    b"},
      {"inline: one line, no frame", Style().Inline(true).Padding(1).Border(RoundedBorder()).Width(6), "a\nb", Profile::Ascii,
       "ab    "},
      {"max height drops lines", Style().MaxHeight(2), "a\nb\nc", Profile::Ascii, "a\nb"},
      {"max width cuts", Style().MaxWidth(3), "abcdef\nab", Profile::Ascii, "abc\nab "},
      {"attributes and colours, true colour", Style().Foreground("#fbfcd4").Background("240").Bold(true), "hi",
       Profile::TrueColor, "\x1b[1;38;2;251;252;212;48;5;240mhi\x1b[0m"},
      {"attributes and colours, 256", Style().Foreground("#fbfcd4").Background("240").Bold(true), "hi",
       Profile::ANSI256, "\x1b[1;38;5;230;48;5;240mhi\x1b[0m"},
      {"attributes and colours, 16", Style().Foreground("#fbfcd4").Background("240").Bold(true), "hi", Profile::ANSI,
       "\x1b[1;97;100mhi\x1b[0m"},
      {"no colour: no escapes at all", Style().Foreground("#fbfcd4").Bold(true).Border(RoundedBorder()).BorderForeground("69"),
       "hi", Profile::Ascii, "╭──╮\n│hi│\n╰──╯"},
      {"each line styled on its own", Style().Foreground("1"), "a\nb", Profile::ANSI, "\x1b[31ma\x1b[0m\n\x1b[31mb\x1b[0m"},
      {"inner reset opens the style again", Style().Bold(true), "a\x1b[0mb", Profile::TrueColor,
       "\x1b[1ma\x1b[0m\x1b[1mb\x1b[0m"},
      {"padding in the background colour", Style().Background("#000000").Padding(0, 1), "x", Profile::TrueColor,
       "\x1b[48;2;0;0;0m \x1b[0m\x1b[48;2;0;0;0mx\x1b[0m\x1b[48;2;0;0;0m \x1b[0m"},
      {"border colour", Style().Border(NormalBorder()).BorderForeground("240"), "a", Profile::ANSI256,
       "\x1b[38;5;240m┌─┐\x1b[0m\n\x1b[38;5;240m│\x1b[0ma\x1b[38;5;240m│\x1b[0m\n\x1b[38;5;240m└─┘\x1b[0m"},
      {"edges of no width become blanks", Style().Border(Border{"\u0301", "", "|", "|", "+", "+", "+", "+"}), "ab",
       Profile::Ascii, "+  +\n|ab|\n+  +"},
      {"wide text in a box", Style().Border(RoundedBorder()), "日本\nab", Profile::Ascii, "╭────╮\n│日本│\n│ab  │\n╰────╯"},
  };
  // The row's name is printed on failure, since the rendered texts alone can be hard to tell
  // apart.
  for (const auto& c : cases) EXPECT_EQ(c.style.Render(c.text, c.profile), c.want) << c.name;
}

TEST(StyleTest, BoldExplicitlyOffIsNotOverriddenByABoldStyle) {
  Style bold = Style().Bold(true);
  Style off = Style().Foreground("229").Bold(false);
  // Inherit fills in only properties that are not set, and Bold(false) counts as set, so the other
  // style's bold is not taken.
  Style combined = off.Inherit(bold);
  EXPECT_TRUE(combined.IsSet(Style::Prop::Bold));
  EXPECT_FALSE(combined.GetBold());
  // The foreground survives and there is no parameter 1, so an explicit off writes nothing of its
  // own.
  EXPECT_EQ(combined.Render("x", Profile::ANSI256), "\x1b[38;5;229mx\x1b[0m");
  // Merely unset takes the bold of the other style.
  EXPECT_EQ(Style().Inherit(bold).Render("x", Profile::ANSI256), "\x1b[1mx\x1b[0m");
  EXPECT_FALSE(Style().IsSet(Style::Prop::Bold));
}

TEST(StyleTest, InheritLeavesPaddingAndMarginAlone) {
  Style other = Style().Padding(1).Margin(2).Foreground("1");
  // Padding and margin describe a block's own layout and are not inherited, although the
  // foreground is.
  Style s = Style().Inherit(other);
  EXPECT_EQ(s.GetPadding(), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(s.GetMargin(), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(s.GetForeground(), Color("1"));
}

TEST(StyleTest, SettersReturnCopies) {
  Style base = Style().Foreground("1");
  // A setter leaves its object untouched and returns a changed copy, so a call whose result is
  // dropped has no effect.
  Style bold = base.Bold(true);
  EXPECT_FALSE(base.IsSet(Style::Prop::Bold));
  EXPECT_TRUE(bold.GetBold());
  // Unsetting clears the value as well as the set mark; otherwise the result would not equal a
  // fresh Style.
  EXPECT_EQ(base.UnsetForeground(), Style());
}

TEST(StyleTest, FrameSizes) {
  Style s = Style().Border(RoundedBorder()).Padding(0, 1).Margin(1, 2);
  // The terms are border, padding and margin, both sides together: 2 + 2 + 4 = 8 columns here and
  // 2 + 0 + 2 = 4 rows below.
  EXPECT_EQ(s.GetHorizontalFrameSize(), 2 + 2 + 4);
  EXPECT_EQ(s.GetVerticalFrameSize(), 2 + 0 + 2);
  // A side switched on without a border kind draws nothing, so it must not be counted either.
  // Layout code that subtracts the frame from the available space would otherwise be one row off.
  EXPECT_EQ(Style().BorderBottom(true).GetVerticalFrameSize(), 0);
  // With one side named, just that side counts, in line with what Render draws.
  EXPECT_EQ(Style().Border(NormalBorder()).BorderRight(true).GetHorizontalFrameSize(), 1);
}

}  // namespace
}  // namespace tolva::styling
