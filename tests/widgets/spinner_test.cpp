/*
 * Checks how spinners move from frame to frame on tick messages. Tick gives a command whose
 * message carries the spinner's ID; Update accepts it only if it belongs to that spinner and is
 * not stale, then advances a frame and returns the command for the next tick. Most cases pass
 * ticks by hand through TickOf, while TwoSpinners runs two such chains on a stepped clock, so
 * timing is checked without waiting.
 */
#include "widgets/spinner.h"

#include <gtest/gtest.h>

#include "term/model.h"
#include "testing/headless.h"
#include "widgets/keys.h"

namespace tolva::widgets {
namespace {

SpinnerTickMsg TickOf(const Spinner& s) {
  // The first call makes the command and the second runs it, which yields the message without
  // waiting for the frame interval.
  term::Msg m = s.Tick()();
  const auto* tick = m.as<SpinnerTickMsg>();
  EXPECT_NE(tick, nullptr);
  // A wrong message type is already reported as a failure; the default value just avoids reading
  // through null.
  return tick ? *tick : SpinnerTickMsg{};
}

TEST(SpinnerTest, EachSpinnerTakesOnlyItsOwnTicks) {
  testing::PlainScreens();
  Spinner a(SpinnerFrames{{"a0", "a1", "a2"}, std::chrono::milliseconds(10)});
  Spinner b(SpinnerFrames{{"b0", "b1"}, std::chrono::milliseconds(10)});
  ASSERT_NE(a.ID(), b.ID());

  SpinnerTickMsg forA = TickOf(a);
  EXPECT_EQ(forA.ID, a.ID());
  // Null means no next tick is scheduled, so a foreign tick can neither move b nor start a second
  // chain for it.
  EXPECT_EQ(b.Update(forA), nullptr);
  EXPECT_EQ(b.View(), "b0");

  EXPECT_NE(a.Update(forA), nullptr);
  EXPECT_EQ(a.View(), "a1");
  EXPECT_EQ(b.View(), "b0");
}

// Two spinners at different speeds in one screen, driven on a stepped clock.
class TwoSpinners : public term::Model {
 public:
  Spinner fast{SpinnerFrames{{"f0", "f1", "f2"}, std::chrono::milliseconds(100)}};
  Spinner slow{SpinnerFrames{{"s0", "s1"}, std::chrono::milliseconds(250)}};
  term::Cmd Init() override { return term::Batch(fast.Tick(), slow.Tick()); }
  // Each message is offered to both spinners, and the ID in it decides which one moves.
  term::Cmd Update(const term::Msg& msg) override { return term::Batch(fast.Update(msg), slow.Update(msg)); }
  std::string View() const override { return fast.View() + " " + slow.View(); }
};

TEST(SpinnerTest, EachSpinnerKeepsItsOwnPaceOnAStepsClock) {
  testing::PlainScreens();
  TwoSpinners model;
  tolva::testing::Headless screen(model);
  screen.Init();
  EXPECT_EQ(screen.View(), "f1 s1") << "the first tick is at once";
  screen.Advance(std::chrono::milliseconds(99));
  EXPECT_EQ(screen.View(), "f1 s1");
  screen.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(screen.View(), "f2 s1");
  // By now fast has ticked at 0, 100 and 200, three times over three frames, so it is back at f0.
  // Slow has ticked at 0 and 250, twice over two frames, so it is back at s0.
  screen.Advance(std::chrono::milliseconds(150));  // 250 ms: fast ticked at 200, slow is due now
  EXPECT_EQ(screen.View(), "f0 s0");
  screen.Advance(std::chrono::seconds(1));  // 1250 ms: 13 fast ticks in all (0, 100, ... 1200), 6 slow ones
  // 13 ticks over 3 frames leave 1, hence f1; 6 ticks over 2 frames leave 0, hence s0.
  EXPECT_EQ(screen.View(), "f1 s0");
  EXPECT_EQ(screen.PendingTimers(), 2u) << "each chain keeps exactly one timer";
}

TEST(SpinnerTest, StaleTicksAreDropped) {
  testing::PlainScreens();
  Spinner s(SpinnerFrames{{"0", "1", "2"}, std::chrono::milliseconds(10)});
  // Two chains started at once: only the first tick to arrive counts.
  SpinnerTickMsg first = TickOf(s);
  // Taken before the first one is accepted, so it becomes stale the moment that happens. Accepting
  // both would double the speed.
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
  // With two frames the valid indexes are 0 and 1. The index is stored as given, and View draws
  // the error text rather than reading outside the frames.
  s.SetFrameIndex(2);
  EXPECT_EQ(s.View(), "(error)");
  s.SetFrameIndex(-1);
  EXPECT_EQ(s.View(), "(error)");
  // Without frames even the starting index 0 is out of range.
  Spinner empty(SpinnerFrames{{}, std::chrono::milliseconds(10)});
  EXPECT_EQ(empty.View(), "(error)");
}

TEST(SpinnerTest, CopiesShareTheIdAndTheStyleIsApplied) {
  Spinner s(SpinnerFrames{{"o"}, std::chrono::milliseconds(10)}, styling::Style().Foreground("69"));
  Spinner copy = s;
  EXPECT_EQ(copy.ID(), s.ID());
  EXPECT_EQ(s.Style().Render("o", styling::Profile::ANSI256), "\x1b[38;5;69mo\x1b[0m");
  // View takes its colours from the default profile, unlike the Render call above, which names
  // one. The setting stays after this test, so tests that expect plain text must set it
  // themselves.
  styling::SetDefaultProfile(styling::Profile::ANSI256);
  EXPECT_EQ(s.View(), "\x1b[38;5;69mo\x1b[0m");
}

}  // namespace
}  // namespace tolva::widgets
