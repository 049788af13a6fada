// StartDaemon runs for the rest of the process, so these tests live in a binary of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "fs/git_testing.h"
#include "local/local.h"
#include "local/local_testing.h"

namespace local = tolva::local;
using namespace tolva::testing;
using namespace std::chrono_literals;

namespace {

// Polls `pred` until it holds; false after `limit` (a bound that only catches a stuck task).
bool Eventually(const std::function<bool()>& pred, std::chrono::seconds limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

}  // namespace

TEST(StartDaemon, KeepsTheFactsOfTheWorkingDirectoryFresh) {
  // The refresher started below runs until the process ends and reads the environment each time
  // it starts a program; restoring HOME and the git variables under it would race with that, so
  // this sandbox is never taken down (its small folder stays in the temporary directory).
  static GitSandbox* const sandbox = new GitSandbox();
  std::string repo = sandbox->NewRepo("checkout");
  Git(repo, {"remote", "add", "origin", "https://github.com/acme/tool.git"});
  ScopedCwd cwd(repo);
  ASSERT_TRUE(cwd.ok());

  // Version-manager shims on the developer's PATH can take most of the brief's time limit on a
  // busy machine; the system's own programs are what this test is about.
  ::setenv("PATH", "/usr/bin:/bin", 1);

  auto before = local::CurrentGitInfo();
  EXPECT_EQ(before.RepoFullName, "");  // nothing stored before the first run
  local::StartDaemon();
  local::StartDaemon();  // once per process: a second call starts nothing

  EXPECT_TRUE(local::GitAvailable());
  ASSERT_TRUE(Eventually([] { return local::RepoFullName() == "acme/tool"; })) << local::RepoFullName();
  EXPECT_EQ(local::BranchName(), "main");
  // The brief is gathered when asked for, then reused.
  std::string brief = local::SystemBrief();
  EXPECT_EQ(brief.rfind("Here is some brief info about the computer you are working on:\n", 0), 0u);
  EXPECT_NE(brief.find("pwd:\n" + repo + "\n"), std::string::npos) << brief;
  WriteAll(repo + "/NEWFILE", "x");
  EXPECT_EQ(local::SystemBrief(), brief);

  // A new branch shows up within a refresh period or two.
  Git(repo, {"checkout", "-q", "-b", "topic"});
  EXPECT_TRUE(Eventually([] { return local::BranchName() == "topic"; })) << local::BranchName();

  // Readers on other threads always see the four values of one run.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto info = local::CurrentGitInfo();
      if (info.RepoFullName != info.RemoteOwner + "/" + info.RepoName) ++torn;
    }
  });
  Git(repo, {"remote", "set-url", "origin", "https://github.com/other/thing.git"});
  EXPECT_TRUE(Eventually([] { return local::RepoFullName() == "other/thing"; }));
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

namespace {

// Sends standard output to `path`, and has exit work registered before the refresher's (run
// after its handler, like the static destructors) leave a mark there.
void OutputAndLaterExitWorkTo(const std::string& path) {
  if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
  std::atexit([] { std::printf("|later exit work"); });
}

}  // namespace

// The refresher's threads are never joined: the process exits while they run, possibly in the
// middle of a git query. Exit must still take its ordinary way, with its status, the buffered
// output and the exit work of the rest of the program.
TEST(StartDaemonDeathTest, ExitWhileTheRefresherRunsKeepsStatusOutputAndExitWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir tmp;
  // The child is this test binary started again: it finds the parent's files through the environment.
  const char* given = std::getenv("TOLVA_TEST_EXIT_DIR");
  std::string dir = given != nullptr ? given : tmp.path();
  ScopedEnv env("TOLVA_TEST_EXIT_DIR", dir);

  struct Case {
    const char* name;
    bool checkout;
    int status;
  } cases[] = {{"in-checkout", true, 3}, {"plain", false, 4}};
  for (const auto& c : cases) {
    std::string where = dir + "/" + c.name;
    std::filesystem::create_directories(where);
    if (c.checkout && !std::filesystem::exists(where + "/.git")) {
      Git(where, {"init", "-q"});
      Git(where, {"remote", "add", "origin", "https://github.com/acme/tool.git"});
    }
    EXPECT_EXIT(
        {
          OutputAndLaterExitWorkTo(where + ".out");
          if (::chdir(where.c_str()) != 0) std::abort();
          local::StartDaemon();
          if (c.checkout) {
            // Leave right as the git task is at work again.
            while (local::RepoFullName() != "acme/tool") std::this_thread::sleep_for(1ms);
          }
          std::printf("buffered text");
          std::exit(c.status);
        },
        ::testing::ExitedWithCode(c.status), "")
        << c.name;
    EXPECT_EQ(ReadAll(where + ".out"), "buffered text|later exit work") << c.name;
  }
}
