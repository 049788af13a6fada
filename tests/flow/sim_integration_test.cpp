// The service client against the local service (tolva-sim) as a separate process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_service.h"
#include "flow/commands.h"
#include "flow/request_errors.h"
#include "flow/service.h"
#include "sim/sim_process.h"

namespace tolva::flow {
namespace {

using namespace std::chrono_literals;
using sim::testing::SimProcess;

// Each test gets its own fixture and with it its own SimProcess, which is why tests can take the
// first recorded request as the one they caused.
class SimIntegrationTest : public ::testing::Test {
 protected:
  SimIntegrationTest() {
    config_.ApiUrl = sim_.ApiUrl();
    config_.WebUrl = sim_.BaseUrl();
    config_.Client = ClientFor(sim_.MintToken());
  }
  // Separate from the constructor so that a test can build a client with a token of its own, good
  // or bad.
  static std::shared_ptr<HttpClient> ClientFor(const std::string& token) {
    return std::make_shared<testing::TokenClient>(NewPlainClient(), token);
  }
  // The sim records a request only after answering it, so wait until `count` are there.
  std::vector<nlohmann::json> Recorded(const std::string& path, const std::string& method, size_t count = 1) {
    // On a timeout the requests found so far are returned, so the caller's size check or at(0)
    // reports the failure. The count is a minimum, and more may come back.
    auto until = std::chrono::steady_clock::now() + 10s;
    auto got = sim_.Requests(path, method);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(10ms);
      got = sim_.Requests(path, method);
    }
    return got;
  }

  // Declared first and therefore destroyed last, after the client in config_ that talks to it.
  SimProcess sim_;
  RequestConfig config_;
  base::Context ctx_;
};

TEST_F(SimIntegrationTest, SourcesOfferOnlyActiveGitHubRepositories) {
  // The Fetch functions return a callable; the second pair of parentheses runs it and yields the
  // message.
  auto msg = FetchSourceList(ctx_, config_)();
  ASSERT_FALSE(msg.Err) << msg.Err->message();
  std::vector<std::string> names;
  for (const auto& r : msg.Repos) names.push_back(r.FullName);
  EXPECT_EQ(names, (std::vector<std::string>{"acme/widgets", "acme/legacy-api", "octo-org/hello-world"}));
  auto recorded = Recorded("/v1/rindle/sources", "GET");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_TRUE(recorded[0]["query"].empty());
}

// Follows one task through its life: create, list, wait for a diff, fetch, delete. The later steps
// use the ID returned by the first.
TEST_F(SimIntegrationTest, CreatedTaskIsListedAndProducesADiff) {
  auto created = CreateTask(ctx_, config_, "github/acme/widgets", "Add a changelog\nwith details", {})();
  ASSERT_FALSE(created.Err) << created.Err->message();
  ASSERT_FALSE(created.TaskID.empty());

  auto sent = Recorded("/v1/rindle/tasks", "POST").at(0)["json"];
  // The title is the first line of the prompt: "Add a changelog\nwith details" is cut at the line
  // break.
  EXPECT_EQ(sent["title"], "Add a changelog");
  EXPECT_EQ(sent["sourceId"], "github/acme/widgets");
  EXPECT_EQ(sent["agentConfig"]["agentName"], "wendle");
  EXPECT_EQ(sent["metadata"], (nlohmann::json{{"taskOrigin", "TASK_ORIGIN_USER_CLI_ASYNC"}}));

  auto tasks = ListTasks(ctx_, config_, 7);
  ASSERT_TRUE(tasks) << tasks.error().message();
  ASSERT_FALSE(tasks->empty());
  EXPECT_EQ(Recorded("/v1/rindle/tasks", "GET").at(0)["query"]["page_size"], "7");
  bool listed = false;
  // The source was given as "github/acme/widgets", while RepoFullName() gives it without the
  // leading "github/".
  for (const auto& t : *tasks) listed = listed || (t.ID == created.TaskID && t.RepoFullName() == "acme/widgets");
  EXPECT_TRUE(listed);

  // The agent works one step every 20 ms; give it a generous bound.
  std::string diff;
  // An empty diff without an error means the agent isn't done yet, so it is polled every 50 ms. An
  // error ends the test at once, and running out of time leaves diff empty for the check below.
  for (auto until = std::chrono::steady_clock::now() + 20s; diff.empty() && std::chrono::steady_clock::now() < until;) {
    auto msg = FetchLatestDiff(ctx_, config_, created.TaskID)();
    ASSERT_FALSE(msg.Err) << msg.Err->message();
    diff = msg.Diff;
    if (diff.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(diff.starts_with("diff --git")) << diff;

  auto one = GetTask(ctx_, created.TaskID, config_);
  ASSERT_TRUE(one) << one.error().message();
  ASSERT_TRUE(one->Task);
  EXPECT_EQ(one->Task->ID, created.TaskID);

  ASSERT_TRUE(DeleteTask(ctx_, created.TaskID, config_));
  // After the delete the same lookup must fail, which shows that the task is really gone from the
  // service.
  EXPECT_FALSE(GetTask(ctx_, created.TaskID, config_));
}

// A conversation task has no repository, so sourceId must be absent, not just empty. Its
// agentConfig is compared whole, so an extra field would fail too.
TEST_F(SimIntegrationTest, ConversationRoundTrip) {
  auto created = CreateCliTask(ctx_, "plan", config_);
  ASSERT_TRUE(created) << created.error().message();
  auto sent = Recorded("/v1/rindle/tasks", "POST").at(0)["json"];
  EXPECT_FALSE(sent.contains("sourceId"));
  EXPECT_EQ(sent["agentConfig"], (nlohmann::json{{"agentName", "brisco"}}));

  UserActivity activity;
  activity.FeedbackGiven = FeedbackGiven{"read README.md"};
  auto reply = Interact(ctx_, created->TaskID, activity, config_);
  ASSERT_TRUE(reply) << reply.error().message();
  auto steps = ListActivities(ctx_, created->TaskID, config_);
  ASSERT_TRUE(steps) << steps.error().message();
  bool asked_to_read = false;
  // Each nested part may be missing and is tested before it is followed. If several steps ask for
  // files, the last one decides the result.
  for (const auto& s : steps->ActivitySteps) {
    if (s.AgentActivity && s.AgentActivity->LocalExecutionRequested &&
        s.AgentActivity->LocalExecutionRequested->ReadFiles) {
      asked_to_read = s.AgentActivity->LocalExecutionRequested->ReadFiles->Paths ==
                      std::vector<std::string>{"README.md"};
    }
  }
  EXPECT_TRUE(asked_to_read);
}

// The prefixes show how far each exchange got: a full answer with a bad status, a full answer of
// the wrong format, a body that broke off, and no answer at all.
TEST_F(SimIntegrationTest, InjectedFaultsGiveTheirErrors) {
  struct Case {
    const char* name;
    nlohmann::json fault;
    std::string prefix;
  } cases[] = {
      {"status", {{"kind", "status"}, {"status", 503}, {"body", "overloaded"}}, "api error: status 503, content: overloaded"},
      {"not json", {{"kind", "notJson"}}, "The service sent an answer that is not JSON (status 200, content type text/html"},
      {"truncated", {{"kind", "truncated"}}, "failed to read response body: "},
      {"dropped", {{"kind", "drop"}}, "failed to execute request: Get \""},
  };
  // Not const, because the path is written into each fault before it is sent to the sim.
  for (auto& c : cases) {
    c.fault["path"] = "/v1/rindle/sources";
    sim_.AddFault(c.fault);
    auto resp = ListSources(ctx_, config_);
    ASSERT_FALSE(resp) << c.name;
    EXPECT_TRUE(resp.error().message().starts_with(c.prefix)) << c.name << ": " << resp.error().message();
  }
}

// Two tokens are refused for different reasons. The unknown one gets the login advice, while the
// one minted for "newcomer" gets the hint about connecting GitHub.
TEST_F(SimIntegrationTest, RejectedTokensExplainWhatToDo) {
  // A copy, so that swapping the client leaves the fixture's own configuration alone.
  RequestConfig unknown = config_;
  unknown.Client = ClientFor("not-a-token");
  auto resp = ListSources(ctx_, unknown);
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().message().starts_with("api error: status 401, content: ")) << resp.error().message();
  EXPECT_TRUE(resp.error().message().ends_with("\n\n" + TokenExpiredError().message())) << resp.error().message();

  RequestConfig no_repos = config_;
  no_repos.Client = ClientFor(sim_.MintToken("newcomer"));
  auto tasks = ListTasks(ctx_, no_repos, 5);
  ASSERT_FALSE(tasks);
  EXPECT_NE(tasks.error().message().find("\nHave you connected your GitHub account to Tolva? You can configure it at "),
            std::string::npos)
      << tasks.error().message();
}

TEST_F(SimIntegrationTest, CancelledListReturnsAtOnce) {
  // The cancel comes after 200 ms and the answer only after 30 s, so a return within the 10 s
  // bound can't be due to the delayed answer.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"kind", "delay"}, {"delayMs", 30000}});
  auto ctx = base::Context::WithCancel(ctx_);
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(200ms);
    ctx.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto msg = FetchTaskList(ctx, config_)();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not the 30 s of the delay
  canceller.join();
  // A cancelled fetch yields no message at all, not a message with an error in it.
  EXPECT_FALSE(msg.has_value());
}

}  // namespace
}  // namespace tolva::flow
