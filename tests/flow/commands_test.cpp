/*
 * Runs the flow commands against a FakeService and checks the message each one returns, then tests
 * LatestDiff and FindMatchingRepo directly. A command is built from a context and a RequestConfig,
 * and its request goes out when the returned callable is invoked; HTTP failures come back in the
 * message's Err field. The CommandsTest fixture points the config at its own server, so replies
 * must be scripted with On() before a command is invoked. RunCancelled adds a second thread that
 * cancels a request already in flight. The repository tests use real git in a scratch directory.
 */
#include "flow/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_service.h"
#include "fs/git_util.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace tolva::flow {
namespace {

using testing::FakeService;
using testing::Reply;
using testing::TokenClient;
using namespace std::chrono_literals;

// Each test gets a fresh server and config. When the fixture is torn down, service_ also fails the
// test if a reply scripted with On() was never requested, so script only what the test will ask
// for.
class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() {
    config_.Client = std::make_shared<TokenClient>(NewPlainClient(), "tok");
    config_.ApiUrl = service_.ApiURL();
  }

  // Runs `command` with a context that is cancelled while its request hangs: once the service
  // has the request, however long a loaded machine takes to send it.
  template <typename Make>
  auto RunCancelled(Make make) {
    // The context is local to this call, so cancelling it leaves ctx_ and later RunCancelled calls
    // in the same test unaffected.
    auto ctx = base::Context::WithCancel(base::Context());
    auto command = make(ctx);
    // The count is taken before the command runs, so requests recorded earlier in the same test
    // don't trigger the cancel. With one already recorded, the canceller waits until the size is
    // no longer 1.
    size_t before = service_.Received().size();
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread canceller([&, ctx] {
      // The limit keeps join() from blocking forever if the request never arrives: after 30 s the
      // context is cancelled anyway.
      auto give_up = std::chrono::steady_clock::now() + 30s;
      while (service_.Received().size() == before && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(1ms);
      }
      // Stamped before cancel(), so the measured interval includes the cancellation itself.
      cancelled_at = std::chrono::steady_clock::now();
      ctx.cancel();
    });
    auto msg = command();
    auto returned_at = std::chrono::steady_clock::now();
    // The join must come before cancelled_at is read, because the other thread writes it.
    // returned_at is taken earlier so that waiting for the thread doesn't count.
    canceller.join();
    EXPECT_LT(returned_at - cancelled_at, 5s);  // a hang would last until the fake gives up
    return msg;
  }

  FakeService service_;
  RequestConfig config_;
  base::Context ctx_;
};

TEST_F(CommandsTest, SourceListKeepsActiveGitHubRepositories) {
  // Four sources go in and two come out: acme/old is dropped as archived and other/x for having no
  // githubSource. The survivors keep the order of the answer, so zed/lib becomes index 1.
  service_.On("GET", "/v1/rindle/sources",
              Reply{200, R"({"sources":[
      {"sourceId":"github/acme/app","sourceStatus":"SOURCE_STATUS_ACTIVE","rindleSource":{"githubSource":{"repoOwner":"acme","repoName":"app"}}},
      {"sourceId":"github/acme/old","sourceStatus":"SOURCE_STATUS_ARCHIVED","rindleSource":{"githubSource":{"repoOwner":"acme","repoName":"old"}}},
      {"sourceId":"other/x","sourceStatus":"SOURCE_STATUS_ACTIVE","rindleSource":{}},
      {"sourceId":"github/zed/lib","sourceStatus":"SOURCE_STATUS_ACTIVE","rindleSource":{"githubSource":{"repoOwner":"zed","repoName":"lib"}}}]})"});
  auto msg = FetchSourceList(ctx_, config_)();
  ASSERT_FALSE(msg.Err) << msg.Err->message();
  ASSERT_EQ(msg.Repos.size(), 2u);
  EXPECT_EQ(msg.Repos[0], (Repository{"acme/app", "acme", "app"}));
  EXPECT_EQ(msg.Repos[0].ID(), "github/acme/app");
  EXPECT_EQ(msg.Repos[0].FilterValue(), "acme/app");
  EXPECT_EQ(msg.Repos[1].FullName, "zed/lib");
}

TEST_F(CommandsTest, FailuresTravelInTheMessage) {
  service_.On("GET", "/v1/rindle/sources", Reply{500, "down", "text/plain"});
  service_.On("GET", "/v1/rindle/tasks", Reply{404, "no such page", "text/plain"});
  service_.On("POST", "/v1/rindle/tasks", Reply{403, "forbidden", "text/plain"});
  auto sources = FetchSourceList(ctx_, config_)();
  ASSERT_TRUE(sources.Err);
  EXPECT_EQ(sources.Err->message(), "api error: status 500, content: down");
  EXPECT_TRUE(sources.Repos.empty());

  auto tasks = FetchTaskList(ctx_, config_)();
  // FetchTaskList returns an optional message. An HTTP failure must still produce one with Err
  // set, since the empty optional is what a cancelled fetch returns.
  ASSERT_TRUE(tasks);
  ASSERT_TRUE(tasks->Err);

  auto created = CreateTask(ctx_, config_, "github/a/b", "x", {})();
  ASSERT_TRUE(created.Err);
  EXPECT_EQ(created.TaskID, "");
}

TEST_F(CommandsTest, ResultsOfTheOtherCommands) {
  service_.On("GET", "/v1/rindle/tasks", Reply{200, R"({"tasks":[{"id":"t1"},{"id":"t2"}]})"});
  service_.On("POST", "/v1/rindle/tasks", Reply{200, R"({"taskId":"t3"})"});
  service_.On("GET", "/v1/rindle/tasks/t1/activities",
              Reply{200, R"({"activitySteps":[{"agentActivity":{"planStepProgressUpdated":{"cumulativePatch":{"unidiff":"D1"}}}}]})"});
  auto tasks = FetchTaskList(ctx_, config_)();
  ASSERT_TRUE(tasks);
  EXPECT_FALSE(tasks->Err);
  EXPECT_EQ(tasks->Tasks.size(), 2u);

  auto created = CreateTask(ctx_, config_, "github/a/b", "do it", {GitCommit{Patch{"p"}, "b", "c"}})();
  EXPECT_FALSE(created.Err);
  EXPECT_EQ(created.TaskID, "t3");
  // The fake records a request before it answers, so back() is the POST that CreateTask has just
  // completed.
  EXPECT_NE(service_.Received().back().body.find(R"("sourceId":"github/a/b")"), std::string::npos);

  auto diff = FetchLatestDiff(ctx_, config_, "t1")();
  EXPECT_FALSE(diff.Err);
  EXPECT_EQ(diff.Diff, "D1");
}

TEST_F(CommandsTest, CancellingYieldsTheCancellationResultAtOnce) {
  // A stalled reply is held until the fake is destroyed, so within this test only the cancellation
  // can end these requests early.
  for (const char* path : {"/v1/rindle/tasks", "/v1/rindle/sources", "/v1/rindle/tasks/t1/activities"}) {
    service_.On("GET", path, Reply{.kind = Reply::Kind::Stall});
  }
  service_.On("POST", "/v1/rindle/tasks", Reply{.kind = Reply::Kind::Stall});

  auto tasks = RunCancelled([&](const base::Context& c) { return FetchTaskList(c, config_); });
  // Cancelling the task list yields no message at all, while the other three commands return a
  // message with Err set and an empty result.
  EXPECT_FALSE(tasks.has_value());

  auto sources = RunCancelled([&](const base::Context& c) { return FetchSourceList(c, config_); });
  ASSERT_TRUE(sources.Err);
  EXPECT_EQ(sources.Err->message(), "the request is cancalled");
  EXPECT_TRUE(sources.Repos.empty());

  auto diff = RunCancelled([&](const base::Context& c) { return FetchLatestDiff(c, config_, "t1"); });
  ASSERT_TRUE(diff.Err);
  EXPECT_EQ(diff.Err->message(), "The request is cancelled");
  EXPECT_EQ(diff.Diff, "");

  auto created = RunCancelled([&](const base::Context& c) { return CreateTask(c, config_, "github/a/b", "x", {}); });
  ASSERT_TRUE(created.Err);
  EXPECT_EQ(created.Err->message(), "the request is cancelled");
  EXPECT_EQ(created.TaskID, "");
}

// Builds a progress step. With nullopt the CumulativePatch stays unset, which is a different case
// from a patch holding an empty string.
ActivityStep Progress(std::optional<std::string> diff) {
  ActivityStep s;
  s.AgentActivity.emplace().PlanStepProgressUpdated.emplace();
  if (diff) s.AgentActivity->PlanStepProgressUpdated->CumulativePatch = Patch{*diff};
  return s;
}

// Builds a completion step whose commit is present even when diff is nullopt, so that only the
// patch inside it is missing.
ActivityStep Completed(std::optional<std::string> diff) {
  ActivityStep s;
  auto& commit = s.AgentActivity.emplace().TaskCompleted.emplace().Commit.emplace();
  if (diff) commit.Patch = Patch{*diff};
  return s;
}

ActivityStep Message() {
  ActivityStep s;
  s.AgentActivity.emplace().AgentMessaged = AgentMessaged{"hi"};
  return s;
}

// Steps are judged by position, not by kind: D2 from a completion followed by D3 from progress
// gives D3. A step without a patch leaves the earlier result alone, so D1 followed by a bare
// completion stays D1, but a patch that is present and empty overrides D1 with an empty string.
TEST(LatestDiffTest, LastStepWithAPatchWins) {
  struct Case {
    const char* name;
    std::vector<ActivityStep> steps;
    std::string want;
  } cases[] = {
      {"progress, progress without patch, completed", {Progress("D1"), Progress(std::nullopt), Completed("D2")}, "D2"},
      {"completed then progress", {Completed("D2"), Progress("D3")}, "D3"},
      {"no such steps", {Message(), ActivityStep{}}, ""},
      {"completed without patch keeps the earlier diff", {Progress("D1"), Completed(std::nullopt), Message()}, "D1"},
      {"an empty patch replaces", {Progress("D1"), Progress("")}, ""},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LatestDiff(c.steps), c.want) << c.name;
}

class FindMatchingRepoTest : public ::testing::Test {
 protected:
  // Runs git inside dir_ through -C, so the test's own working directory doesn't matter. It has to
  // return void because ASSERT_EQ leaves the function with a plain return.
  void Git(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git", "-C", dir_.str()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = tolva::testing::RunProcess(argv);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  tolva::testing::ScratchDir dir_;
};

TEST_F(FindMatchingRepoTest, MatchesTheRemoteExactly) {
  Git({"init", "-q"});
  Git({"remote", "add", "origin", "https://github.com/Acme/App.git"});
  auto git = fs::NewGitUtilWithPath(dir_.str());
  ASSERT_TRUE(git);

  // The remote is Acme/App, so an entry that differs only in letter case must not match.
  std::vector<Repository> lower{{"acme/app", "acme", "app"}};
  EXPECT_FALSE(FindMatchingRepo(lower, git));

  // The last two entries share the full name Acme/App but differ in the other fields. Expecting
  // both[1] shows that the full name decides and that the first of several matches is returned.
  std::vector<Repository> both{{"acme/app", "acme", "app"}, {"Acme/App", "Acme", "App"}, {"Acme/App", "x", "y"}};
  auto found = FindMatchingRepo(both, git);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, both[1]);
}

TEST_F(FindMatchingRepoTest, OutsideARepositoryNothingMatches) {
  // No git init has run in the directory here. The entry's name would match if a failed lookup
  // were reported as unknown/unknown, and that must not count as a match. The second call covers
  // having no git helper at all.
  std::vector<Repository> repos{{"unknown/unknown", "unknown", "unknown"}};
  EXPECT_FALSE(FindMatchingRepo(repos, fs::NewGitUtilWithPath(dir_.str())));
  EXPECT_FALSE(FindMatchingRepo(repos, std::nullopt));
}

}  // namespace
}  // namespace tolva::flow
