/*
 * Checks the brief about the machine and the git facts of the working directory. The brief tests
 * run lists of shell commands under one shared time limit and compare the whole text, so headings,
 * blank lines and order all count. The git tests enter a prepared folder, call getGitInfo to store
 * the facts and only then read them back. PATH, HOME and the working directory belong to the whole
 * process, so the tests change them through scoped objects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fs/command.h"
#include "fs/git_testing.h"
#include "local/local.h"
#include "local/local_testing.h"

namespace local = tolva::local;
using namespace tolva::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* kHeading = "Here is some brief info about the computer you are working on:\n";
// Pruned names are neither printed nor entered, which keeps .git and its contents out. "-mindepth
// 1" also spares the starting point: "." itself matches ".*" and would otherwise prune the whole
// search.
constexpr const char* kFind = "find . -maxdepth 3 -mindepth 1 -name \".*\" -prune -o -print";

// A directory of links to the named programs only, to stand for a machine without the others.
std::string BinWith(const TempDir& tmp, const std::vector<std::string>& programs) {
  std::string bin = tmp / "bin";
  std::filesystem::create_directories(bin);
  for (const auto& p : programs) {
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
      if (std::filesystem::exists(std::string(dir) + p)) {
        std::filesystem::create_symlink(std::string(dir) + p, bin + "/" + p);
        // Stops at the first directory that has the program. Where both have it, a second link of
        // the same name would throw. A program found in neither is left out without an error.
        break;
      }
    }
  }
  return bin;
}

}  // namespace

TEST(SystemBrief, MachineWithoutPythonNodeOrTreeListsTheRest) {
  TempDir tmp;
  std::string work = tmp / "work";
  std::filesystem::create_directories(work + "/src");
  std::filesystem::create_directories(work + "/.git");
  WriteAll(work + "/src/main.c", "int main;\n");
  WriteAll(work + "/.git/HEAD", "ref\n");
  // Taken while PATH is still complete, to serve as the expected text below.
  std::string uname = tolva::fs::Run(tolva::base::Context(), {"uname", "-a"}).Stdout;
  ASSERT_FALSE(uname.empty());

  // The python, node and tree programs cannot be found now, and their sections must vanish from
  // the brief. echo and pwd are built into the shell and need no link.
  ScopedEnv path("PATH", BinWith(tmp, {"uname", "find"}));
  ScopedEnv home("HOME", tmp / "home");
  ScopedCwd cwd(work);
  ASSERT_TRUE(cwd.ok());

  std::string brief = local::systemBriefOf(local::SystemBriefCommands(false), 10s);
  // A section is the command, a colon and a line break, then the output and one more line break.
  // The output of uname ends its own line, so a blank line follows it. "/" binds tighter than "+",
  // so the home path is joined first.
  std::string expected = std::string(kHeading) + "uname -a:\n" + uname + "\n" + "echo $HOME:\n" + tmp / "home" +
                         "\n\n" + "pwd:\n" + work + "\n\n" + kFind + ":\n./src\n./src/main.c\n\n";
  EXPECT_EQ(brief, expected);
}

TEST(SystemBrief, CommandsInOrderWithTreeOrFind) {
  auto with_find = local::SystemBriefCommands(false);
  auto with_tree = local::SystemBriefCommands(true);
  std::vector<std::string> first = {"uname -a", "python --version", "python3 --version", "node --version",
                                    "echo $HOME", "pwd"};
  // The sizes are asserted first because "end() - 1" below needs a list that is not empty.
  ASSERT_EQ(with_find.size(), 7u);
  ASSERT_EQ(with_tree.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(with_find.begin(), with_find.end() - 1), first);
  EXPECT_EQ(std::vector<std::string>(with_tree.begin(), with_tree.end() - 1), first);
  EXPECT_EQ(with_find.back(), kFind);
  EXPECT_EQ(with_tree.back(), "tree --gitignore -L 2 --filelimit=50 .");
}

TEST(SystemBrief, ExitStatusDoesNotMatterOnlyStandardError) {
  // Four outcomes: a failing command keeps its output; one that writes to standard error is
  // dropped although it succeeds; a silent one keeps its heading; and "a\nb", without a final line
  // break, gets just the one that closes the section.
  std::string brief = local::systemBriefOf({"echo out; exit 3", "echo warn >&2", "true", "printf 'a\\nb'"}, 10s);
  EXPECT_EQ(brief, std::string(kHeading) + "echo out; exit 3:\nout\n\n" + "true:\n\n" + "printf 'a\\nb':\na\nb\n");
}

TEST(SystemBrief, TheLimitCoversTheWholeRun) {
  auto start = std::chrono::steady_clock::now();
  // "sleep 30" uses up the single second, so the two commands after it have no time left. Their
  // headings still appear, with nothing under them.
  std::string brief = local::systemBriefOf({"echo one", "sleep 30", "echo two", "echo three"}, 1s);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(brief, std::string(kHeading) + "echo one:\none\n\n" + "sleep 30:\n\n" + "echo two:\n\n" + "echo three:\n\n");
  // Well above the limit of 1 s, to allow for a busy machine, but below the 30 s of a sleep that
  // was waited for.
  EXPECT_LT(took, 20s);  // the sleep was cut off, not waited for
}

TEST(GitInfo, OutsideACheckoutEverythingIsUnknown) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path());
  ASSERT_TRUE(cwd.ok());
  local::getGitInfo();
  auto info = local::CurrentGitInfo();
  EXPECT_EQ(info.RepoName, "unknown");
  EXPECT_EQ(info.BranchName, "unknown");
  EXPECT_EQ(info.RemoteOwner, "unknown");
  EXPECT_EQ(info.RepoFullName, "unknown/unknown");
  EXPECT_EQ(local::RepoFullName(), "unknown/unknown");
  EXPECT_EQ(local::BranchName(), "unknown");
}

TEST(GitInfo, CheckoutWithCodeHostRemoteAndBranch) {
  GitSandbox sandbox;
  std::string repo = sandbox.NewRepo("checkout");
  Git(repo, {"remote", "add", "origin", "git@github.com:acme/tool.git"});
  // The slash belongs to the branch name, which must come back whole and not cut to its last part.
  Git(repo, {"checkout", "-q", "-b", "feature/x"});
  ScopedCwd cwd(repo);
  ASSERT_TRUE(cwd.ok());
  local::getGitInfo();
  auto info = local::CurrentGitInfo();
  EXPECT_EQ(info.RepoName, "tool");
  EXPECT_EQ(info.BranchName, "feature/x");
  EXPECT_EQ(info.RemoteOwner, "acme");
  EXPECT_EQ(info.RepoFullName, "acme/tool");
}

TEST(GitInfo, CheckoutWithoutRemoteUsesFolderNameAndUnknownOwner) {
  GitSandbox sandbox;
  std::string repo = sandbox.NewRepo("my project");
  ScopedCwd cwd(repo);
  ASSERT_TRUE(cwd.ok());
  local::getGitInfo();
  auto info = local::CurrentGitInfo();
  EXPECT_EQ(info.RepoName, "my project");
  EXPECT_EQ(info.BranchName, "main");
  EXPECT_EQ(info.RepoFullName, "unknown/my project");
}

TEST(GitInfo, WithoutGitOnThePathEverythingIsUnknown) {
  GitSandbox sandbox;
  // Built before PATH is narrowed, since this needs git. The folder is a real checkout, so
  // "unknown" can only come from the missing program.
  std::string repo = sandbox.NewRepo("checkout");
  TempDir tmp;
  ScopedEnv path("PATH", BinWith(tmp, {"uname"}));
  ScopedCwd cwd(repo);
  ASSERT_TRUE(cwd.ok());
  local::getGitInfo();
  EXPECT_EQ(local::RepoFullName(), "unknown/unknown");
  EXPECT_EQ(local::BranchName(), "unknown");
}
