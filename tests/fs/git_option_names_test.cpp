// Names a repository, the service or the user chose reach git as names, never as options. Every
// git run that carries such a name runs here against real git with names git would otherwise
// read as "write the output to this file" or "run this program"; each points into a trap folder,
// so whatever git writes or runs because of a name leaves a file there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fs/git_testing.h"
#include "fs/git_util.h"

namespace fs = tolva::fs;
using namespace tolva::testing;
namespace stdfs = std::filesystem;

namespace {

class HostileNames : public ::testing::Test {
 protected:
  HostileNames() {
    stdfs::create_directories(trap_);
    // As an upload-pack it also gets the repository as its argument; it answers nothing.
    WriteAll(mark_, "#!/bin/sh\ntouch '" + trap_ + "/ran'\nexit 1\n");
    stdfs::permissions(mark_, stdfs::perms::owner_all);
  }

  // What appeared in the trap folder.
  std::vector<std::string> Trapped() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(trap_)) out.push_back(e.path().string());
    return out;
  }

  // A clone of a bare repository (at the clone's path + ".git") with one commit; its "origin"
  // also names a code-host URL.
  std::string Clone(const std::string& rel) {
    std::string repo = box_.NewClone(rel + ".git", rel);
    Git(repo, {"remote", "set-url", "--add", "origin", "https://github.com/acme/tools.git"});
    return repo;
  }

  GitSandbox box_;
  std::string trap_ = box_.path("trap");
  std::string mark_ = box_.path("mark.sh");
  // Names git reads as options; ref names cannot hold a space, so the program runs by its path.
  std::string output_ = "--output=" + trap_ + "/F";
  std::string upload_pack_ = "--upload-pack=touch " + trap_ + "/P";
  std::string upload_pack_path_ = "--upload-pack=" + mark_;
  std::string exec_ = "--exec=" + mark_;
};

std::string Shown(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// The queries the new-session view and the commands make in a checkout: a remote or a current
// branch named like an option is still that remote or branch.
TEST_F(HostileNames, RemoteAndBranchNamesFromTheRepository) {
  struct Case {
    std::string remote, branch;
    bool tracked;  // a remote-tracking ref can exist (ref names hold no space)
  } cases[] = {
      {"-x", "main", true},
      {"--output=" + trap_, "main", true},  // old form: "diff --output=TRAP/main main"
      {upload_pack_, "main", false},
      {exec_, "main", true},
      {"origin", "-x", true},
      {"origin", output_, true},
      {"origin", upload_pack_path_, true},
      {"origin", exec_, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("remote " + c.remote + ", branch " + c.branch);
    std::string repo = Clone("repo" + std::to_string(n++));
    std::string base = Git(repo, {"rev-parse", "HEAD"});
    if (c.remote != "origin") {
      // As a shared .git may hold it: written into the configuration, which git does not check.
      std::string url = Git(repo, {"remote", "get-url", "origin"});
      Git(repo, {"config", "--remove-section", "remote.origin"});
      Git(repo, {"config", "remote." + c.remote + ".url", url});
      Git(repo, {"config", "--add", "remote." + c.remote + ".url", "https://github.com/acme/tools.git"});
      if (c.tracked) Git(repo, {"update-ref", "refs/remotes/" + c.remote + "/main", base});
    }
    if (c.branch != "main") {
      Git(repo, {"update-ref", "refs/heads/" + c.branch, base});
      Git(repo, {"symbolic-ref", "HEAD", "refs/heads/" + c.branch});
      Git(repo, {"push", "-q", repo + ".git", "HEAD:refs/heads/" + c.branch});  // the bare one
      Git(repo, {"update-ref", "refs/remotes/origin/" + c.branch, base});
    }
    std::string local = GitSandbox::Commit(repo, "local.txt", "local\n");
    auto util = fs::NewGitUtilWithPath(repo);
    ASSERT_TRUE(util);

    EXPECT_TRUE(util->IsGitRepo());
    EXPECT_EQ(util->GetRemoteName(), c.remote);
    EXPECT_EQ(util->GetRepoFullName(), "acme/tools");
    EXPECT_EQ(util->GetCurrentBranchName(), c.branch);
    EXPECT_EQ(util->GetLatestRemoteCommit(), base);
    EXPECT_EQ(util->ListCommitsToHead(base), (std::vector<std::string>{base, local}));
    auto commits = util->GetDiffAgainstRemoteByCommit();
    EXPECT_EQ(commits.size(), 1u);
    if (!commits.empty()) EXPECT_NE(commits[0].Unidiff.find("+local"), std::string::npos);
    std::string against = util->GetDiffAgainstRemote();
    EXPECT_EQ(against.find("+local") != std::string::npos, c.tracked) << against;
    EXPECT_FALSE(util->HasUncommittedChanges());
    EXPECT_TRUE(Trapped().empty()) << Shown(Trapped());
    stdfs::remove_all(trap_);
    stdfs::create_directories(trap_);
  }
}

// Branch names, commit ids and clone URLs the service sends are refused when they look like an
// option, and nothing runs.
TEST_F(HostileNames, NamesFromTheServiceAreRefusedAsOptions) {
  std::string repo = Clone("repo");
  WriteAll(repo + "/README", "local edit\n");
  auto util = fs::NewGitUtilWithPath(repo);
  ASSERT_TRUE(util);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(box_.path("").c_str()), 0);
  for (const std::string& name : {std::string("-x"), output_, upload_pack_, upload_pack_path_, exec_}) {
    SCOPED_TRACE(name);
    auto checkout = util->CheckoutBranch(name);
    EXPECT_FALSE(checkout.ok());
    EXPECT_TRUE(util->ListCommitsToHead(name).empty());
    EXPECT_EQ(util->GetDiffBetweenCommits(name, "HEAD"), "");
    EXPECT_EQ(util->GetDiffBetweenCommits("HEAD", name), "");
    EXPECT_FALSE(fs::CloneRepo(name, "clone").ok());
    EXPECT_TRUE(Trapped().empty()) << Shown(Trapped());
  }
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(ReadAll(repo + "/README"), "local edit\n");
}

// "-c filter.a=b.clean=" would set "filter.a"; a filter driver named with "=" is switched off too.
TEST_F(HostileNames, FilterDriversNamedWithAnEqualsSign) {
  std::string repo = Clone("repo");
  GitSandbox::Commit(repo, ".gitattributes", "* filter=a=b\n");
  WriteAll(mark_, "#!/bin/sh\ntouch '" + trap_ + "/ran'\nexec cat\n");
  Git(repo, {"config", "filter.a=b.clean", mark_});
  Git(repo, {"config", "filter.a=b.required", "true"});
  WriteAll(repo + "/README", "changed\n");

  auto util = fs::NewGitUtilWithPath(repo);
  ASSERT_TRUE(util);
  EXPECT_TRUE(util->IsGitRepo());
  EXPECT_TRUE(util->HasUncommittedChanges());
  EXPECT_NE(util->GetTempDiff().find("+changed"), std::string::npos);
  EXPECT_TRUE(Trapped().empty()) << Shown(Trapped());
}

}  // namespace
