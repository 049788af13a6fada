#include "widgets/spinner.h"

#include <gtest/gtest.h>

#include "widgets/keys.h"

namespace tolva::widgets {
namespace {

SpinnerTickMsg TickOf(const Spinner& s) {
  term::Msg m = s.Tick()();
  const auto* tick = m.as<SpinnerTickMsg>();
  EXPECT_NE(tick, nullptr);
  return tick ? *tick : SpinnerTickMsg{};
}

TEST(SpinnerTest, EachSpinnerTakesOnlyItsOwnTicks) {
  testing::PlainScreens();
  Spinner a(SpinnerFrames{{"a0", "a1", "a2"}, std::chrono::milliseconds(10)});
  Spinner b(SpinnerFrames{{"b0", "b1"}, std::chrono::milliseconds(10)});
  ASSERT_NE(a.ID(), b.ID());

  SpinnerTickMsg forA = TickOf(a);
  EXPECT_EQ(forA.ID, a.ID());
  EXPECT_EQ(b.Update(forA), nullptr);
  EXPECT_EQ(b.View(), "b0");

  EXPECT_NE(a.Update(forA), nullptr);
  EXPECT_EQ(a.View(), "a1");
  EXPECT_EQ(b.View(), "b0");
}

TEST(SpinnerTest, StaleTicksAreDropped) {
  testing::PlainScreens();
  Spinner s(SpinnerFrames{{"0", "1", "2"}, std::chrono::milliseconds(10)});
  // Two chains started at once: only the first tick to arrive counts.
  SpinnerTickMsg first = TickOf(s);
  SpinnerTickMsg second = TickOf(s);
  EXPECT_NE(s.Update(first), nullptr);
  EXPECT_EQ(s.Update(second), nullptr);
  EXPECT_EQ(s.View(), "1");
  // The chain goes on with the tick the accepted one scheduled.
  SpinnerTickMsg next = TickOf(s);
  EXPECT_NE(s.Update(next), nullptr);
  EXPECT_EQ(s.View(), "2");
  EXPECT_NE(s.Update(TickOf(s)), nullptr);
  EXPECT_EQ(s.View(), "0") << "frames wrap around";
}

TEST(SpinnerTest, OtherMessagesChangeNothing) {
  Spinner s;
  EXPECT_EQ(s.Update(term::Msg(42)), nullptr);
  EXPECT_EQ(s.Update(testing::Key("enter")), nullptr);
  EXPECT_EQ(s.FrameIndex(), 0);
}

TEST(SpinnerTest, FrameOutsideTheFramesDrawsError) {
  testing::PlainScreens();
  Spinner s(SpinnerFrames{{"x", "y"}, std::chrono::milliseconds(10)});
  s.SetFrameIndex(2);
  EXPECT_EQ(s.View(), "(error)");
  s.SetFrameIndex(-1);
  EXPECT_EQ(s.View(), "(error)");
  Spinner empty(SpinnerFrames{{}, std::chrono::milliseconds(10)});
  EXPECT_EQ(empty.View(), "(error)");
}

TEST(SpinnerTest, CopiesShareTheIdAndTheStyleIsApplied) {
  Spinner s(SpinnerFrames{{"o"}, std::chrono::milliseconds(10)}, styling::Style().Foreground("69"));
  Spinner copy = s;
  EXPECT_EQ(copy.ID(), s.ID());
  EXPECT_EQ(s.Style().Render("o", styling::Profile::ANSI256), "\x1b[38;5;69mo\x1b[0m");
  styling::SetDefaultProfile(styling::Profile::ANSI256);
  EXPECT_EQ(s.View(), "\x1b[38;5;69mo\x1b[0m");
}

}  // namespace
}  // namespace tolva::widgets
