#include "term/frame_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "vt.h"

namespace tolva::term {
namespace {

using testing::VirtualTerminal;

class FrameWriterTest : public ::testing::Test {
 protected:
  FrameWriterTest() : vt_(20, 6) { writer_.Resize(20, 6); }

  std::string Draw(std::string_view view, std::vector<std::string> above = {}) {
    std::string out;
    writer_.Render(view, above, out);
    vt_.Feed(out);
    return out;
  }

  FrameWriter writer_;
  VirtualTerminal vt_;
};

TEST_F(FrameWriterTest, DrawsBelowTheShellPrompt) {
  vt_.Feed("$ run\r\n");
  Draw("one\ntwo");
  EXPECT_EQ(vt_.Screen(), "$ run\none\ntwo");
}

TEST_F(FrameWriterTest, RewritesOnlyChangedLines) {
  Draw("header\nbody 1\nfooter");
  std::string out = Draw("header\nbody 2\nfooter");
  EXPECT_EQ(vt_.Screen(), "header\nbody 2\nfooter");
  EXPECT_NE(out.find("body 2"), std::string::npos);
  EXPECT_EQ(out.find("header"), std::string::npos);
  EXPECT_EQ(out.find("footer"), std::string::npos);
  EXPECT_EQ(Draw("header\nbody 2\nfooter"), "");  // nothing changed, nothing sent
}

TEST_F(FrameWriterTest, ShorterAndLongerFrames) {
  Draw("a\nb\nc\nd");
  Draw("x");
  EXPECT_EQ(vt_.Screen(), "x");
  Draw("x\ny\nz");
  EXPECT_EQ(vt_.Screen(), "x\ny\nz");
}

// Lines laid out for a wider terminal carry spaces to that width; printed as they are, a
// terminal narrowed later wraps each into blank rows. They go out without the padding, their
// styles kept.
TEST_F(FrameWriterTest, PrintedLinesLeaveTheirPaddingBehind) {
  std::string out = Draw("live", {"plain" + std::string(14, ' '), "\x1b[31mred   \x1b[0m", "  indented  ", ""});
  EXPECT_NE(out.find("plain\x1b[K\r\n"), std::string::npos);
  EXPECT_NE(out.find("\x1b[31mred\x1b[0m\x1b[K\r\n"), std::string::npos);
  EXPECT_NE(out.find("  indented\x1b[K\r\n"), std::string::npos) << "leading spaces are the text's own";
  EXPECT_EQ(vt_.Screen(), "plain\nred\n  indented\n\nlive");
}

// A clear asked for while the alternate screen shows (a resize redraws everything) is owed to the
// inline screen as well: back there, nothing drawn before the resize stays beside the frame.
TEST_F(FrameWriterTest, AClearInTheAlternateScreenAlsoClearsTheInlineOneOnReturn) {
  vt_.Feed("$ run\r\n");
  Draw("inline 1\ninline 2");
  vt_.Feed(writer_.EnterAltScreen());
  Draw("viewer");
  writer_.ClearScreen();
  Draw("viewer, redrawn");
  vt_.Feed(writer_.ExitAltScreen());
  std::string out = Draw("inline 3", {"banner"});
  EXPECT_NE(out.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_EQ(vt_.Screen(), "banner\ninline 3");
  // Without a clear in the alternate screen, leaving it redraws in place.
  vt_.Feed(writer_.EnterAltScreen());
  Draw("viewer");
  vt_.Feed(writer_.ExitAltScreen());
  EXPECT_EQ(Draw("inline 3").find("\x1b[2J"), std::string::npos);
}

TEST_F(FrameWriterTest, PrintedLinesStayAboveTheLiveArea) {
  vt_.Feed("$ run\r\n");
  Draw("live 1\nlive 2");
  Draw("live 1\nlive 2", {"printed a", "printed b"});
  EXPECT_EQ(vt_.Screen(), "$ run\nprinted a\nprinted b\nlive 1\nlive 2");
  // More lines than fit: the oldest scroll into the history, in order.
  Draw("live 3", {"p1", "p2", "p3", "p4"});
  EXPECT_EQ(vt_.Screen(), "printed b\np1\np2\np3\np4\nlive 3");
  EXPECT_EQ(vt_.History(), (std::vector<std::string>{"$ run", "printed a"}));
}

TEST_F(FrameWriterTest, LinesAreCutToTheWidthAndFramesToTheHeight) {
  Draw(std::string(30, 'w') + "\n\x1b[31m" + std::string(25, 'r') + "\x1b[0m");
  EXPECT_EQ(vt_.Screen(), std::string(20, 'w') + "\n" + std::string(20, 'r'));
  Draw("1\n2\n3\n4\n5\n6\n7\n8");
  EXPECT_EQ(vt_.Screen(), "3\n4\n5\n6\n7\n8");
}

TEST_F(FrameWriterTest, TabsBecomeSpacesToTheNextStop) {
  Draw("a\tb\n日\tc\n\t" + std::string(20, 'x'));
  EXPECT_EQ(vt_.Screen(), "a       b\n日      c\n        " + std::string(12, 'x'));
}

TEST_F(FrameWriterTest, AlternateScreenAndBack) {
  vt_.Feed("$ run\r\n");
  Draw("inline");
  vt_.Feed(writer_.EnterAltScreen());
  EXPECT_TRUE(vt_.altScreen());
  Draw("full\nscreen");
  EXPECT_EQ(vt_.Screen(), "full\nscreen");
  Draw("full\nscreen 2\nmore");
  EXPECT_EQ(vt_.Screen(), "full\nscreen 2\nmore");
  vt_.Feed(writer_.ExitAltScreen());
  Draw("inline again");
  EXPECT_FALSE(vt_.altScreen());
  EXPECT_EQ(vt_.Screen(), "$ run\ninline again");
}

// A sign-in address is one word wider than the screen: in the alternate screen the terminal
// wraps it (so it copies whole) rather than the writer cutting it; anywhere else it is cut.
TEST_F(FrameWriterTest, AnUnbrokenAddressFlowsInTheAlternateScreenWhenItFits) {
  const std::string word = "http://x/" + std::string(36, 'u');  // 45 cells: three rows of 20
  Draw(word);
  EXPECT_EQ(vt_.Screen(), word.substr(0, 20)) << "inline frames cut it";
  vt_.Feed(writer_.EnterAltScreen());
  Draw("visit:\n" + word + "\nesc: cancel");
  EXPECT_EQ(vt_.Screen(), "visit:\n" + word.substr(0, 20) + "\n" + word.substr(20, 20) + "\n" + word.substr(40) + "\nesc: cancel");
  EXPECT_EQ(Draw("visit:\n" + word + "\nesc: cancel"), "") << "nothing changed, nothing sent";
  Draw("visit:\n" + word + "\nbrowser failed\nesc: cancel");
  EXPECT_EQ(vt_.Screen(), "visit:\n" + word.substr(0, 20) + "\n" + word.substr(20, 20) + "\n" + word.substr(40) +
                              "\nbrowser failed\nesc: cancel");

  // Words with spaces between them are cut as before, so is a picture's unbroken line, and so
  // is an address that would push the frame past the bottom row.
  Draw("a line of several words, wider than the screen");
  EXPECT_EQ(vt_.Screen(), "a line of several wo");
  std::string bar;
  for (int i = 0; i < 30; ++i) bar += "█";
  Draw(bar + "\nend");
  EXPECT_EQ(vt_.Screen(), bar.substr(0, 20 * std::string("█").size()) + "\nend");
  Draw("1\n2\n3\n4\n" + word);
  EXPECT_EQ(vt_.Screen(), "1\n2\n3\n4\n" + word.substr(0, 20));
  Draw(word + "\nend");
  Draw("back\nto two");
  EXPECT_EQ(vt_.Screen(), "back\nto two") << "the rows the word took are cleared";
}

// Each frame is one synchronized update: begun before its first byte, ended after its last,
// printed lines included, so a terminal that supports it never shows half a frame.
TEST_F(FrameWriterTest, EveryFrameIsOneSynchronizedUpdate) {
  auto count = [](std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  std::vector<std::string> frames;
  frames.push_back(Draw("one\ntwo"));
  frames.push_back(Draw("one\nthree"));
  frames.push_back(Draw("one\nthree", {"printed"}));
  writer_.ClearScreen();
  frames.push_back(Draw("cleared"));
  vt_.Feed(writer_.EnterAltScreen());
  frames.push_back(Draw("alt"));
  writer_.Resize(10, 6);
  frames.push_back(Draw("alt"));
  for (const std::string& out : frames) {
    ASSERT_TRUE(out.starts_with("\x1b[?2026h")) << ::testing::PrintToString(out);
    EXPECT_TRUE(out.ends_with("\x1b[?2026l")) << ::testing::PrintToString(out);
    EXPECT_EQ(count(out, "\x1b[?2026h"), 1u);
    EXPECT_EQ(count(out, "\x1b[?2026l"), 1u);
  }
  EXPECT_EQ(Draw("alt"), "") << "no frame, no sequence";
  EXPECT_EQ(vt_.Screen(), "alt");
}

TEST_F(FrameWriterTest, ClearScreenDrawsFromTheTop) {
  vt_.Feed("$ a\r\n$ b\r\n$ c\r\n");
  Draw("live");
  writer_.ClearScreen();
  Draw("live", {"banner"});
  EXPECT_EQ(vt_.Screen(), "banner\nlive");
}

// Random frames and printed lines: what shows is always the latest frame, directly under every
// line printed so far, in order.
TEST_F(FrameWriterTest, RandomSequencesKeepScreenAndHistoryRight) {
  std::mt19937 rng(7);
  std::vector<std::string> printed;
  std::string frame;
  for (int step = 0; step < 300; ++step) {
    std::vector<std::string> above;
    if (rng() % 4 == 0) {
      for (unsigned k = rng() % 3 + 1; k > 0; --k) above.push_back("p" + std::to_string(printed.size() + above.size()));
    }
    if (rng() % 3 != 0) {
      frame.clear();
      unsigned lines = rng() % 8 + 1;  // up to two more than the screen has
      for (unsigned l = 0; l < lines; ++l) frame += (l ? "\n" : "") + std::string("f") + std::to_string(rng() % 4);
    }
    Draw(frame, above);
    printed.insert(printed.end(), above.begin(), above.end());

    std::vector<std::string> all = vt_.History();
    std::string screen = vt_.Screen();
    for (size_t start = 0;;) {
      size_t nl = screen.find('\n', start);
      all.push_back(screen.substr(start, nl == std::string::npos ? nl : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    std::vector<std::string> frameLines;
    for (size_t start = 0;;) {
      size_t nl = frame.find('\n', start);
      frameLines.push_back(frame.substr(start, nl == std::string::npos ? nl : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    // A frame taller than the screen shows its last lines.
    if (frameLines.size() > 6) frameLines.erase(frameLines.begin(), frameLines.end() - 6);
    std::vector<std::string> want = printed;
    want.insert(want.end(), frameLines.begin(), frameLines.end());
    ASSERT_EQ(all, want) << "step " << step;
  }
}

}  // namespace
}  // namespace tolva::term
