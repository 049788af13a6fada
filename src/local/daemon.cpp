// The two endless refresh tasks and how the process leaves while they run.
//
// The tasks run on detached threads and are never joined: a command such as `tolva version`
// returns from main while they are in the middle of a run. Everything they touch must
// therefore survive the static destructors that exit() runs: the stored facts, the logger and
// the contexts' timer are never destroyed. The one exception is the deployment settings, a
// static that git queries read for the code host's address. An exit handler, registered after
// the settings exist so that it runs before they are destroyed, takes the gate the git task
// holds around those queries and keeps it, so the task can never reach the settings again.
// When a query is in flight at that moment, the handler does not wait for it: it flushes the
// standard streams and ends the process at once with the same exit status.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/settings.h"
#include "fs/spawn.h"
#include "local/facts.h"

namespace tolva::local {

using detail::TheFacts;

namespace {

constexpr int kBackgroundNice = 10;

// Runs `fn` now and then every period. A run longer than the period is followed at once by the
// next one; missed periods are not made up.
[[noreturn]] void RunForever(void (*fn)()) {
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

void RefreshSystemBrief() {
  std::string brief = getSystemBrief(kSystemBriefLimit);
  auto& f = TheFacts();
  std::lock_guard lock(f.mu);
  f.systemBrief = std::move(brief);
}

void LeaveWithoutGitTask(int status, void*) {
  if (TheFacts().settingsGate.try_lock()) return;  // kept locked for good: the task stops at the gate
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace

void StartDaemon() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& f = TheFacts();
    f.treeAvailable = fs::LookPath("tree").has_value();
    f.gitAvailable = fs::LookPath("git").has_value();
    base::GetSettings();  // exists before the handler is registered, so it is destroyed after it runs
    ::on_exit(LeaveWithoutGitTask, nullptr);
    try {
      std::thread([] { RunForever(RefreshSystemBrief); }).detach();
      std::thread([] { RunForever(getGitInfo); }).detach();
    } catch (const std::system_error& e) {
      // Without the tasks the facts stay empty; the program works on without them.
      base::log::Error("failed to start the local context refresher", "err", e.what());
    }
  });
}

}  // namespace tolva::local
