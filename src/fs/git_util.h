// Questions about a local git checkout and the few changes the program makes to one. Every run
// starts the `git` found on PATH with an argument list (never a shell) in the checkout's
// directory, so names and ids from the service, the user or the repository reach git as single
// arguments, and never as options: refs go by their full names, other names after
// "--end-of-options", and what git has no such form for is refused when it starts with "-".
// Queries never prompt; changes run in this process's group so that a credential
// prompt can use the terminal.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fs/command.h"
#include "fs/remote_url.h"
#include "fs/runner.h"

namespace tolva::fs {

// One local commit as a patch against its parent; the service's GitCommit record carries the
// same three values.
struct GitCommitDiff {
  std::string BaseCommitID;
  std::string CommitID;
  std::string Unidiff;
};

class GitUtil {
 public:
  // The absolute directory the git runs take place in.
  const std::string& repoPath() const { return repoPath_; }
  // Every later git run ends when `ctx` does (the operation that asked for it, the program).
  void bindTo(base::Context ctx) { ctx_ = std::move(ctx); }

  // True when `git status` succeeds.
  bool IsGitRepo() const;
  // The names of all remotes, one per line; "" on failure.
  std::string GetRemoteName() const;
  // The repository's name on the code host, read from the remote URL ("origin" first, then the
  // other remotes); without a code-host remote, the name of the checkout's top-level folder.
  // "unknown" outside a repository or when the folder cannot be found.
  std::string GetRepoName() const;
  // The repository's owner on the code host, read from the remote URL as above; "unknown"
  // when no remote points at the code host.
  std::string GetRemoteOwner() const;
  // GetRemoteOwner() + "/" + GetRepoName().
  std::string GetRepoFullName() const;
  // The current branch; "" on failure or on a detached head.
  std::string GetCurrentBranchName() const;
  // The commit the preferred remote has for the current branch; "" when there is none.
  std::string GetLatestRemoteCommit() const;
  // The commit of HEAD; "" on failure.
  std::string GetLatestLocalCommit() const;
  // The diff from the preferred remote's copy of the current branch to the local branch.
  std::string GetDiffAgainstRemote() const;
  // The commits from `start` (included) to HEAD, oldest first; empty on failure.
  std::vector<std::string> ListCommitsToHead(std::string_view start) const;
  // The local commits the remote branch does not have yet, one patch per commit, oldest first.
  std::vector<GitCommitDiff> GetDiffAgainstRemoteByCommit() const;
  std::string GetDiffBetweenCommits(std::string_view from, std::string_view to) const;
  // Staged changes (`git diff --cached`) and unstaged changes (`git diff`); "" on failure.
  std::string GetCachedDiff() const;
  std::string GetTempDiff() const;
  // True when there are staged or unstaged changes to tracked files; untracked files do not count.
  bool HasUncommittedChanges() const;

  // Applies `patch` (fed on standard input to `git apply`) in repoPath as it is: a patch's paths
  // are relative to the top level, so for a directory that may be a subdirectory of the
  // checkout use ApplyPatchAtTopLevel.
  CommandOutput PatchDiff(std::string_view patch) const;
  // Checks out `branch`, which is always taken as a branch, never as a path or an option.
  CommandOutput CheckoutBranch(std::string_view branch) const;

 private:
  friend std::optional<GitUtil> NewGitUtil(ProcessRunner* runner);
  friend std::optional<GitUtil> NewGitUtilWithPath(std::string_view path, ProcessRunner* runner);
  GitUtil(std::string path, ProcessRunner* runner) : repoPath_(std::move(path)), runner_(runner) {}

  // A read-only query: git is told not to run any program the repository's configuration names
  // (fsmonitor, hooks, external diff and textconv drivers, clean filters, ssh and credential
  // helpers, upload-pack), since the refresher queries whatever directory the program starts
  // in, a cloned stranger's repository included.
  // Queries never prompt for credentials (GIT_TERMINAL_PROMPT=0, ssh in batch mode); `ctx`
  // bounds the ones that reach the network.
  CommandOutput git(std::vector<std::string> args) const { return git(std::move(args), ctx_); }
  CommandOutput git(std::vector<std::string> args, const base::Context& ctx) const;
  // A change the user asked for (apply, checkout); the repository's own settings apply.
  CommandOutput gitChange(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) const;
  // "-c filter.NAME.clean=" and the like for every filter driver the configuration defines.
  const std::vector<std::string>& filterOverrides() const;
  // The text of a successful run, "" otherwise.
  std::string gitText(std::vector<std::string> args, bool trim) const;
  std::vector<std::string> remotes() const;
  // "origin" when it exists, otherwise the first remote; "" without remotes.
  std::string preferredRemote() const;
  std::optional<RepoIdentity> remoteIdentity() const;
  // The top-level folder's name; nullopt (after logging) when git cannot tell.
  std::optional<std::string> folderName() const;

  std::string repoPath_;
  ProcessRunner* runner_;  // not owned
  base::Context ctx_;      // what the runs end with; never, unless bound
  mutable std::optional<std::vector<std::string>> filterOverrides_;
};

// A GitUtil for the working directory (which need not be a repository); nullopt when the
// working directory cannot be found. git runs through `runner` (real processes when null),
// which must outlive the GitUtil.
std::optional<GitUtil> NewGitUtil(ProcessRunner* runner = nullptr);
// A GitUtil for `path` made absolute; nullopt when nothing exists there.
std::optional<GitUtil> NewGitUtilWithPath(std::string_view path, ProcessRunner* runner = nullptr);

// The options every read-only query passes after "git --no-optional-locks" (before the
// "-c filter.NAME.clean=" ones for each filter driver the configuration defines, which a query
// finds with "git --no-optional-locks config --name-only --get-regexp ^filter\."): git is told
// not to run any program the repository's configuration names.
std::span<const char* const> ReadOnlyGitOptions();

// The top level of the repository holding `dir` ("git --no-optional-locks rev-parse
// --show-toplevel" there, through `run`); the error says `dir` is not in one, and `stderr_text`
// (when given) gets git's words.
base::Result<std::string> TopLevel(ProcessRunner& run, const base::Context& ctx, std::string_view dir,
                                   std::string* stderr_text = nullptr);

// Applies `patch` with `git apply` at the top level of the repository that holds `dir`. The
// paths of a patch are relative to that top level; run in a subdirectory, git would skip every
// file outside it and still succeed. On failure Err is set ("not in a git repository" when `dir`
// is not inside one) and Stdout and Stderr hold git's output. Ending `ctx` kills git. git runs
// through `runner` (real processes when null): "git --no-optional-locks rev-parse
// --show-toplevel" in `dir`, then "git --no-optional-locks apply" in the top level.
CommandOutput ApplyPatchAtTopLevel(const base::Context& ctx, std::string_view dir, std::string_view patch,
                                   ProcessRunner* runner = nullptr);

// The second half of ApplyPatchAtTopLevel, for a caller that knows the top level already:
// "git --no-optional-locks apply" in `top_level`.
CommandOutput ApplyPatchInTopLevel(const base::Context& ctx, const std::string& top_level, std::string_view patch,
                                   ProcessRunner* runner = nullptr);

// Clones `url` into `directory` (relative to the working directory).
CommandOutput CloneRepo(std::string_view url, std::string_view directory);

}  // namespace tolva::fs
