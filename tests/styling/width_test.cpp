#include <gtest/gtest.h>

#include "styling/ansi.h"
#include "styling/width.h"

namespace tolva::styling {
namespace {

struct WidthCase {
  const char* text;
  int want;
};

TEST(WidthTest, CellsOfText) {
  const WidthCase cases[] = {
      {"", 0},
      {"hello", 5},
      {"\x1b[38;2;1;2;3mhi\x1b[0m", 2},        // escapes take no cells
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", 4},  // hyperlink OSC
      {"🙋: ", 4},                              // emoji is two cells
      {"🦑", 2},
      {"👨‍👩‍👧", 2},                           // one ZWJ family is one emoji
      {"❤️", 2},                                // text symbol with emoji presentation selector
      {"❤", 1},
      {"🇫🇮", 2},                               // flag from two regional indicators
      {"e\u0301", 1},                           // combining acute accent
      {"\u0301", 0},
      {"日本語", 6},                            // CJK are wide
      {"ｈｉ", 4},                              // full-width Latin
      {"한국", 4},
      {"a\tb", 2},                              // control characters take none
      {"\xff\xfe", 2},                          // invalid bytes draw as replacement characters
      {"─│╭╮", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(StringWidth(c.text), c.want) << c.text;
}

TEST(WidthTest, BlockWidthAndHeight) {
  EXPECT_EQ(Width("ab\nabcd\n\x1b[1mabc\x1b[0m"), 4);
  EXPECT_EQ(Height("ab\nabcd\n"), 3);
  EXPECT_EQ(Height(""), 1);
}

TEST(AnsiTest, StripRemovesEverySequenceKind) {
  EXPECT_EQ(Strip("\x1b[1;38;5;240mA\x1b[0m\x1b]0;title\aB\x1b(BC\x1b_apc\x1b\\D"), "ABCD");
  EXPECT_EQ(Strip("trailing\x1b[38;5"), "trailing");  // unterminated runs to the end
}

TEST(AnsiTest, VisibleShowsEveryControlAsASymbol) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"plain\ttext\nnext é日🦑", "plain\ttext\nnext é日🦑"},
      {"ls \x1b[8m; rm\x1b[0m", "ls ␛[8m; rm␛[0m"},
      {"a\rb\x08" "c\x7f\x01", "a␍b␈c␡␁"},
      {"c1\xc2\x9b" "31m bad\xff", "c1\xef\xbf\xbd" "31m bad\xef\xbf\xbd"},
      // An override that would show "rm" as "mr", a zero-width space and a byte order mark.
      {"echo \xe2\x80\xaemr\xe2\x80\x8b!\xef\xbb\xbf", "echo \\u202emr\\u200b!\\ufeff"},
  };
  for (const auto& c : cases) EXPECT_EQ(Visible(c.in), c.want) << c.in;
}

TEST(AnsiTest, SanitizeKeepsOnlyColoursOfOutsideText) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"plain\ttext\nnext", "plain\ttext\nnext"},
      {"\x1b[38;2;1;2;3mred\x1b[0m", "\x1b[38;2;1;2;3mred\x1b[0m"},
      {"a\x1b]52;c;ZXZpbA==\x07" "b", "ab"},        // clipboard write
      {"a\x1b]0;title\x1b\\b", "ab"},          // window title
      {"a\x1b[2Jb\x1b[10;1Hc\x1b[?1049ld", "abcd"},  // clear, move, leave the screen
      {"bell\x07 back\x08space\r", "bell backspace"},
      {"c1\xc2\x9b" "31m", "c131m"},              // a UTF-8 C1 CSI
      {"é日🦑", "é日🦑"},
      {"latin-1 caf\xe9!", "latin-1 caf\xef\xbf\xbd!"},
      // A stray lead byte, a removed control and a stray continuation byte must not meet as NEL.
      {"a\xc2\x01\x85z", "a\xef\xbf\xbd\xef\xbf\xbdz"},
      {"a\xc2\x1b[2J\x85z", "a\xef\xbf\xbd\xef\xbf\xbdz"},
      // Only ESC [ digits ; : m counts as colour: private and intermediate forms are commands
      // (xterm's key modes outlive the program), and conceal hides text.
      {"a\x1b[>4;2mb", "ab"},
      {"a\x1b[?1mb\x1b[=5mc\x1b[<1md", "abcd"},
      {"a\x1b[1 mb", "ab"},
      {"a\x1b[8mhidden\x1b[0m", "ahidden\x1b[0m"},
      {"a\x1b[1;8mb", "ab"},
      {"\x1b[38;5;8mgrey\x1b[48;2;8;8;8mbg\x1b[38:2::8:8:8mx", "\x1b[38;5;8mgrey\x1b[48;2;8;8;8mbg\x1b[38:2::8:8:8mx"},
      {"\x1b[1;31;4mbold\x1b[m", "\x1b[1;31;4mbold\x1b[m"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(AnsiTest, StripTerminalControlsLeavesOnlyDrawnCharacters) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain\ttext\nnext", "plain\ttext\nnext"},
      {"\x1b[38;2;1;2;3mred\x1b[0m", "red"},                 // no colour from outside either
      {"acme/\x1b]0;pwned\x07widgets", "acme/widgets"},       // window title
      {"a\x1b]52;c;ZXZpbA==\x1b\\b", "ab"},                   // clipboard write
      {"a\x1b[2Jb\x1b[1A\x1b[2Kc\x1b[?1049ld", "abcd"},        // clear, move up, erase line
      {"bell\x07 back\x08space\r\x7f" + std::string(1, '\0') + "end", "bell backspaceend"},
      {"Proceed?\x1b[8m hidden", "Proceed? hidden"},           // concealed text
      {"c1\xc2\x9b" "31m", "c131m"},                            // a UTF-8 C1 CSI
      {"raw\x9b" "2J", "raw\xef\xbf\xbd" "2J"},                    // an 8-bit CSI byte
      {"cut\xe6\x97", "cut\xef\xbf\xbd\xef\xbf\xbd"},               // a truncated character
      {"é日🦑\xc2\xa0", "é日🦑\xc2\xa0"},                         // no-break space stays
  };
  for (const auto& c : cases) EXPECT_EQ(StripTerminalControls(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tolva::styling
