#include "dottolva/dottolva.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.h"
#include "dottolva/state.h"
#include "fs/home.h"
#include "fs/path.h"

namespace tolva::dottolva {

namespace log = base::log;
using detail::TheState;

namespace detail {
State& TheState() {
  static auto* state = new State();
  return *state;
}
}  // namespace detail

namespace {

// The state holds the log of every command the agent ran, the history and perhaps the token:
// its directories are the user's alone.
base::Status makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(base::ErrnoError("mkdir " + path, errno));
  return {};
}

// The shared fallback lives in a world-writable place: use it only when it is a real directory
// (not a link) of ours that nobody else can write to, so another user cannot plant files there.
bool safeFallback(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The state directory, "" when none can be settled.
std::string settleStateDir() {
  auto home = fs::HomeDir();
  if (!home) return "";
  std::string candidate = fs::CleanPath(*home + "/.tolva");
  struct stat st {};
  if (::stat(candidate.c_str(), &st) == 0) {
    // Made by an earlier version with 0755: narrowed to the user, like a new one.
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(candidate.c_str(), st.st_mode & 0700);
    return candidate;
  }
  if (errno != ENOENT) return "";
  auto made = makeDir(candidate);
  if (made) return candidate;
  log::Error("Failed to create home directory for tolva at ~", "err", made.error());

  const std::string& fallback = TheState().fallback_dir;
  if (::mkdir(fallback.c_str(), 0700) == 0 || errno == EEXIST) {
    if (safeFallback(fallback)) return fallback;
  }
  log::Error("Failed to create home directory at /tmp");
  return "";
}

}  // namespace

void PrepareTolvaDir() {
  auto& state = TheState();
  state.state_dir = settleStateDir();
  if (state.state_dir.empty()) {
    state.cache_dir.clear();
    return;
  }
  state.cache_dir = state.state_dir + "/cache";
  (void)makeDir(state.cache_dir);  // usually exists already; the log and token files report their own failures
}

const std::string& StateDir() { return TheState().state_dir; }
const std::string& CacheDir() { return TheState().cache_dir; }

void ResetForTesting() {
  auto& state = TheState();
  std::string fallback = state.fallback_dir;
  state = detail::State();
  state.fallback_dir = fallback;
}

void SetFallbackDirForTesting(std::string dir) {
  TheState().fallback_dir = dir.empty() ? detail::kDefaultFallbackDir : std::move(dir);
}

}  // namespace tolva::dottolva
