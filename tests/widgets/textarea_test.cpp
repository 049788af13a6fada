/*
 * Drives a text area with keys, pastes and setter calls, then checks its value, cursor and drawn
 * screen. Bare gives a focused area without prompt or line numbers, so its width is all text;
 * Step, T and K let the editing cases be written as short scripts of typed text and named keys.
 * Line and column are positions in the text, while wrapping and the scrolled window only affect
 * what is drawn and where up and down lead. The blink test also depends on real time, so it sleeps
 * briefly.
 */
#include "widgets/textarea.h"

#include <gtest/gtest.h>

#include <thread>

#include "widgets/keys.h"

namespace tolva::widgets {
namespace {

using testing::Key;
using testing::Rune;
using testing::Type;

// Focus comes last but is not optional: a blurred area ignores keys. The blink command it returns
// is dropped, since these tests do not need a moving cursor.
TextArea Bare(int width = 10, int height = 3) {
  TextArea ta;
  ta.Prompt = "";
  ta.ShowLineNumbers = false;
  ta.SetWidth(width);
  ta.SetHeight(height);
  ta.Focus();
  return ta;
}

// A step of an editing case: typed text, or one named key.
struct Step {
  std::string text;
  bool named = false;
  bool alt = false;
};
// Plain text leaves the named flag false, so the loop below types it character by character.
Step T(std::string s) { return {std::move(s)}; }
Step K(std::string s, bool alt = false) { return {std::move(s), true, alt}; }

struct EditCase {
  const char* name;
  std::vector<Step> steps;
  std::string value;
  // Both count from 0, and the column counts characters rather than bytes.
  int line, column;
};

TEST(TextAreaTest, EditingKeys) {
  // Word moves to the left skip spaces first and then the word: from the end of "one two  three"
  // they stop at 9, then at 4. Moves to the right do the same, so "one  two" gives 3, then 8.
  // Deleting a word backward follows the same path, which is why "one two  " becomes "one " with
  // its space kept.
  const EditCase cases[] = {
      {"typing", {T("hello")}, "hello", 0, 5},
      {"enter breaks the line", {T("ab"), K("enter"), T("cd")}, "ab\ncd", 1, 2},
      {"enter in the middle", {T("abcd"), K("left"), K("left"), K("enter")}, "ab\ncd", 1, 0},
      {"backspace", {T("abc"), K("backspace")}, "ab", 0, 2},
      {"backspace at a line start joins lines", {T("ab"), K("enter"), T("cd"), K("home"), K("backspace")}, "abcd", 0, 2},
      {"backspace at the very start", {T("ab"), K("home"), K("backspace")}, "ab", 0, 0},
      {"delete", {T("abc"), K("home"), K("delete")}, "bc", 0, 0},
      {"delete at a line end joins lines", {T("ab"), K("enter"), T("cd"), K("up"), K("end"), K("delete")}, "abcd", 0, 2},
      {"left wraps to the line above", {T("ab"), K("enter"), K("left")}, "ab\n", 0, 2},
      {"right wraps to the line below", {T("ab"), K("enter"), T("c"), K("up"), K("end"), K("right")}, "ab\nc", 1, 0},
      {"home and end", {T("abc"), K("home"), K("right"), K("end")}, "abc", 0, 3},
      {"ctrl+a and ctrl+e", {T("abc"), K("ctrl+a")}, "abc", 0, 0},
      {"word left", {T("one two  three"), K("left", true)}, "one two  three", 0, 9},
      {"word left twice", {T("one two  three"), K("left", true), K("ctrl+left")}, "one two  three", 0, 4},
      {"word left crosses lines", {T("one"), K("enter"), T("two"), K("home"), K("left", true)}, "one\ntwo", 0, 0},
      {"word right", {T("one two"), K("home"), K("right", true)}, "one two", 0, 3},
      {"word right skips spaces", {T("one  two"), K("home"), K("right", true), K("ctrl+right")}, "one  two", 0, 8},
      {"delete word backward", {T("one two three"), K("ctrl+w")}, "one two ", 0, 8},
      {"alt+backspace", {T("one two  "), K("backspace", true)}, "one ", 0, 4},
      {"delete word forward", {T("one two"), K("home"), K("delete", true)}, " two", 0, 0},
      {"ctrl+k deletes to the end", {T("abcdef"), K("left"), K("left"), K("ctrl+k")}, "abcd", 0, 4},
      {"ctrl+u deletes to the start", {T("abcdef"), K("left"), K("left"), K("ctrl+u")}, "ef", 0, 0},
      {"up keeps the column", {T("abcd"), K("enter"), T("xy"), K("up")}, "abcd\nxy", 0, 2},
      {"down onto a shorter line", {T("a"), K("enter"), T("abcd"), K("up"), K("end"), K("down")}, "a\nabcd", 1, 1},
      {"up on the first line stays", {T("ab"), K("up")}, "ab", 0, 2},
      {"alt with a letter inserts nothing", {T("a"), K("x", true)}, "a", 0, 1},
      {"input end", {T("ab"), K("enter"), T("cd"), K("ctrl+home"), K("ctrl+end")}, "ab\ncd", 1, 2},
      {"multi-byte characters", {T("é"), T("日"), K("left"), K("backspace")}, "日", 0, 0},
  };
  for (const auto& c : cases) {
    // At 20 columns none of the texts wrap, so up and down move between real lines here.
    TextArea ta = Bare(20);
    for (const Step& s : c.steps) {
      if (s.named) {
        ta.Update(Key(s.text, s.alt));
      } else if (s.text == "é" || s.text == "日") {
        // Type sends one byte a key and would split these characters, so each goes in whole as a
        // single key.
        ta.Update(Rune(s.text));
      } else {
        Type(ta, s.text);
      }
    }
    EXPECT_EQ(ta.Value(), c.value) << c.name;
    EXPECT_EQ(ta.Line(), c.line) << c.name;
    EXPECT_EQ(ta.Column(), c.column) << c.name;
  }
}

TEST(TextAreaTest, InsertNewlineCanBeSwitchedOff) {
  TextArea ta = Bare();
  ta.KeyMap.InsertNewline.SetEnabled(false);
  Type(ta, "ab");
  ta.Update(Key("enter"));
  // Enter with alt is held back by the same switch as plain enter.
  ta.Update(Key("enter", true));
  EXPECT_EQ(ta.Value(), "ab");
  // The parent inserts new lines itself.
  ta.InsertString("\n");
  Type(ta, "c");
  // Switching the binding off stops the key only; text inserted by a call may still contain line
  // breaks.
  EXPECT_EQ(ta.Value(), "ab\nc");
  EXPECT_TRUE(ta.OnLastLine());
  EXPECT_FALSE(ta.OnFirstLine());
  EXPECT_EQ(ta.LineCount(), 2);
}

TEST(TextAreaTest, LimitsOnLinesAndCharacters) {
  TextArea one = Bare();
  // The maximum limits the number of lines in the text as well as the height drawn, so enter has
  // no effect at 1.
  one.MaxHeight = 1;
  one.SetHeight(4);
  EXPECT_EQ(one.Height(), 1) << "height never exceeds the maximum";
  Type(one, "a");
  one.Update(Key("enter"));
  EXPECT_EQ(one.Value(), "a");
  term::KeyMsg paste = term::RuneKey("b\nc");
  // The flag marks the text as pasted rather than typed.
  paste.Paste = true;
  one.Update(paste);
  EXPECT_EQ(one.Value(), "ab c") << "a one-line input takes pasted lines as one";

  TextArea limited = Bare();
  limited.CharLimit = 5;
  Type(limited, "abcdefg");
  EXPECT_EQ(limited.Value(), "abcde");
  // The text is already at its limit of 5, and a line break would count as a sixth character.
  limited.Update(Key("enter"));
  EXPECT_EQ(limited.Value(), "abcde");
}

TEST(TextAreaTest, PastedTextIsCleaned) {
  TextArea ta = Bare(30);
  term::KeyMsg paste = term::RuneKey("x\r\ny\tz\x1b[2J!\x07\rw");
  paste.Paste = true;
  ta.Update(paste);
  // The pair \r\n becomes one line break and the lone \r another. The tab turns into four spaces,
  // while the escape sequence and the bell character vanish.
  EXPECT_EQ(ta.Value(), "x\ny    z!\nw");
}

TEST(TextAreaTest, ValueSetAndReset) {
  TextArea ta = Bare();
  ta.SetValue("one\ntwo");
  EXPECT_EQ(ta.Value(), "one\ntwo");
  // Setting the value leaves the cursor at its end, here after the third character of the second
  // line.
  EXPECT_EQ(ta.Line(), 1);
  EXPECT_EQ(ta.Column(), 3);
  // The line break counts: 3 + 1 + 3 = 7.
  EXPECT_EQ(ta.Length(), 7);
  ta.Reset();
  EXPECT_EQ(ta.Value(), "");
  EXPECT_EQ(ta.Line(), 0);
  // An empty text still has one line, so the cursor has somewhere to stand.
  EXPECT_EQ(ta.LineCount(), 1);
}

TEST(TextAreaTest, BlurredTextAreaIgnoresKeys) {
  TextArea ta = Bare();
  ta.Blur();
  Type(ta, "abc");
  EXPECT_EQ(ta.Value(), "");
  EXPECT_FALSE(ta.Focused());
}

TEST(TextAreaTest, ViewWrapsLongLinesAtSpaces) {
  testing::PlainScreens();
  TextArea ta = Bare(10, 3);
  // "hello world" would need 11 columns, one more than there are, so the row breaks at the space.
  // That space does not start the next row.
  Type(ta, "hello world again");
  EXPECT_EQ(ta.View(),
            "hello     \n"
            "world     \n"
            "again     ");
  // A word longer than the row is broken inside.
  ta.SetValue("abcdefghijklm");
  // 13 letters fill one row of 10 and leave 3 for the next.
  EXPECT_EQ(ta.View(),
            "abcdefghij\n"
            "klm       \n"
            "          ");
}

TEST(TextAreaTest, UpAndDownMoveThroughWrappedRows) {
  TextArea ta = Bare(10, 3);
  // The rows start at characters 0, 6 and 12 of a single line. The cursor at 17 is 5 into the last
  // row, so up leads to 6 + 5 = 11 and then to 0 + 5 = 5. Line stays 0 throughout.
  Type(ta, "hello world again");
  ta.Update(Key("up"));
  EXPECT_EQ(ta.Line(), 0);
  EXPECT_EQ(ta.Column(), 11) << "same column, one row up";
  ta.Update(Key("up"));
  EXPECT_EQ(ta.Column(), 5);
  ta.Update(Key("down"));
  ta.Update(Key("down"));
  EXPECT_EQ(ta.Column(), 17);
}

TEST(TextAreaTest, WindowFollowsTheCursor) {
  testing::PlainScreens();
  TextArea ta = Bare(6, 2);
  ta.SetValue("a\nb\nc\nd");
  EXPECT_EQ(ta.View(), "c     \nd     ");
  // The first step reaches c, which is still in view; the second reaches b and moves the window up
  // by one line.
  ta.Update(Key("up"));
  ta.Update(Key("up"));
  EXPECT_EQ(ta.View(), "b     \nc     ");
  ta.Update(Key("ctrl+home"));
  EXPECT_EQ(ta.View(), "a     \nb     ");
  // A taller window shows all four lines, with no need to move the cursor first.
  ta.SetHeight(4);
  EXPECT_EQ(ta.View(), "a     \nb     \nc     \nd     ");
}

TEST(TextAreaTest, PromptLineNumbersAndPlaceholder) {
  testing::PlainScreens();
  TextArea ta;
  ta.Prompt = "> ";
  ta.Placeholder = "Search sessions";
  ta.SetWidth(20);
  ta.SetHeight(2);
  // Of 20 columns the prompt takes 2 and the line number 4, which leaves 14. The placeholder has
  // 15 characters and so loses its last one.
  EXPECT_EQ(ta.Width(), 14) << "prompt and line numbers take room";
  EXPECT_EQ(ta.View(),
            ">   1 Search session\n"
            ">                   ");
  // No new call to SetWidth is needed: the 4 columns return to the text at once, and the
  // placeholder fits.
  ta.ShowLineNumbers = false;
  EXPECT_EQ(ta.View(),
            "> Search sessions   \n"
            ">                   ");
  ta.Focus();
  ta.SetValue("a\nb\nc");
  ta.ShowLineNumbers = true;
  EXPECT_EQ(ta.View(),
            ">   2 b             \n"
            ">   3 c             ");
}

TEST(TextAreaTest, FocusedAndBlurredStyles) {
  testing::PlainScreens();
  TextArea ta = Bare(8, 1);
  ta.FocusedStyle.Base = styling::Style().Border(styling::AsciiBorder()).Padding(0, 1, 0, 1);
  ta.BlurredStyle.Base = styling::Style().Border(styling::RoundedBorder()).Padding(0, 1, 0, 1);
  ta.SetValue("hi");
  // Borders and padding take 2 columns each from the 8 asked for. The height is treated
  // differently: one text row is kept and the border lines come on top of it.
  EXPECT_EQ(ta.Width(), 4) << "the frame of the base style takes room";
  EXPECT_EQ(ta.View(), "+------+\n| hi   |\n+------+");
  ta.Blur();
  EXPECT_EQ(ta.View(), "╭──────╮\n│ hi   │\n╰──────╯");
}

// The message a timer command delivers when it falls due.
term::Msg Fire(const term::Cmd& cmd) {
  // A timer command returns a description of the timer. Calling its function directly gives the
  // message without waiting for the time to pass.
  term::Msg m = cmd();
  if (const auto* timer = m.as<term::TimerMsg>()) return timer->fn(std::chrono::system_clock::now());
  return m;
}

TEST(TextAreaTest, CursorIsDrawnWhileFocusedAndBlinks) {
  TextArea ta = Bare(4, 1);
  TextArea other = Bare(4, 1);
  // Set before Focus, so the blink command made there already uses the short interval.
  ta.BlinkInterval = std::chrono::milliseconds(1);
  ta.CursorStyle = styling::Style().Reverse(true);
  term::Cmd blink = ta.Focus();
  ASSERT_NE(blink, nullptr);
  Type(ta, "ab");
  // Puts the cursor on the b, so the reversed cell holds a letter and not the blank after the
  // text.
  ta.Update(Key("left"));
  styling::SetDefaultProfile(styling::Profile::ANSI);
  EXPECT_EQ(ta.View(), "a\x1b[7mb\x1b[0m  ");

  term::Msg tick = Fire(blink);
  ASSERT_TRUE(tick.is<CursorBlinkMsg>());
  // The tick belongs to one text area only, so another must neither blink nor schedule anything
  // for it.
  EXPECT_EQ(other.Update(tick), nullptr) << "another text area's blink";
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the pause after typing
  term::Cmd next = ta.Update(tick);
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(ta.View(), "ab  ") << "blinked off";
  // The same tick was accepted once already. Taking it again would start a second chain and upset
  // the rhythm.
  EXPECT_EQ(ta.Update(tick), nullptr) << "a stale blink";
  term::Msg tick2 = Fire(next);
  ta.Update(tick2);
  // The second tick turns the cursor back on, which completes one full blink.
  EXPECT_EQ(ta.View(), "a\x1b[7mb\x1b[0m  ");

  ta.Blur();
  // A blurred area has no cursor to draw, so it offers no command to start blinking.
  EXPECT_EQ(ta.BlinkCmd(), nullptr);
  EXPECT_EQ(ta.View(), "\x1b[90mab  \x1b[0m") << "no cursor; blurred text is dimmed";
}

}  // namespace
}  // namespace tolva::widgets
