/*
 * Checks what the service functions put on the wire and what they make of the answers, using the
 * fake HTTP service. Each test registers a reply, calls a function with a shared request
 * configuration, and then compares the recorded path, query or JSON body as well as the decoded
 * result. The configuration holds the client and the base address, so changing a copy of it is
 * enough to play a signed-out user. One test also loads a configuration file from a temporary home
 * directory, which touches process-wide state and has to be undone.
 */
#include "flow/service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

#include "dottolva/dottolva.h"
#include "fake_service.h"
#include "flow/request_errors.h"
#include "testing/temp_dir.h"

namespace tolva::flow {
namespace {

using nlohmann::json;
using testing::FakeService;
using testing::Reply;
using testing::TokenClient;

// The constructor's body runs after the members exist, so the service's address is already known
// when the configuration is filled in.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    config_.Client = std::make_shared<TokenClient>(NewPlainClient(), "tok");
    config_.ApiUrl = service_.ApiURL();
  }
  // Returns the single request of a test. It uses EXPECT because ASSERT needs a function returning
  // void, and so it must also handle an empty list itself: the check fails and an empty request
  // comes back instead of an out-of-range read.
  testing::ReceivedRequest Only() {
    auto all = service_.Received();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? testing::ReceivedRequest{} : all[0];
  }
  FakeService service_;
  RequestConfig config_;
  base::Context ctx_;
};

TEST_F(ServiceTest, ListTasksAsksForOnePage) {
  // The answer offers a further page, but the function must not follow it; Only() below fails if a
  // second request was made.
  service_.On("GET", "/v1/rindle/tasks", Reply{200, R"({"tasks":[{"id":"a"},{"id":"b"}],"nextPageToken":"n"})"});
  auto tasks = ListTasks(ctx_, config_, 7);
  ASSERT_TRUE(tasks) << tasks.error().message();
  ASSERT_EQ(tasks->size(), 2u);
  EXPECT_EQ((*tasks)[1].ID, "b");
  EXPECT_EQ(Only().target, "/v1/rindle/tasks?page_size=7");

  service_.On("GET", "/v1/rindle/tasks", Reply{200, "{}"});
  // Without a size argument, and with no configuration file loaded by this test, the page size is
  // 50.
  auto empty = ListTasks(ctx_, config_);
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(service_.Received().back().target, "/v1/rindle/tasks?page_size=50");
}

TEST_F(ServiceTest, PageSizeComesFromTheConfigurationFile) {
  tolva::testing::ScratchDir home;
  std::filesystem::create_directories(home / ".tolva");
  tolva::testing::WriteFile(home / ".tolva" / "config.yaml",
                            "request_config:\n    list_session_config:\n        fetch_limit: 7\n");
  const char* had_home = std::getenv("HOME");
  // Copied because the pointer from getenv may become invalid once setenv changes the variable.
  // The optional keeps an unset variable apart from an empty one.
  std::optional<std::string> old_home = had_home ? std::optional<std::string>(had_home) : std::nullopt;
  // HOME has to point at the scratch directory before the two calls below, which look there for
  // the file.
  setenv("HOME", home.str().c_str(), 1);
  dottolva::PrepareTolvaDir();
  dottolva::LoadConfig();
  service_.On("GET", "/v1/rindle/tasks", Reply{200, "{}"});
  auto tasks = ListTasks(ctx_, config_);
  // Reset and restore come after the call, which needs the loaded limit, and before the first
  // ASSERT, which would leave the test on failure and pass the changed state on to later tests.
  dottolva::ResetForTesting();
  old_home ? setenv("HOME", old_home->c_str(), 1) : unsetenv("HOME");
  ASSERT_TRUE(tasks) << tasks.error().message();
  EXPECT_EQ(Only().target, "/v1/rindle/tasks?page_size=7");
}

// An id is escaped so that it cannot change the path's structure: a slash becomes %2F, a bare ".."
// becomes %2E%2E, and a colon becomes %3A because ":interact" after an id selects another
// operation.
TEST_F(ServiceTest, TaskIdsStayOnePathSegment) {
  service_.On("GET", "/v1/rindle/tasks/abc-1", Reply{200, R"({"task":{"id":"abc-1","sourceId":"github/a/b"}})"});
  auto task = GetTask(ctx_, "abc-1", config_);
  ASSERT_TRUE(task) << task.error().message();
  ASSERT_TRUE(task->Task);
  EXPECT_EQ(task->Task->RepoFullName(), "a/b");

  struct Case {
    std::string id, target;
  } cases[] = {
      {"../sources", "/v1/rindle/tasks/..%2Fsources/activities"},
      {"..", "/v1/rindle/tasks/%2E%2E/activities"},
      {"a b?c#d", "/v1/rindle/tasks/a%20b%3Fc%23d/activities"},
      {"x:interact", "/v1/rindle/tasks/x%3Ainteract/activities"},
  };
  // The answer does not matter for these cases. Every call fails with the 404, and the recorded
  // target is what gets compared.
  service_.OnAnyOther(Reply{404, "not found", "text/plain"});
  for (const auto& c : cases) {
    auto resp = ListActivities(ctx_, c.id, config_);
    EXPECT_FALSE(resp);
    EXPECT_EQ(service_.Received().back().target, c.target) << c.id;
  }
}

TEST_F(ServiceTest, InteractPostsTheUserActivity) {
  service_.On("POST", "/v1/rindle/tasks/t9:interact", Reply{200, R"({"activitySteps":[{"id":"s1"}]})"});
  UserActivity activity;
  activity.FeedbackGiven = FeedbackGiven{"please continue"};
  activity.UserContext = UserContext{"linux"};
  auto resp = Interact(ctx_, "t9", activity, config_);
  ASSERT_TRUE(resp) << resp.error().message();
  ASSERT_EQ(resp->ActivitySteps.size(), 1u);
  // Both sides are parsed, so key order is free, but an extra field such as an unset part of the
  // activity would still fail.
  EXPECT_EQ(json::parse(Only().body),
            json::parse(R"({"taskId":"t9","userActivity":{"userContext":{"osInfo":"linux"},)"
                        R"("feedbackGiven":{"feedback":"please continue"}}})"));
}

TEST_F(ServiceTest, ListActivitiesAndSourcesSendNoQuery) {
  service_.On("GET", "/v1/rindle/tasks/t1/activities", Reply{200, R"({"activitySteps":[],"nextPageToken":"p2"})"});
  service_.On("GET", "/v1/rindle/sources",
              Reply{200, R"({"sources":[{"sourceId":"github/acme/app","sourceStatus":"SOURCE_STATUS_ACTIVE",)"
                         R"("rindleSource":{"githubSource":{"repoOwner":"acme","repoName":"app"}}}]})"});
  auto acts = ListActivities(ctx_, "t1", config_);
  ASSERT_TRUE(acts) << acts.error().message();
  // The token is handed to the caller rather than used to fetch the next page.
  EXPECT_EQ(acts->NextPageToken, "p2");
  auto sources = ListSources(ctx_, config_);
  ASSERT_TRUE(sources) << sources.error().message();
  ASSERT_EQ(sources->Sources.size(), 1u);
  EXPECT_EQ(sources->Sources[0].RindleSource.GitHubSource->RepoOwner, "acme");
  auto got = service_.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].target, "/v1/rindle/tasks/t1/activities");
  EXPECT_EQ(got[1].target, "/v1/rindle/sources");
}

// The title is the first line of the description in each case. Fields without content are left
// out, not sent empty: no commits means no "localCommits", and a conversation has no "sourceId".
// The two ways of creating a task also differ in agent name, waiting times and origin.
TEST_F(ServiceTest, CreationPathsFillTheirAgentSettings) {
  service_.On("POST", "/v1/rindle/tasks", Reply{200, R"({"taskId":"new-1"})"});
  struct Case {
    const char* name;
    // Held as a function so that the request is made inside the loop, right before the last
    // recorded one is examined.
    std::function<base::Result<CreateTaskResponse>()> create;
    const char* body;
  } cases[] = {
      {"async, three lines",
       [&] {
         return CreateTask(ctx_, "github/acme/app", "fix the bug\nin main\nplease",
                           {GitCommit{Patch{"diff"}, "base1", "c1"}}, config_);
       },
       R"({"description":"fix the bug\nin main\nplease","title":"fix the bug","sourceId":"github/acme/app",)"
       R"("localCommits":[{"patch":{"unidiff":"diff"},"baseCommitId":"base1","commitId":"c1"}],)"
       R"("agentConfig":{"agentName":"wendle","planApprovalWaitTime":"5s","timeToWaitForUserBeforeSleeping":"120s"},)"
       R"("metadata":{"taskOrigin":"TASK_ORIGIN_USER_CLI_ASYNC"}})"},
      {"async, one line, no commits", [&] { return CreateTask(ctx_, "github/a/b", "one line", {}, config_); },
       R"({"description":"one line","title":"one line","sourceId":"github/a/b",)"
       R"("agentConfig":{"agentName":"wendle","planApprovalWaitTime":"5s","timeToWaitForUserBeforeSleeping":"120s"},)"
       R"("metadata":{"taskOrigin":"TASK_ORIGIN_USER_CLI_ASYNC"}})"},
      {"conversation", [&] { return CreateCliTask(ctx_, "hello\nworld", config_); },
       R"({"description":"hello\nworld","title":"hello","agentConfig":{"agentName":"brisco"},)"
       R"("metadata":{"taskOrigin":"TASK_ORIGIN_USER_CLI"}})"},
  };
  for (const auto& c : cases) {
    auto resp = c.create();
    ASSERT_TRUE(resp) << c.name << ": " << resp.error().message();
    EXPECT_EQ(resp->TaskID, "new-1");
    auto got = service_.Received().back();
    EXPECT_EQ(got.target, "/v1/rindle/tasks") << c.name;
    EXPECT_EQ(json::parse(got.body), json::parse(c.body)) << c.name;
  }
}

TEST_F(ServiceTest, DeleteSendsOneIdAndAcceptsAnEmptyObject) {
  service_.On("POST", "/v1/rindle/tasks:delete", Reply{200, "{}"});
  auto st = DeleteTask(ctx_, "t/1", config_);
  ASSERT_TRUE(st) << st.error().message();
  // In the body the id goes out unchanged, slash included; escaping applies to ids in a path.
  EXPECT_EQ(Only().body, R"({"taskIds":["t/1"]})");
}

TEST_F(ServiceTest, FailuresComeBackUnchanged) {
  service_.On("GET", "/v1/rindle/sources", Reply{403, "forbidden", "text/plain"});
  auto sources = ListSources(ctx_, config_);
  ASSERT_FALSE(sources);
  EXPECT_EQ(sources.error().message(), "api error: status 403, content: forbidden");

  // A copy, so the fixture's configuration keeps its client.
  RequestConfig signed_out = config_;
  signed_out.Client = nullptr;
  auto created = CreateTask(ctx_, "github/a/b", "x", {}, signed_out);
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().is(kNotLoggedInKind));
}

}  // namespace
}  // namespace tolva::flow
