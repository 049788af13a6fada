#include "flow/update/within.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tolva::flow::update {
namespace {

using namespace std::chrono_literals;

// The work runs in a forked child, which has only the forking thread: while another thread
// runs (and may hold a lock the work needs) the call is refused; once it has ended, the same
// call runs.
TEST(RunWithin, RunsOnlyWhileTheProcessHasOneThread) {
  auto work = [] { return std::string("done"); };
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, stop = false;
  std::thread other([&] {
    std::unique_lock lock(mu);
    started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return stop; });
  });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return started; });
  }
  auto refused = RunWithin(5s, "the check", work);
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  cv.notify_all();
  other.join();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the check cannot run: it needs the process to have one thread, and it has 2");

  auto ran = RunWithin(5s, "the check", work);
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(*ran, "done");
}

}  // namespace
}  // namespace tolva::flow::update
