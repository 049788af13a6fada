// Facts about the user's machine and working directory, kept fresh in the background so that
// the interface can show them and the agent can be told about the environment without running
// anything on the interface's thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::local {

inline constexpr std::chrono::seconds kRefreshPeriod{5};
inline constexpr std::chrono::seconds kSystemBriefLimit{3};

// Records whether `tree` and `git` are on the search path and starts the two endless refresh
// tasks (system brief, git identity of the working directory). Returns at once; calls after the
// first do nothing. The tasks end with the process, which never waits for them.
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

// The latest system brief; empty before the first run finished.
std::string SystemBrief();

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

// Recomputes the git identity of the working directory and stores it.
void getGitInfo();

}  // namespace tolva::local
