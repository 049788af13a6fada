// The git identity of the working directory, read with queries that never look at the work
// tree's files: in a checkout of tens of thousands of files `git status` costs a noticeable
// part of a second, and this runs for as long as the interface is open.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <ranges>

#include "base/settings.h"
#include "fs/git_util.h"
#include "fs/path.h"
#include "fs/remote_url.h"
#include "local/facts.h"

namespace tolva::local {

using detail::TheFacts;

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(kSpace);
  return b == std::string_view::npos ? "" : std::string(s.substr(b, s.find_last_not_of(kSpace) - b + 1));
}

// The lines of `text` without surrounding white space, empty ones left out.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  for (auto part : std::views::split(text, '\n')) {
    if (std::string line = Trim(std::string_view(part.begin(), part.end())); !line.empty()) out.push_back(std::move(line));
  }
  return out;
}

std::string WorkingDir() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// A query that runs nothing the repository's configuration names, like the git utility's.
fs::CommandOutput Git(fs::ProcessRunner& runner, const std::string& dir, std::initializer_list<std::string> args) {
  std::vector<std::string> argv{"git", "--no-optional-locks"};
  auto options = fs::ReadOnlyGitOptions();
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), args);
  return runner.Run(base::Context(), argv, fs::RunOptions{.dir = dir, .ownProcessGroup = false});
}

std::string GitText(fs::ProcessRunner& runner, const std::string& dir, std::initializer_list<std::string> args) {
  fs::CommandOutput out = Git(runner, dir, args);
  return out.ok() ? std::move(out.Stdout) : "";
}

GitInfo Unknown() { return GitInfo{"unknown", "unknown", "unknown", "unknown/unknown"}; }

// Owner and name from the first code-host URL of the remotes, "origin" first.
std::optional<fs::RepoIdentity> RemoteIdentity(fs::ProcessRunner& runner, const std::string& dir) {
  auto names = Lines(GitText(runner, dir, {"remote"}));
  std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n == "origin"; });
  const std::string& base = base::GetSettings().CodeHostUrl;
  for (const auto& name : names) {
    for (const auto& url : Lines(GitText(runner, dir, {"remote", "get-url", "--all", "--end-of-options", name}))) {
      if (auto id = fs::ParseRemoteURL(url, base)) return id;
    }
  }
  return std::nullopt;
}

std::string Absolute(const std::string& cwd, const std::string& path) {
  if (path.empty() || path.front() == '/') return fs::CleanPath(path);
  return fs::CleanPath(cwd + "/" + path);
}

}  // namespace

GitInfo readGitInfo(fs::ProcessRunner& runner, gitLocation* where) {
  std::string cwd = WorkingDir();
  gitLocation found;
  if (cwd.empty()) {
    if (where) *where = found;
    return Unknown();
  }
  // Outside a repository git fails; in a bare one, or inside a .git folder, it answers "false"
  // (and fails at the top level): the same places where `git status` fails.
  fs::CommandOutput place =
      Git(runner, cwd, {"rev-parse", "--is-inside-work-tree", "--absolute-git-dir", "--git-common-dir", "--show-toplevel"});
  auto lines = Lines(place.Stdout);
  if (lines.size() >= 3) {
    found.gitDir = Absolute(cwd, lines[1]);
    found.commonDir = Absolute(cwd, lines[2]);
  }
  if (where) *where = found;
  if (!place.ok() || lines.size() < 4 || lines[0] != "true") return Unknown();

  GitInfo info;
  auto id = RemoteIdentity(runner, cwd);
  if (id) {
    info.RepoName = id->Name;
  } else {
    std::string top = fs::CleanPath(lines[3]);
    size_t slash = top.rfind('/');
    info.RepoName = slash == std::string::npos ? top : top.substr(slash + 1);
  }
  info.BranchName = Trim(GitText(runner, cwd, {"branch", "--show-current"}));
  info.RemoteOwner = id ? id->Owner : "unknown";
  info.RepoFullName = info.RemoteOwner + "/" + info.RepoName;
  return info;
}

namespace {

void AppendStat(std::string& out, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    out += "-\n";
    return;
  }
  fmt::format_to(std::back_inserter(out), "{} {} {} {}.{} {}.{} {}\n", st.st_mode, st.st_ino, st.st_size,
                 st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_uid);
}

std::string EnvOr(const char* name, std::string fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

}  // namespace

std::string gitStateStamp(const gitLocation& where) {
  std::string cwd = WorkingDir();
  std::string out = cwd + "\n";
  // A .git appearing or going away in the working directory or above it changes the answer.
  for (std::string dir = cwd; !dir.empty();) {
    AppendStat(out, (dir == "/" ? "" : dir) + "/.git");
    if (dir == "/") break;
    size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
  // git replaces HEAD and config by renaming a new file over them, which also touches their folders.
  if (!where.gitDir.empty()) {
    for (const char* name : {"", "/HEAD", "/config.worktree"}) AppendStat(out, where.gitDir + name);
  }
  if (!where.commonDir.empty()) {
    for (const char* name : {"", "/config", "/remotes", "/branches"}) AppendStat(out, where.commonDir + name);
  }
  // The user's and the system's settings can name remotes and rewrite their URLs.
  std::string home = EnvOr("HOME", "");
  AppendStat(out, EnvOr("GIT_CONFIG_GLOBAL", home + "/.gitconfig"));
  AppendStat(out, EnvOr("XDG_CONFIG_HOME", home + "/.config") + "/git/config");
  AppendStat(out, EnvOr("GIT_CONFIG_SYSTEM", "/etc/gitconfig"));
  return out;
}

void storeGitInfo(GitInfo info) {
  auto& f = TheFacts();
  std::lock_guard lock(f.mu);
  f.git = std::move(info);
}

void getGitInfo() { storeGitInfo(readGitInfo(fs::RealRunner(), nullptr)); }

void gitWatcher::step() {
  std::string stamp = gitStateStamp(where_);
  if (queried_ && stamp == stamp_) return;
  gitLocation before = where_;
  storeGitInfo(readGitInfo(*runner_, &where_));
  queried_ = true;
  // Measured before the queries, so that a change made while they ran is seen next time; when
  // the repository itself moved, its new files are what is watched from now on.
  stamp_ = before == where_ ? std::move(stamp) : gitStateStamp(where_);
}

}  // namespace tolva::local
