/*
 * Checks ordering, closing, blocking and cancellation of the channel. A capacity of 3 or 4 gives a
 * buffer, while the default constructor gives a rendezvous channel where a send completes only
 * once a receiver takes the value.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using tolva::base::Channel;
using tolva::base::Context;

TEST(Channel, BufferedKeepsOrderAndDrainsAfterClose) {
  Channel<int> ch(3);
  EXPECT_TRUE(ch.Send(1));
  EXPECT_TRUE(ch.Send(2));
  // Closing refuses the 3 but keeps 1 and 2 readable; nullopt comes only after the buffer is
  // empty.
  ch.Close();
  EXPECT_FALSE(ch.Send(3));
  EXPECT_EQ(ch.Receive(), 1);
  EXPECT_EQ(ch.Receive(), 2);
  EXPECT_EQ(ch.Receive(), std::nullopt);
}

TEST(Channel, RendezvousSendWaitsForReceiver) {
  Channel<std::string> ch;
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    ch.Send("x");
    sent = true;
  });
  // Gives the sender time to reach its blocking Send, so that an early return would show in the
  // flag.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent);
  EXPECT_EQ(ch.Receive(), "x");
  sender.join();
  EXPECT_TRUE(sent);
}

TEST(Channel, ContextEndsBlockedSendAndReceiveWithoutDelivering) {
  Channel<int> ch;
  auto ctx = Context::WithTimeout(Context(), 20ms);
  EXPECT_FALSE(ch.Send(7, ctx));  // nobody receives: withdrawn
  // The timed-out 7 must not be left behind for a later receiver.
  EXPECT_EQ(ch.TryReceive(), std::nullopt);

  auto ctx2 = Context::WithCancel(Context());
  std::thread canceller([&] {
    std::this_thread::sleep_for(10ms);
    ctx2.cancel();
  });
  EXPECT_EQ(ch.Receive(ctx2), std::nullopt);
  canceller.join();
}

TEST(Channel, ManyProducersLoseNothing) {
  Channel<int> ch(4);
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&ch, p] {
      for (int i = 0; i < 250; ++i) ch.Send(p * 1000 + i);
    });
  }
  long sum = 0;
  // The producers block once four values are buffered, so the 4 * 250 receives must come before
  // the joins.
  for (int n = 0; n < 1000; ++n) sum += *ch.Receive();
  for (auto& t : producers) t.join();
  long expected = 0;
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 250; ++i) expected += p * 1000 + i;
  EXPECT_EQ(sum, expected);
}
