/*
 * Checks how a message gives its value back only under its own type, and how the command helpers
 * build on that. A command is a callable that returns a message, so the tests call it directly and
 * look inside the result. No program loop runs here, so a batch, a sequence or a timer is only a
 * description of work.
 */
#include <gtest/gtest.h>

#include "term/commands.h"
#include "term/key.h"
#include "term/msg.h"

namespace tolva::term {
namespace {

struct countMsg {
  int n;
};

namespace inner {
template <typename T>
struct boxMsg {
  T value;
};
}  // namespace inner

TEST(MsgTest, AsGivesTheValueOnlyForItsType) {
  Msg m = countMsg{3};
  ASSERT_NE(m.as<countMsg>(), nullptr);
  EXPECT_EQ(m.as<countMsg>()->n, 3);
  EXPECT_EQ(m.as<WindowSizeMsg>(), nullptr);
  Msg copy = m;
  EXPECT_EQ(copy.as<countMsg>(), m.as<countMsg>());  // copies share the value
  EXPECT_TRUE(Msg().empty());
  EXPECT_EQ(Msg().as<countMsg>(), nullptr);
}

TEST(MsgTest, TypeNamesForLogs) {
  EXPECT_EQ(Msg(countMsg{1}).TypeName(), "countMsg");
  EXPECT_EQ(Msg(WindowSizeMsg{80, 24}).TypeName(), "WindowSizeMsg");
  EXPECT_EQ(Msg(KeyMsg{}).TypeName(), "KeyMsg");
  // The namespace is dropped from the name, but the template argument stays.
  EXPECT_EQ(Msg(inner::boxMsg<int>{1}).TypeName(), "boxMsg<int>");
  EXPECT_EQ(Msg().TypeName(), "");
}

TEST(CommandsTest, BatchAndSequenceDropEmptyCommands) {
  EXPECT_FALSE(Batch());
  EXPECT_FALSE(Batch(Cmd(), Cmd()));
  Cmd one = Quit();
  // With one command left, calling the result gives that command's own message, with no BatchMsg
  // around it.
  Cmd single = Batch(Cmd(), one);
  ASSERT_TRUE(single);
  EXPECT_TRUE(single().is<QuitMsg>());
  Msg both = Batch(Quit(), ClearScreen())();
  ASSERT_TRUE(both.is<BatchMsg>());
  EXPECT_EQ(both.as<BatchMsg>()->cmds.size(), 2u);
  EXPECT_FALSE(Sequence(Cmd()));
  Msg seq = Sequence(Println("a"), Cmd(), Printf("{}-{}", 1, "b"))();
  ASSERT_TRUE(seq.is<SequenceMsg>());
  ASSERT_EQ(seq.as<SequenceMsg>()->cmds.size(), 2u);
  // Index 1 is the Printf, because the empty command before it took no place.
  EXPECT_EQ(seq.as<SequenceMsg>()->cmds[1]().as<PrintLineMsg>()->text, "1-b");
}

TEST(CommandsTest, TickAsksForATimerWithoutWaiting) {
  struct tickMsg {
    std::chrono::system_clock::time_point at;
  };
  Msg m = Tick(std::chrono::hours(20), [](auto t) { return Msg(tickMsg{t}); })();
  const auto* timer = m.as<TimerMsg>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->after, std::chrono::hours(20));
  std::chrono::system_clock::time_point at{std::chrono::seconds(7)};
  ASSERT_TRUE(timer->fn(at).is<tickMsg>());
  EXPECT_EQ(timer->fn(at).as<tickMsg>()->at, at);
}

}  // namespace
}  // namespace tolva::term
