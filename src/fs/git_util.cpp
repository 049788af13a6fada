#include "fs/git_util.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "base/log.h"
#include "base/settings.h"
#include "fs/path.h"

namespace tolva::fs {

namespace log = base::log;

namespace {

std::string Trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = text.size();
    std::string line = Trim(text.substr(i, nl - i));
    if (!line.empty()) out.push_back(std::move(line));
    i = nl + 1;
  }
  return out;
}

// git reads an argument starting with "-" as an option wherever it stands before "--".
bool OptionLike(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

CommandOutput Refused(std::string_view what, std::string_view value) {
  CommandOutput out;
  out.Err = base::Error(fmt::format("refusing {} \"{}\": it would be read as a git option", what, value));
  return out;
}

base::Result<std::string> WorkingDir() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::unexpected(base::ErrnoError("getwd", errno));
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

}  // namespace

std::optional<GitUtil> NewGitUtil(ProcessRunner* runner) {
  auto cwd = WorkingDir();
  if (!cwd) {
    log::Error("Failed to create new Git util", "err", cwd.error());
    return std::nullopt;
  }
  log::Debug("Created new Git util", "path", *cwd);
  return GitUtil(*cwd, runner ? runner : &RealRunner());
}

std::optional<GitUtil> NewGitUtilWithPath(std::string_view path, ProcessRunner* runner) {
  std::string abs;
  if (!path.empty() && path.front() == '/') {
    abs = CleanPath(path);
  } else {
    auto cwd = WorkingDir();
    if (!cwd) {
      log::Error("Failed to resolve path", "path", path, "err", cwd.error());
      return std::nullopt;
    }
    abs = CleanPath(*cwd + "/" + std::string(path));
  }
  struct stat st {};
  if (::stat(abs.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    log::Debug("Failed to find dir", "dir", abs);
    return std::nullopt;
  }
  log::Debug("Created new Git util", "path", abs);
  return GitUtil(abs, runner ? runner : &RealRunner());
}

CommandOutput CloneRepo(std::string_view url, std::string_view directory) {
  // "--" keeps a URL or directory beginning with "-" from being read as an option.
  return Run(base::Context(), {"git", "clone", "--", std::string(url), std::string(directory)},
             RunOptions{.ownProcessGroup = false});
}

base::Result<std::string> TopLevel(ProcessRunner& run, const base::Context& ctx, std::string_view dir,
                                   std::string* stderr_text) {
  CommandOutput top = run.Run(ctx, {"git", "--no-optional-locks", "rev-parse", "--show-toplevel"},
                              RunOptions{.dir = std::string(dir), .ownProcessGroup = false});
  // Only git's line end goes: a folder's name may end in a space.
  std::string top_dir = top.Stdout.ends_with('\n') ? top.Stdout.substr(0, top.Stdout.size() - 1) : top.Stdout;
  if (top.ok() && !top_dir.empty()) return top_dir;
  if (stderr_text) *stderr_text = std::move(top.Stderr);
  return std::unexpected(base::Error::Wrap(fmt::format("{} is not in a git repository", dir),
                                           top.Err ? *top.Err : base::Error("git printed no top-level directory")));
}

CommandOutput ApplyPatchAtTopLevel(const base::Context& ctx, std::string_view dir, std::string_view patch,
                                   ProcessRunner* runner) {
  ProcessRunner& run = runner ? *runner : RealRunner();
  CommandOutput out;
  auto top = TopLevel(run, ctx, dir, &out.Stderr);
  if (!top) {
    out.Err = top.error();
    return out;
  }
  return ApplyPatchInTopLevel(ctx, *top, patch, &run);
}

CommandOutput ApplyPatchInTopLevel(const base::Context& ctx, const std::string& top_level, std::string_view patch,
                                   ProcessRunner* runner) {
  ProcessRunner& run = runner ? *runner : RealRunner();
  // The user asked for this change: git apply runs with the repository's own settings.
  return run.Run(ctx, {"git", "--no-optional-locks", "apply"},
                 RunOptions{.dir = top_level, .stdinData = std::string(patch), .ownProcessGroup = false});
}

namespace {

// Settings that make git run a program, neutralised for read-only queries. A value given with
// -c wins over every configuration file. Plain pointers: the refresher's thread may still run a
// query while the process exits and destroys its static objects.
constexpr const char* kNoConfiguredPrograms[] = {
    "-c", "core.fsmonitor=false",     // runs its hook on status and diff
    "-c", "core.hooksPath=/dev/null",
    "-c", "core.sshCommand=ssh",      // ls-remote over ssh
    "-c", "protocol.git.allow=never", // a repository's core.gitProxy would run for git://
    "-c", "credential.helper=",       // an empty value clears the list of helpers
    "-c", "protocol.ext.allow=never",
    "-c", "core.askPass=",
    "-c", "diff.ignoreSubmodules=all",  // or status and diff run each submodule's clean filter
};

// A query never asks for credentials: without this git reads "Username for ..." from the
// terminal, and in the interface competes with the key reader for it.
constexpr std::chrono::seconds kRemoteQueryDeadline{10};

// An empty variable for "--config-env" settings.
constexpr const char* kEmptyVariable = "TOLVA_GIT_EMPTY";

std::vector<std::pair<std::string, std::string>> NoPromptEnv() {
  // An empty GIT_ASKPASS also keeps git from SSH_ASKPASS and core.askPass.
  std::vector<std::pair<std::string, std::string>> env{
      {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_ASKPASS", ""}, {kEmptyVariable, ""}};
  // The user's own ssh command stays theirs; otherwise ssh fails rather than asking.
  if (std::getenv("GIT_SSH_COMMAND") == nullptr && std::getenv("GIT_SSH") == nullptr) {
    env.emplace_back("GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
  }
  return env;
}

}  // namespace

std::span<const char* const> ReadOnlyGitOptions() { return kNoConfiguredPrograms; }

const std::vector<std::string>& GitUtil::filterOverrides() const {
  if (filterOverrides_) return *filterOverrides_;
  filterOverrides_.emplace();
  // `git config` itself runs nothing. Filter drivers are named by .gitattributes in the tree,
  // so every driver the configuration defines is switched off: an empty command is no filter.
  CommandOutput out = runner_->Run(base::Context(),
                                   {"git", "--no-optional-locks", "config", "--name-only", "--get-regexp", "^filter\\."},
                                   RunOptions{.dir = repoPath_, .ownProcessGroup = false});
  std::vector<std::string> drivers;
  for (const auto& key : Lines(out.Stdout)) {
    size_t last = key.rfind('.');
    if (last == std::string::npos || last <= 7) continue;
    std::string driver = key.substr(7, last - 7);
    if (std::find(drivers.begin(), drivers.end(), driver) != drivers.end()) continue;
    drivers.push_back(driver);
    // "-c" splits at the first "=", so a driver named "a=b" would set "filter.a" and stay on;
    // "--config-env" splits at the last one and takes the value (empty: no command, not
    // required) from a variable every query sets.
    bool has_equals = driver.find('=') != std::string::npos;
    for (const char* part : {"clean", "smudge", "process", "required"}) {
      std::string key = fmt::format("filter.{}.{}", driver, part);
      if (has_equals) {
        filterOverrides_->push_back(fmt::format("--config-env={}={}", key, kEmptyVariable));
      } else {
        filterOverrides_->insert(filterOverrides_->end(),
                                 {"-c", key + (std::string_view(part) == "required" ? "=false" : "=")});
      }
    }
  }
  return *filterOverrides_;
}

CommandOutput GitUtil::git(std::vector<std::string> args, const base::Context& ctx) const {
  // The queries run every few seconds in the background; without --no-optional-locks, git
  // status and diff briefly take the index lock and can make the user's own git commands fail
  // meanwhile.
  std::vector<std::string> argv{"git", "--no-optional-locks"};
  argv.insert(argv.end(), std::begin(kNoConfiguredPrograms), std::end(kNoConfiguredPrograms));
  const auto& filters = filterOverrides();
  argv.insert(argv.end(), filters.begin(), filters.end());
  if (!args.empty() && args.front() == "diff") {
    args.insert(args.begin() + 1, {"--no-ext-diff", "--no-textconv"});
  }
  argv.insert(argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  // Its own process group: with no prompt there is no use for the terminal, and a deadline
  // ends ssh along with git.
  return runner_->Run(ctx, argv, RunOptions{.dir = repoPath_, .env = NoPromptEnv()});
}

CommandOutput GitUtil::gitChange(std::vector<std::string> args, std::optional<std::string> input) const {
  // Applying a patch and checking out a branch are the user's own changes to their checkout:
  // they run with the repository's settings (hooks, filters, credential prompts) by design.
  args.insert(args.begin(), {"git", "--no-optional-locks"});
  return runner_->Run(ctx_, args, RunOptions{.dir = repoPath_, .stdinData = std::move(input), .ownProcessGroup = false});
}

std::string GitUtil::gitText(std::vector<std::string> args, bool trim) const {
  CommandOutput out = git(std::move(args));
  if (!out.ok()) return "";
  return trim ? Trim(out.Stdout) : std::move(out.Stdout);
}

bool GitUtil::IsGitRepo() const { return git({"status"}).ok(); }

std::string GitUtil::GetRemoteName() const { return gitText({"remote"}, true); }

std::vector<std::string> GitUtil::remotes() const { return Lines(GetRemoteName()); }

std::string GitUtil::preferredRemote() const {
  auto names = remotes();
  if (names.empty()) return "";
  return std::find(names.begin(), names.end(), "origin") != names.end() ? "origin" : names.front();
}

std::optional<RepoIdentity> GitUtil::remoteIdentity() const {
  auto names = remotes();
  std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n == "origin"; });
  const std::string& base = base::GetSettings().CodeHostUrl;
  for (const auto& name : names) {
    for (const auto& url : Lines(gitText({"remote", "get-url", "--all", "--end-of-options", name}, false))) {
      if (auto id = ParseRemoteURL(url, base)) return id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> GitUtil::folderName() const {
  CommandOutput out = git({"rev-parse", "--show-toplevel"});
  if (!out.ok()) {
    log::Error("Failed to get repo name", "err", *out.Err);
    return std::nullopt;
  }
  std::string top = CleanPath(Trim(out.Stdout));
  size_t slash = top.rfind('/');
  return slash == std::string::npos ? top : top.substr(slash + 1);
}

std::string GitUtil::GetRepoName() const {
  if (!IsGitRepo()) return "unknown";
  if (auto id = remoteIdentity()) return id->Name;
  return folderName().value_or("unknown");
}

std::string GitUtil::GetRemoteOwner() const {
  auto id = remoteIdentity();
  return id ? id->Owner : "unknown";
}

std::string GitUtil::GetRepoFullName() const {
  if (!IsGitRepo()) return "unknown/unknown";
  if (auto id = remoteIdentity()) return id->Owner + "/" + id->Name;
  return "unknown/" + folderName().value_or("unknown");
}

std::string GitUtil::GetCurrentBranchName() const { return gitText({"branch", "--show-current"}, true); }

std::string GitUtil::GetLatestRemoteCommit() const {
  std::string remote = preferredRemote();
  std::string branch = GetCurrentBranchName();
  if (remote.empty() || branch.empty()) return "";
  // The full ref name: a bare "main" would also match refs/heads/feature/main, listed earlier.
  // For a remote on this machine git would start the repository's own upload-pack setting;
  // the option wins over it (a -c setting would not: the first value configured counts).
  // "--end-of-options": a remote named "--upload-pack=..." would otherwise be a later option
  // that wins over ours.
  auto deadline = base::Context::WithTimeout(ctx_, kRemoteQueryDeadline);
  CommandOutput out = git(
      {"ls-remote", "--upload-pack=git-upload-pack", "--end-of-options", remote, "refs/heads/" + branch}, deadline);
  if (!out.ok()) {
    std::string why = deadline.done() ? fmt::format("no answer within {} s", kRemoteQueryDeadline.count())
                                      : Trim(out.Stderr).empty() ? out.Err->message() : Trim(out.Stderr);
    log::Warn("Failed to ask the remote for its latest commit", "remote", remote, "err", why);
    return "";
  }
  size_t cut = out.Stdout.find_first_of(" \t");
  if (cut == std::string::npos) return "";
  log::Debug("GetLatestRemoteCommit", "remoteCommit", out.Stdout);
  return out.Stdout.substr(0, cut);
}

std::string GitUtil::GetLatestLocalCommit() const { return gitText({"rev-parse", "HEAD"}, true); }

std::string GitUtil::GetDiffAgainstRemote() const {
  std::string branch = GetCurrentBranchName();
  std::string remote = preferredRemote();
  if (branch.empty() || remote.empty()) return "";
  // Full ref names: a branch or remote named "--output=FILE" stays a name, and "origin/x" cannot
  // resolve to a local branch of that name. "--" keeps a file named like a ref out of it.
  return gitText({"diff", "refs/remotes/" + remote + "/" + branch, "refs/heads/" + branch, "--"}, false);
}

std::vector<std::string> GitUtil::ListCommitsToHead(std::string_view start) const {
  if (start.empty() || OptionLike(start)) return {};
  // "start^@" (the start's parents, excluded) rather than the range "start^..HEAD", which
  // fails when the start is a root commit without a parent.
  CommandOutput out = git({"rev-list", "HEAD", "--not", std::string(start) + "^@"});
  if (!out.ok()) return {};
  std::vector<std::string> commits = Lines(out.Stdout);
  std::reverse(commits.begin(), commits.end());
  log::Debug("ListCommitsToHead", "startCommit", start, "commits", commits);
  return commits;
}

std::vector<GitCommitDiff> GitUtil::GetDiffAgainstRemoteByCommit() const {
  std::vector<std::string> commits = ListCommitsToHead(GetLatestRemoteCommit());
  std::vector<GitCommitDiff> out;
  for (size_t i = 1; i < commits.size(); ++i) {
    out.push_back(GitCommitDiff{commits[i - 1], commits[i], GetDiffBetweenCommits(commits[i - 1], commits[i])});
  }
  return out;
}

std::string GitUtil::GetDiffBetweenCommits(std::string_view from, std::string_view to) const {
  if (OptionLike(from) || OptionLike(to)) return "";
  return gitText({"diff", std::string(from), std::string(to)}, false);
}

std::string GitUtil::GetCachedDiff() const { return gitText({"diff", "--cached"}, false); }

std::string GitUtil::GetTempDiff() const { return gitText({"diff"}, false); }

bool GitUtil::HasUncommittedChanges() const { return !GetCachedDiff().empty() || !GetTempDiff().empty(); }

CommandOutput GitUtil::PatchDiff(std::string_view patch) const { return gitChange({"apply"}, std::string(patch)); }

CommandOutput GitUtil::CheckoutBranch(std::string_view branch) const {
  if (OptionLike(branch)) return Refused("branch name", branch);
  // The trailing "--" makes git take the name as a branch even when a file has the same name.
  return gitChange({"checkout", std::string(branch), "--"});
}

}  // namespace tolva::fs
