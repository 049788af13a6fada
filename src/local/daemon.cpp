// The endless git task.
//
// The task runs on a detached thread and is never joined: a command such as `tolva version`
// returns from main while it is in the middle of a run. Everything it touches must
// therefore survive the static destructors that exit() runs: the stored facts, the watcher, the
// logger, the contexts' timer and the deployment settings are never destroyed.
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "fs/runner.h"
#include "fs/spawn.h"
#include "local/facts.h"

namespace tolva::local {

using detail::TheFacts;

namespace {

constexpr int kBackgroundNice = 10;

// Runs `fn` now and then every period. A run longer than the period is followed at once by the
// next one; missed periods are not made up.
[[noreturn]] void RunForever(const std::function<void()>& fn) {
  // Background facts must not slow the command in front: this thread, and the processes it
  // starts (they inherit it), yield the processor to the rest of the program.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    fn();
    next += kRefreshPeriod;
    auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace

void StartDaemon() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& f = TheFacts();
    f.treeAvailable = fs::LookPath("tree").has_value();
    f.gitAvailable = fs::LookPath("git").has_value();
    try {
      std::thread([] {
        // Never destroyed, like the facts it fills.
        auto* watcher = new gitWatcher(fs::RealRunner());
        RunForever([watcher] { watcher->step(); });
      }).detach();
    } catch (const std::system_error& e) {
      // Without the task the git facts stay empty; the program works on without them.
      base::log::Error("failed to start the local context refresher", "err", e.what());
    }
  });
}

}  // namespace tolva::local
