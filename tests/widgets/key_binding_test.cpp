/*
 * Key bindings are checked for what they match and for the help text made from them, both as a
 * single line and as columns. Bindings are passed to the help functions by pointer, so disabling
 * one afterwards changes the next text that is built. No screen is needed, as the results are
 * compared as plain strings.
 */
#include "widgets/key_binding.h"

#include <gtest/gtest.h>

#include "keys.h"
#include "styling/width.h"

namespace tolva::widgets {
namespace {

TEST(KeyBinding, MatchesItsKeysWhileEnabled) {
  KeyBinding b{{"up", "k"}, "↑", "up"};
  EXPECT_TRUE(b.Matches(term::NamedKey("up")));
  EXPECT_TRUE(b.Matches(term::RuneKey("k")));
  // Case matters: "K" is another key than "k".
  EXPECT_FALSE(b.Matches(term::RuneKey("K")));
  b.SetEnabled(false);
  EXPECT_FALSE(b.Matches(term::NamedKey("up")));
}

TEST(KeyBinding, KeysHelpNamesEveryKey) {
  const struct {
    std::vector<std::string> keys;
    const char* want;
  } cases[] = {
      {{"up", "k"}, "↑/k"},
      {{"pgdown", "f", " "}, "pgdn/f/space"},
      {{"shift+left", "H"}, "shift+←/H"},
      {{"esc", "ctrl+c"}, "esc/ctrl+c"},
      {{"?"}, "?"},
      {{"+"}, "+"},
  };
  // Names are shortened or drawn as arrows, and a modifier stays in front: "shift+left" becomes
  // "shift+←". A lone "+" is a key, not a separator.
  for (const auto& c : cases) EXPECT_EQ(KeysHelp(KeyBinding(c.keys)), c.want);
}

TEST(KeyBinding, HelpLineTextJoinsMirroredKeys) {
  KeyBinding esc{{"esc"}, "esc", "back"}, h{{"left", "h"}, "h", "tree"}, l{{"right", "l"}, "l", "diff"};
  KeyBinding sh{{"shift+left"}, "shift+h", "left"}, sl{{"shift+right"}, "shift+l", "right"};
  KeyBinding ch{{"ctrl+a"}, "ctrl+a", "a"}, g{{"g"}, "g", "top"};
  // An entry without a text of its own uses its binding's, here "back". A modifier shared by both
  // keys is said once, so "shift+h" and "shift+l" become "shift+h/l".
  EXPECT_EQ(HelpLineText({{{&esc}}, {{&h, &l}, "switch panel"}, {{&sh, &sl}, "h-scroll"}}),
            "esc: back | h/l: switch panel | shift+h/l: h-scroll");
  // Different modifiers are both said.
  EXPECT_EQ(HelpLineText({{{&ch, &sl}, "mixed"}}), "ctrl+a/shift+l: mixed");
  EXPECT_EQ(HelpLineText({{{&sh, &g}, "mixed"}}), "shift+h/g: mixed");
  // A disabled binding leaves its entry, or the whole entry when it was alone.
  l.SetEnabled(false);
  esc.SetEnabled(false);
  // The dropped entry leaves no separator behind. The two extra arguments replace ": " and " | ".
  EXPECT_EQ(HelpLineText({{{&esc}}, {{&h, &l}, "panel"}}, " ", " • "), "h panel");
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

TEST(FullHelp, GroupsAreColumnsThatMoveBelowWhenTheWidthEnds) {
  testing::PlainScreens();
  KeyBinding up{{"up", "k"}, "", "up"}, down{{"down", "j"}, "", "down"}, top{{"home"}, "", "go to the top"};
  KeyBinding enter{{"enter"}, "", "select"}, esc{{"esc"}, "", "back"}, off{{"x"}, "", "hidden"};
  // A disabled binding takes no row, so the second column has two lines and not three.
  off.SetEnabled(false);
  std::vector<HelpGroup> groups = {{&up, &down, &top}, {&enter, &esc, &off}};
  // "↑/k   up" is 3 + 2 + 13 wide for the first column, "enter  select" 13 for the second.
  EXPECT_EQ(Joined(FullHelp(groups, 40)),
            "↑/k   up               enter  select\n"
            "↓/j   down             esc    back\n"
            "home  go to the top");
  // The longest line of the first column, "home  go to the top", is 19 wide. With a gap of 4 and
  // the 13 of the second column that makes 36, which fits in 40 but not in 30.
  EXPECT_EQ(Joined(FullHelp(groups, 30)),
            "↑/k   up\n"
            "↓/j   down\n"
            "home  go to the top\n"
            "\n"
            "enter  select\n"
            "esc    back");
  // A column wider than the window is cut, never wrapped.
  EXPECT_EQ(Joined(FullHelp(groups, 12)),
            "↑/k   up\n"
            "↓/j   down\n"
            "home  go to…\n"
            "\n"
            "enter  sele…\n"
            "esc    back");
  // "enter" and its gap already fill 7, so only the limit is checked. Width is counted in screen
  // cells, since an arrow takes several bytes.
  for (const std::string& line : FullHelp(groups, 7)) EXPECT_LE(styling::StringWidth(line), 7) << line;
}

}  // namespace
}  // namespace tolva::widgets
