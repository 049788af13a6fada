#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "local/local.h"

namespace local = tolva::local;
using namespace std::chrono_literals;
using Clock = local::briefCache::Clock;

namespace {

// A gathering that says how many gatherings there were, on a clock the test moves.
struct Fixture {
  std::atomic<int> gathered{0};
  std::atomic<Clock::duration> elapsed{Clock::duration::zero()};
  std::chrono::milliseconds gatherTakes{0};
  std::shared_future<void> gate;  // when valid, a gathering waits for it
  local::briefCache cache{[this] {
                            if (gate.valid()) gate.wait();
                            std::this_thread::sleep_for(gatherTakes);
                            return "brief " + std::to_string(++gathered);
                          },
                          60s, [this] { return Clock::time_point(elapsed.load()); }};
};

}  // namespace

TEST(BriefCache, ReusedForAMinuteThenGatheredAgain) {
  Fixture f;
  EXPECT_FALSE(f.cache.fresh());
  struct Step {
    Clock::duration at;
    const char* expected;
  } steps[] = {{0s, "brief 1"}, {30s, "brief 1"}, {59s, "brief 1"}, {60s, "brief 2"}, {119s, "brief 2"},
               {121s, "brief 3"}};
  for (const auto& s : steps) {
    f.elapsed = s.at;
    EXPECT_EQ(f.cache.get(), s.expected) << s.at.count();
  }
}

TEST(BriefCache, CallersAtTheSameTimeShareOneGathering) {
  Fixture f;
  f.gatherTakes = 200ms;
  std::vector<std::thread> callers;
  std::vector<std::string> got(4);
  for (size_t i = 0; i < got.size(); ++i) callers.emplace_back([&, i] { got[i] = f.cache.get(); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(f.gathered, 1);
  for (const auto& g : got) EXPECT_EQ(g, "brief 1");
}

TEST(BriefCache, PrepareGathersInTheBackgroundForTheNextTurn) {
  // The gathering thread may outlive the test body, so the cache lives as long as the process.
  static auto* f = new Fixture();
  std::promise<void> open;
  f->gate = open.get_future().share();
  f->cache.prepare();  // returns although the gathering cannot finish yet
  open.set_value();
  EXPECT_EQ(f->cache.get(), "brief 1");  // that gathering's text, not a second one
  f->cache.prepare();                    // fresh: nothing to do
  EXPECT_EQ(f->cache.get(), "brief 1");
  EXPECT_EQ(f->gathered, 1);
}
