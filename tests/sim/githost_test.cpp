// The code host: seeded repositories cloned over HTTP with plain git, and nothing else served.
#include <gtest/gtest.h>

#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// Runs the git command line against the simulator's repositories and requests single files from
// them directly. The clone tests check branches and contents through git's own output, which Trim
// frees of its closing newline before it is compared with a branch name. The last test makes raw
// requests, to see that paths outside the served files are refused while HEAD is still readable.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(SimGitHost, ClonesSeededRepositoriesWithTheirDefaultBranch) {
  SimProcess sim({"--no-seed-sessions"});
  struct Case {
    std::string url;  // relative to the base URL
    std::string defaultBranch;
    std::string otherBranch;  // empty: only one branch
  };
  // The last URL has no ".git" ending, so both spellings must work.
  const Case cases[] = {{"/acme/widgets.git", "main", "feature/spinner"},
                        {"/acme/legacy-api.git", "develop", "release/1.x"},
                        {"/octo-org/hello-world", "main", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    TempDir dir;
    auto clone = RunCmd({"git", "clone", "--quiet", sim.BaseUrl() + c.url, "repo"}, dir.path());
    ASSERT_EQ(clone.exitCode, 0) << clone.err;
    std::string repo = dir.path() + "/repo";
    EXPECT_EQ(Trim(RunCmd({"git", "branch", "--show-current"}, repo).out), c.defaultBranch);
    // The porcelain format prints nothing for a clean work tree, so the checkout matches the
    // commit exactly.
    EXPECT_EQ(RunCmd({"git", "status", "--porcelain"}, repo).out, "");
    if (!c.otherBranch.empty()) {
      auto checkout = RunCmd({"git", "checkout", "--quiet", c.otherBranch}, repo);
      EXPECT_EQ(checkout.exitCode, 0) << checkout.err;
    }
  }
}

TEST(SimGitHost, SeedRepositoriesAreTheSameEverywhere) {
  // Two separate processes each provide the repositories. ls-remote lists commit ids with their
  // refs, and an id depends on content, author and dates, so equal output means that nothing in
  // the seeds varies between runs.
  SimProcess a({"--no-seed-sessions"}), b({"--no-seed-sessions"});
  TempDir dir;
  auto lsA = RunCmd({"git", "ls-remote", a.BaseUrl() + "/acme/widgets.git"}, dir.path());
  auto lsB = RunCmd({"git", "ls-remote", b.BaseUrl() + "/acme/widgets.git"}, dir.path());
  ASSERT_EQ(lsA.exitCode, 0) << lsA.err;
  // Without this, two empty listings would count as equal.
  EXPECT_FALSE(lsA.out.empty());
  EXPECT_EQ(lsA.out, lsB.out);
}

TEST(SimGitHost, ServesOnlyRepositoryFiles) {
  SimProcess sim({"--no-seed-sessions"});
  // The parent directory is tried both as plain dots and percent-encoded, since decoding may
  // happen after a path has been checked.
  const char* paths[] = {"/acme/widgets.git/config",
                         "/acme/widgets.git/objects/../config",
                         "/acme/widgets.git/objects/%2e%2e/config",
                         "/acme/widgets.git/hooks/pre-commit.sample",
                         "/acme/nothing.git/info/refs",
                         "/..%2f..%2fetc/passwd.git/HEAD"};
  for (const char* p : paths) {
    SCOPED_TRACE(p);
    auto res = sim.Get(p);
    EXPECT_NE(res.status, 200) << res.body;
    // "[core]" is a section of a git config file and "root:" starts an entry in passwd, so neither
    // may appear even in an error body.
    EXPECT_EQ(res.body.find("[core]"), std::string::npos);
    EXPECT_EQ(res.body.find("root:"), std::string::npos);
  }
  EXPECT_EQ(sim.Get("/acme/widgets.git/HEAD").body, "ref: refs/heads/main\n");
  EXPECT_EQ(sim.Get("/acme/legacy-api.git/HEAD").body, "ref: refs/heads/develop\n");
}

}  // namespace
}  // namespace tolva::sim::testing
