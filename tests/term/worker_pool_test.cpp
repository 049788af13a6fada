/*
 * Drives the pool with real threads and checks how many it starts. Latches make each step certain
 * before the next one counts: work is known to have begun or finished, so no test depends on
 * sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "term/worker_pool.h"

namespace tolva::term {
namespace {

TEST(WorkerPoolTest, BusyThreadsDoNotHoldUpNewWork) {
  WorkerPool pool(8);
  std::latch release(1);
  std::latch blockersStarted(3);
  for (int i = 0; i < 3; ++i) {
    pool.Submit([&] {
      blockersStarted.count_down();
      release.wait();
    });
  }
  blockersStarted.wait();
  std::latch ran(1);
  pool.Submit([&] { ran.count_down(); });
  ran.wait();  // would never return if the new work queued behind the blocked ones
  release.count_down();
  // Three threads are still held by the blocked work, so the new work needed a fourth, well below
  // the limit of eight.
  EXPECT_EQ(pool.threads(), 4u);
}

TEST(WorkerPoolTest, ThreadsAreReused) {
  WorkerPool pool(8);
  for (int i = 0; i < 20; ++i) {
    std::latch done(1);
    pool.Submit([&] { done.count_down(); });
    done.wait();
    while (pool.idle() < pool.threads()) std::this_thread::yield();
  }
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(WorkerPoolTest, LimitQueuesTheRest) {
  std::atomic<int> count{0};
  {
    WorkerPool pool(2);
    std::latch done(10);
    for (int i = 0; i < 10; ++i) pool.Submit([&] {
        ++count;
        done.count_down();
      });
    done.wait();
    EXPECT_LE(pool.threads(), 2u);
  }
  // Read after the inner block has destroyed the pool: all ten ran on at most two threads.
  EXPECT_EQ(count.load(), 10);
}

}  // namespace
}  // namespace tolva::term
