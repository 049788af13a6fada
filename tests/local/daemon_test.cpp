// StartDaemon runs for the rest of the process, so these tests live in a binary of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fs/git_testing.h"
#include "local/facts.h"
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
  GitSandbox sandbox;
  std::string repo = sandbox.NewRepo("checkout");
  Git(repo, {"remote", "add", "origin", "https://github.com/acme/tool.git"});
  ScopedCwd cwd(repo);
  ASSERT_TRUE(cwd.ok());

  auto before = local::CurrentGitInfo();
  EXPECT_EQ(before.RepoFullName, "");  // nothing stored before the first run
  local::StartDaemon();
  local::StartDaemon();  // once per process: a second call starts nothing

  EXPECT_TRUE(local::GitAvailable());
  ASSERT_TRUE(Eventually([] { return local::RepoFullName() == "acme/tool"; })) << local::RepoFullName();
  EXPECT_EQ(local::BranchName(), "main");
  ASSERT_TRUE(Eventually([] { return !local::SystemBrief().empty(); }));
  std::string brief = local::SystemBrief();
  EXPECT_EQ(brief.rfind("Here is some brief info about the computer you are working on:\n", 0), 0u);
  EXPECT_NE(brief.find("pwd:\n" + repo + "\n"), std::string::npos) << brief;

  // A new branch and a new file show up within a refresh period or two.
  Git(repo, {"checkout", "-q", "-b", "topic"});
  WriteAll(repo + "/NEWFILE", "x");
  EXPECT_TRUE(Eventually([] { return local::BranchName() == "topic"; })) << local::BranchName();
  EXPECT_TRUE(Eventually([] { return local::SystemBrief().find("NEWFILE") != std::string::npos; }));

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

TEST(StartDaemonDeathTest, ExitWhileAGitQueryReadsTheSettingsLeavesAtOnceWithStatusAndOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir tmp;
  // The child is this test binary started again: it finds the parent's files through the environment.
  const char* given = std::getenv("TOLVA_TEST_EXIT_DIR");
  std::string dir = given != nullptr ? given : tmp.path();
  ScopedEnv env("TOLVA_TEST_EXIT_DIR", dir);

  EXPECT_EXIT(
      {
        OutputAndLaterExitWorkTo(dir + "/in-flight");
        local::StartDaemon();
        std::atomic<bool> held{false};
        // Stands for the git task caught inside a query that reads the settings.
        std::thread([&held] {
          local::detail::TheFacts().settingsGate.lock();
          held = true;
          for (;;) std::this_thread::sleep_for(1h);
        }).detach();
        while (!held) std::this_thread::sleep_for(1ms);
        std::printf("buffered text");
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadAll(dir + "/in-flight"), "buffered text");

  // Outside a checkout the git task never takes the gate: the exit takes its ordinary way.
  std::filesystem::create_directories(dir + "/plain");
  EXPECT_EXIT(
      {
        OutputAndLaterExitWorkTo(dir + "/idle");
        if (::chdir((dir + "/plain").c_str()) != 0) std::abort();
        local::StartDaemon();
        std::printf("buffered text");
        std::exit(4);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_EQ(ReadAll(dir + "/idle"), "buffered text|later exit work");
}
