// Helpers for tests that check which processes are left after a command ended.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "fs/fs_testing.h"

namespace tolva::testing {

// Orphaned grandchildren are re-parented to this process instead of to init, so the tests can
// reap them and see them gone (init in a container does not always reap).
inline void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// True once no process with `pid` exists (zombies of adopted orphans are reaped on the way).
// Waits up to ten seconds: SIGKILL takes effect at once, but the reaping is asynchronous.
inline bool ProcessGone(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    ::waitpid(pid, nullptr, WNOHANG);
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// True once the process group `pgid` has no member left.
inline bool ProcessGroupGone(pid_t pgid) {
  for (int i = 0; i < 1000; ++i) {
    while (::waitpid(-pgid, nullptr, WNOHANG) > 0) {
    }
    if (::kill(-pgid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits until the file at `path` holds a complete line and returns it without the newline.
inline std::string WaitForLine(const std::string& path) {
  for (;;) {
    std::string s = ReadAll(path);
    if (auto nl = s.find('\n'); nl != std::string::npos) return s.substr(0, nl);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tolva::testing
