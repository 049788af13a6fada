#include "base/context.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using tolva::base::Context;

TEST(Context, BackgroundIsNeverDone) {
  Context bg;
  bg.cancel();
  EXPECT_FALSE(bg.done());
  EXPECT_FALSE(bg.err().has_value());
  EXPECT_FALSE(bg.waitFor(5ms));
}

TEST(Context, CancelEndsChildrenButNotParent) {
  auto parent = Context::WithCancel(Context());
  auto child = Context::WithCancel(parent);
  auto grandchild = Context::WithTimeout(child, 1h);
  child.cancel();
  EXPECT_FALSE(parent.done());
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(grandchild.done());
  EXPECT_EQ(grandchild.err()->message(), "context canceled");

  auto late = Context::WithCancel(child);  // derived from an ended context
  EXPECT_TRUE(late.done());
}

TEST(Context, DeadlineFiresCallbacksAndWakesWaiters) {
  auto ctx = Context::WithTimeout(Context(), 30ms);
  std::atomic<bool> fired{false};
  auto reg = ctx.onDone([&] { fired = true; });
  EXPECT_TRUE(ctx.waitFor(5s));
  EXPECT_EQ(ctx.err()->message(), "context deadline exceeded");
  // The timer thread may be the one to notice; give it its turn.
  for (int i = 0; i < 100 && !fired; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(fired);

  auto child = Context::WithTimeout(ctx, 1h);  // a child never outlives its parent's deadline
  EXPECT_TRUE(child.done());
}

TEST(Context, RegistrationUnregistersAndLateRegistrationRunsAtOnce) {
  auto ctx = Context::WithCancel(Context());
  int calls = 0;
  { auto reg = ctx.onDone([&] { ++calls; }); }
  ctx.cancel();
  EXPECT_EQ(calls, 0);
  auto reg = ctx.onDone([&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(Context, UnregisteringWaitsForACallbackThatIsRunning) {
  // The callback may use an object that is freed as soon as its registration is gone (a channel
  // that wakes its waiters), so unregistering must not return while it still runs.
  auto ctx = Context::WithCancel(Context());
  std::atomic<bool> started{false}, unregistering{false}, finished{false};
  auto reg = ctx.onDone([&] {
    started = true;
    while (!unregistering) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);  // long enough for reset() to return if it did not wait
    finished = true;
  });
  std::thread canceller([&] { ctx.cancel(); });
  while (!started) std::this_thread::yield();
  unregistering = true;
  reg.reset();
  EXPECT_TRUE(finished);
  canceller.join();

  // A callback that unregisters itself does not wait for itself.
  auto other = Context::WithCancel(Context());
  Context::Registration self;
  self = other.onDone([&] { self.reset(); });
  other.cancel();
}

TEST(Context, FdBecomesReadableOnCancelFromAnotherThread) {
  auto ctx = Context::WithCancel(Context());
  pollfd p{ctx.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  std::thread t([&] {
    std::this_thread::sleep_for(10ms);
    ctx.cancel();
  });
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  t.join();
}
