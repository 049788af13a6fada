// The git task's answers, checked against real git: the queries that do not read the work tree
// give what the git utility's queries give (`git status` for "is this a checkout" among them),
// and an idle step runs no git at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "fs/git_testing.h"
#include "fs/git_util.h"
#include "fs/runner.h"
#include "local/local.h"
#include "local/local_testing.h"

namespace local = tolva::local;
namespace fs = tolva::fs;
using namespace tolva::testing;

namespace {

// What the git utility answers for the working directory: its checkout test, repository name,
// branch and remote owner.
local::GitInfo UtilityAnswer() {
  auto git = fs::NewGitUtil();
  // The initialisers go by position: repository name, branch, owner, full name. Outside a checkout
  // the full name is written out as "unknown/unknown", the same text that joining the two unknown
  // parts would give.
  if (!git || !git->IsGitRepo()) return {"unknown", "unknown", "unknown", "unknown/unknown"};
  local::GitInfo info{git->GetRepoName(), git->GetCurrentBranchName(), git->GetRemoteOwner(), ""};
  info.RepoFullName = info.RemoteOwner + "/" + info.RepoName;
  return info;
}

// Joins the four fields into one string, so a single comparison covers them and a failure prints
// both sides whole, such as "tool | main | acme | acme/tool".
std::string Show(const local::GitInfo& i) {
  return i.RepoName + " | " + i.BranchName + " | " + i.RemoteOwner + " | " + i.RepoFullName;
}

// Runs real processes and remembers which.
class RecordingRunner final : public fs::ProcessRunner {
 public:
  // Notes the command before running it, so one that fails still counts. The lock covers only the
  // note and is released before the process starts, so a slow command holds up neither Take nor
  // another Run.
  fs::CommandOutput Run(const tolva::base::Context& ctx, const std::vector<std::string>& argv,
                        const fs::RunOptions& opts) override {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(argv);
    }
    return fs::RealRunner().Run(ctx, argv, opts);
  }
  // The calls since the last Take.
  std::vector<std::vector<std::string>> Take() {
    std::lock_guard lock(mu_);
    // Handing over the list and emptying it happen under one lock, so no call is lost between the
    // two or reported twice.
    return std::exchange(calls_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::vector<std::string>> calls_;
};

}  // namespace

TEST(GitFacts, SameAnswersAsTheGitUtilityInEveryKindOfPlace) {
  GitSandbox sandbox;
  std::string plain = sandbox.path("plain");
  std::filesystem::create_directories(plain);
  std::string bare = sandbox.path("bare.git");
  Git(sandbox.path(""), {"init", "-q", "--bare", bare});

  std::string https = sandbox.NewRepo("https");
  Git(https, {"remote", "add", "origin", "https://github.com/acme/tool.git"});
  std::filesystem::create_directories(https + "/src/deep");

  std::string ssh_detached = sandbox.NewRepo("ssh");
  Git(ssh_detached, {"remote", "add", "origin", "git@github.com:acme/ssh-tool.git"});
  // With no branch checked out the expected name is empty, which differs from the "unknown" of a
  // place that is no checkout.
  Git(ssh_detached, {"checkout", "-q", "--detach"});

  // Without a remote the folder's name stands in for the repository's; the space in it must
  // survive.
  std::string no_remote = sandbox.NewRepo("my project");

  // "origin" is preferred, but only a code-host URL names the repository.
  std::string two_remotes = sandbox.NewRepo("two");
  Git(two_remotes, {"remote", "add", "origin", "https://git.example.com/acme/mirror.git"});
  Git(two_remotes, {"remote", "add", "upstream", "https://github.com/upstream/real.git"});

  // The user's settings rewrite a short URL into a code-host one.
  std::string rewritten = sandbox.NewRepo("rewritten");
  Git(rewritten, {"config", "--global", "url.https://github.com/.insteadOf", "gh:"});
  Git(rewritten, {"remote", "add", "origin", "gh:acme/short.git"});

  // A remote named like an option, as a shared .git may hold one.
  std::string option_remote = sandbox.NewRepo("option remote");
  // Written straight into the configuration, because `git remote add` would take --push for an
  // option.
  Git(option_remote, {"config", "remote.--push.url", "https://github.com/acme/option.git"});

  std::string unborn = sandbox.path("unborn");
  std::filesystem::create_directories(unborn);
  // HEAD names the branch "start" although no commit exists for it to resolve to.
  Git(unborn, {"init", "-q", "-b", "start"});

  std::string linked = sandbox.path("linked");
  // A linked worktree shares the remotes of its main repository but has a HEAD of its own, hence
  // acme/tool on "side".
  Git(https, {"worktree", "add", "-q", "-b", "side", linked});

  struct Case {
    std::string name, dir, fullName, branch;
  } cases[] = {
      {"outside a repository", plain, "unknown/unknown", "unknown"},
      {"bare repository", bare, "unknown/unknown", "unknown"},
      {"inside the .git folder", https + "/.git", "unknown/unknown", "unknown"},
      {"checkout", https, "acme/tool", "main"},
      {"subdirectory", https + "/src/deep", "acme/tool", "main"},
      {"ssh remote, detached head", ssh_detached, "acme/ssh-tool", ""},
      {"no remote", no_remote, "unknown/my project", "main"},
      {"origin elsewhere", two_remotes, "upstream/real", "main"},
      {"rewritten URL", rewritten, "acme/short", "main"},
      {"remote named like an option", option_remote, "acme/option", "main"},
      {"no commit yet", unborn, "unknown/unborn", "start"},
      {"linked worktree", linked, "acme/tool", "side"},
  };
  // Each place is checked twice: against the utility, and against fixed values that catch both
  // sides being wrong in the same way.
  for (const auto& c : cases) {
    ScopedCwd cwd(c.dir);
    ASSERT_TRUE(cwd.ok()) << c.dir;
    local::GitInfo now = local::readGitInfo(fs::RealRunner(), nullptr);
    EXPECT_EQ(Show(now), Show(UtilityAnswer())) << c.name;
    EXPECT_EQ(now.RepoFullName, c.fullName) << c.name;
    EXPECT_EQ(now.BranchName, c.branch) << c.name;
  }
}

TEST(GitFacts, QueriesNeverReadTheWorkTree) {
  GitSandbox sandbox;
  std::string repo = sandbox.NewRepo("checkout");
  Git(repo, {"remote", "add", "origin", "https://github.com/acme/tool.git"});
  ScopedCwd cwd(repo);
  ASSERT_TRUE(cwd.ok());
  RecordingRunner runner;
  (void)local::readGitInfo(runner, nullptr);
  auto calls = runner.Take();
  // An empty record would let the loop below pass without checking anything.
  ASSERT_FALSE(calls.empty());
  for (const auto& argv : calls) {
    // Skips the program name and any options before the subcommand. "status" and "diff" are
    // searched for so that the last check can name them when it fails; a command with none of the
    // five words stops at the assertion before it.
    auto sub = std::find_if(argv.begin() + 1, argv.end(), [](const std::string& a) {
      return a == "rev-parse" || a == "branch" || a == "remote" || a == "status" || a == "diff";
    });
    ASSERT_NE(sub, argv.end());
    EXPECT_TRUE(*sub == "rev-parse" || *sub == "branch" || *sub == "remote") << *sub;
  }
}

TEST(GitWatcher, IdleStepsRunNothingAndChangesShowAtTheNextStep) {
  GitSandbox sandbox;
  std::string repo = sandbox.NewRepo("checkout");
  Git(repo, {"remote", "add", "origin", "https://github.com/acme/tool.git"});
  std::string inner = repo + "/inner";
  std::filesystem::create_directories(inner);
  // Starting one level below the repository lets a later change create a nearer one in this same
  // directory.
  ScopedCwd cwd(inner);
  ASSERT_TRUE(cwd.ok());

  RecordingRunner runner;
  local::gitWatcher watcher(runner);
  // Tells whether this one step ran any process: Take empties the record, so earlier calls don't
  // count.
  auto step = [&] {
    watcher.step();
    return !runner.Take().empty();
  };
  EXPECT_TRUE(step());
  EXPECT_EQ(local::RepoFullName(), "acme/tool");
  EXPECT_FALSE(step());
  EXPECT_FALSE(step());

  // The rows build on each other and must stay in order: "topic" from the first is still expected
  // in the second and third, and the removals uncover first the outer repository, then none.
  struct Change {
    std::string what;
    std::function<void()> make;
    std::string fullName, branch;
  } changes[] = {
      {"new branch", [&] { Git(repo, {"checkout", "-q", "-b", "topic"}); }, "acme/tool", "topic"},
      {"remote URL", [&] { Git(repo, {"remote", "set-url", "origin", "https://github.com/other/thing.git"}); },
       "other/thing", "topic"},
      {"URL rewrite in the user's settings",
       [&] {
         // The new URL changes the repository's own configuration, so a step takes that in first.
         // Otherwise it alone would make the loop's step run git, and the row would prove nothing
         // about the user's settings.
         Git(repo, {"remote", "set-url", "origin", "gh:short/name"});
         (void)step();
         Git(repo, {"config", "--global", "url.https://github.com/.insteadOf", "gh:"});
       },
       "short/name", "topic"},
      {"a repository in the working directory", [&] { Git(inner, {"init", "-q", "-b", "fresh"}); }, "unknown/inner",
       "fresh"},
      {"that repository removed", [&] { std::filesystem::remove_all(inner + "/.git"); }, "short/name", "topic"},
      {"the outer one removed too", [&] { std::filesystem::remove_all(repo + "/.git"); }, "unknown/unknown",
       "unknown"},
  };
  for (const auto& c : changes) {
    c.make();
    // A change must cause git to run in the very next step, and the step after that must be idle
    // again.
    EXPECT_TRUE(step()) << c.what;
    EXPECT_EQ(local::RepoFullName(), c.fullName) << c.what;
    EXPECT_EQ(local::BranchName(), c.branch) << c.what;
    EXPECT_FALSE(step()) << c.what;
  }
}
