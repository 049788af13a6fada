/*
 * Checks how colour texts turn into SGR parameters and how the colour profile is chosen from the
 * environment. Both are table tests: a row holds the input and the expected result, and a failure
 * prints enough of the row to find it.
 */
#include <gtest/gtest.h>

#include <map>

#include "styling/color.h"
#include "styling/profile.h"

namespace tolva::styling {
namespace {

struct SequenceCase {
  const char* color;
  Profile profile;
  bool background;
  const char* want;
};

TEST(ColorTest, SequencesUnderEachProfile) {
  // For 256 colours the nearest palette entry is expected: #5f87af is cube step 1,2,3, so 16 + 36
  // + 12 + 3 = 67, while #808080 is level 128 on the grey ramp, 232 + 12 = 244. With 16 colours a
  // background code is the foreground code plus 10, so bright blue 94 becomes 104.
  const SequenceCase cases[] = {
      {"#fbfcd4", Profile::TrueColor, false, "38;2;251;252;212"},
      {"#FBFCD4", Profile::TrueColor, true, "48;2;251;252;212"},
      {"#bf8555ff", Profile::TrueColor, false, "38;2;191;133;85"},  // alpha pair ignored
      {"#fff", Profile::TrueColor, false, "38;2;255;255;255"},
      {"240", Profile::TrueColor, false, "38;5;240"},
      {"240", Profile::ANSI256, true, "48;5;240"},
      {"#ff0000", Profile::ANSI256, false, "38;5;196"},
      {"#000000", Profile::ANSI256, false, "38;5;16"},
      {"#808080", Profile::ANSI256, false, "38;5;244"},  // grey ramp beats the cube
      {"#5f87af", Profile::ANSI256, false, "38;5;67"},   // exact cube entry
      {"#ff0000", Profile::ANSI, false, "91"},
      {"#800000", Profile::ANSI, false, "31"},
      {"#0000ff", Profile::ANSI, true, "104"},
      {"196", Profile::ANSI, false, "91"},
      {"1", Profile::ANSI, false, "31"},
      {"9", Profile::ANSI256, false, "91"},  // 0..15 stay ANSI colours
      {"#ffffff", Profile::Ascii, false, ""},
      {"240", Profile::Ascii, false, ""},
  };
  for (const auto& c : cases) {
    // Sequence gives only the parameters, without the escape prefix or the final m, so that
    // several can be combined in one sequence.
    EXPECT_EQ(Color(c.color).Sequence(c.profile, c.background), c.want)
        << c.color << " under " << ProfileName(c.profile);
  }
}

TEST(ColorTest, InvalidTextsAreNoColour) {
  for (const char* text : {"", "#12345", "#gggggg", "256", "-1", "12a", "red", "#1234567"}) {
    EXPECT_TRUE(Color(text).empty()) << text;
    EXPECT_EQ(Color(text).Sequence(Profile::TrueColor, false), "") << text;
  }
  // Index 0 is a real colour and must not be confused with no colour; 255 is the highest index
  // accepted.
  EXPECT_FALSE(Color("0").empty());
  EXPECT_EQ(Color("255").index(), 255);
}

struct ProfileCase {
  std::map<std::string, std::string> env;
  bool tty;
  Profile want;
};

TEST(ProfileTest, DetectionFromEnvironment) {
  // The rows fix the precedence: no terminal, a non-empty NO_COLOR or a dumb TERM gives Ascii even
  // when COLORTERM promises more. An unrecognised COLORTERM value still lifts plain xterm to 256
  // colours.
  const ProfileCase cases[] = {
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, true, Profile::TrueColor},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "24bit"}}, true, Profile::TrueColor},
      {{{"TERM", "xterm-256color"}}, true, Profile::ANSI256},
      {{{"TERM", "screen-256color"}}, true, Profile::ANSI256},
      {{{"TERM", "xterm"}, {"COLORTERM", "yes"}}, true, Profile::ANSI256},
      {{{"TERM", "xterm"}}, true, Profile::ANSI},
      {{{"TERM", "linux"}}, true, Profile::ANSI},
      {{{"TERM", "xterm-kitty"}}, true, Profile::TrueColor},
      {{{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, true, Profile::Ascii},
      {{}, true, Profile::Ascii},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, true, Profile::Ascii},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, true, Profile::ANSI256},  // empty NO_COLOR is unset
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, false, Profile::Ascii},
  };
  for (const auto& c : cases) {
    // Lookups go to the row's map, so the real environment cannot affect the result. An absent
    // name gives nullopt, unlike a name set to an empty string.
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    std::string label;
    for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
    EXPECT_EQ(DetectProfile(env, c.tty), c.want) << label << (c.tty ? "tty" : "pipe");
  }
}

}  // namespace
}  // namespace tolva::styling
