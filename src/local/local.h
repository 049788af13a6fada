// Facts about the user's machine and working directory, kept fresh in the background so that
// the interface can show them and the agent can be told about the environment without running
// anything on the interface's thread.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::fs {
class ProcessRunner;
}

namespace tolva::local {

inline constexpr std::chrono::seconds kRefreshPeriod{5};
inline constexpr std::chrono::seconds kSystemBriefLimit{3};
// How long a gathered system brief is sent again before it is gathered anew.
inline constexpr std::chrono::seconds kSystemBriefReuse{60};

// Records whether `tree` and `git` are on the search path and starts the endless task that keeps
// the git identity of the working directory fresh. Returns at once; calls after the first do
// nothing. The task ends with the process, which never waits for it. The system brief has no
// task of its own: only the conversation reads it, and it is gathered when a turn needs it.
void StartDaemon();

// The working directory's repository as the git task last saw it; "unknown" outside a checkout,
// all empty before the first run finished. The four values always come from the same run.
struct GitInfo {
  std::string RepoName;
  std::string BranchName;
  std::string RemoteOwner;
  std::string RepoFullName;  // RemoteOwner + "/" + RepoName
};
GitInfo CurrentGitInfo();
std::string RepoFullName();
std::string BranchName();

// The system brief to send with a turn: the one gathered within the last kSystemBriefReuse, or
// else a new one, which takes up to kSystemBriefLimit (so never call this on the interface's
// thread). Callers at the same time share one gathering.
std::string SystemBrief();
// Starts gathering the system brief in the background unless a fresh one is at hand, so that
// the next turn finds it ready. Returns at once.
void PrepareSystemBrief();

// Whether an executable named "git" / "tree" was on the search path when StartDaemon ran.
bool GitAvailable();
bool TreeAvailable();

// Builds the system brief: a heading, then each command of SystemBriefCommands with its
// output, leaving out those that wrote to standard error. `limit` covers the whole run.
std::string getSystemBrief(std::chrono::milliseconds limit);
// The commands of the brief; the last one lists the working directory with tree or find.
std::vector<std::string> SystemBriefCommands(bool tree_available);
// The brief of `commands` run one after another within `limit`; commands that the limit leaves
// no time for are listed with no output.
std::string systemBriefOf(const std::vector<std::string>& commands, std::chrono::milliseconds limit);

// A text that is gathered on demand and then reused for a while. Callers at the same time share
// one gathering; the time is taken when a gathering starts, so a reused text is never older
// than the reuse period says.
class briefCache {
 public:
  using Clock = std::chrono::steady_clock;
  briefCache(std::function<std::string()> gather, Clock::duration reuse,
             std::function<Clock::time_point()> now = Clock::now)
      : gather_(std::move(gather)), reuse_(reuse), now_(std::move(now)) {}
  // The text, gathered now when there is none younger than the reuse period.
  std::string get();
  // Whether get() would answer without gathering.
  bool fresh();
  // Gathers on a thread of its own unless the text is fresh; the cache must then live until
  // the process ends.
  void prepare();

 private:
  std::function<std::string()> gather_;
  Clock::duration reuse_;
  std::function<Clock::time_point()> now_;
  std::mutex gathering_;  // held for a whole gathering
  std::mutex mu_;         // guards the two below, held only to copy them
  std::string text_;
  std::optional<Clock::time_point> at_;
};

// Recomputes the git identity of the working directory and stores it.
void getGitInfo();

// Where the working directory's repository keeps its files; empty outside one.
struct gitLocation {
  std::string gitDir;     // the .git folder (a linked worktree's own one)
  std::string commonDir;  // where the configuration lives, shared by linked worktrees
  bool operator==(const gitLocation&) const = default;
};
// The git identity of the working directory, from queries that do not read the work tree;
// stores where the repository was found in `where` when given.
GitInfo readGitInfo(fs::ProcessRunner& runner, gitLocation* where);
// A summary, made with stat() alone, of everything the identity is read from: the .git entries
// of the working directory and its parents, the repository's HEAD and configuration, and the
// user's and the system's git settings. When it is unchanged the identity is too.
std::string gitStateStamp(const gitLocation& where);

// The git task's step: queries git only when the stamp changed since the last query, so an
// idle program starts no process.
class gitWatcher {
 public:
  explicit gitWatcher(fs::ProcessRunner& runner) : runner_(&runner) {}
  void step();

 private:
  fs::ProcessRunner* runner_;
  gitLocation where_;
  std::string stamp_;
  bool queried_ = false;
};

}  // namespace tolva::local
