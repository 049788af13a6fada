// The simulated agents: an asynchronous session's timeline with real patches, and the
// conversation agent's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// Starts a simulator process for each test, creates tasks over HTTP and checks what the simulated
// agent records in their activity steps. Tests of asynchronous sessions create a task, poll it
// with WaitForStatus until it ends, then pull patches out of the steps and try them with real git
// in a fresh clone or an empty repository. Tests of the conversation agent do not wait: they send
// a message with Interact and look only at the steps that SinceLastUserStep returns. The fixture
// holds the process and a token for it, and the requests are built by Async or written inline. The
// last test starts its own process because it needs another command line.
class SimAgent : public ::testing::Test {
 protected:
  // Must stay above token, whose initializer calls MintToken on it: members are initialized in the
  // order they are declared. GoogleTest builds a new fixture for each test, so sessions never
  // carry over from one test to the next.
  SimProcess sim{{"--no-seed-sessions"}};
  std::string token = sim.MintToken();

  // Uses EXPECT because ASSERT cannot return from a function with a result. A reply without taskId
  // gives an empty id, so the failure shows here and again in the calls that use the id.
  std::string Create(nlohmann::json req) {
    auto res = sim.Post("/v1/rindle/tasks", req.dump(), "application/json", Bearer(token));
    EXPECT_EQ(res.status, 200) << res.body;
    return res.Json().value("taskId", "");
  }
  nlohmann::json Activities(const std::string& id) {
    auto res = sim.Get("/v1/rindle/tasks/" + id + "/activities", Bearer(token));
    EXPECT_EQ(res.status, 200) << res.body;
    return res.Json()["activitySteps"];
  }
};

nlohmann::json Async(const std::string& description, const std::string& source) {
  // The title is the first line of the description. For "Add logging\n\nLog every request." find
  // returns 11 and the title is "Add logging"; without a newline find returns npos and substr
  // keeps the whole text.
  nlohmann::json j = {{"description", description}, {"title", description.substr(0, description.find('\n'))},
                      {"agentConfig", {{"agentName", "wendle"}}},
                      {"metadata", {{"taskOrigin", "TASK_ORIGIN_USER_CLI_ASYNC"}}}};
  // A session without a repository leaves the key out instead of sending an empty one.
  if (!source.empty()) j["sourceId"] = source;
  return j;
}

// Clones the repository from the sim, checks out `branch`, and checks that `patch` applies
// there and, when given, that the branch is at `base`.
void ExpectPatchApplies(const SimProcess& sim, const std::string& repo, const std::string& branch,
                        const std::string& patch, const std::string& base = "") {
  TempDir dir;
  auto clone = RunCmd({"git", "clone", "--quiet", sim.BaseUrl() + "/" + repo + ".git", "checkout"}, dir.path());
  // ASSERT returns from this helper only, not from the test that called it, so the caller goes on
  // to its next check.
  ASSERT_EQ(clone.exitCode, 0) << clone.err;
  std::string work = dir.path() + "/checkout";
  ASSERT_EQ(RunCmd({"git", "checkout", "--quiet", branch}, work).exitCode, 0);
  // git rev-parse ends its output with a newline, so one is added to the expected id.
  if (!base.empty()) { EXPECT_EQ(RunCmd({"git", "rev-parse", "HEAD"}, work).out, base + "\n"); }
  // With no file argument git apply reads the patch from standard input, and --check reports
  // whether it would apply without touching the work tree.
  auto check = RunCmd({"git", "apply", "--check"}, work, patch);
  EXPECT_EQ(check.exitCode, 0) << check.err << "\n" << patch;
}

TEST_F(SimAgent, AsyncSessionsProduceRealPatches) {
  struct Case {
    std::string source, repo, branch;
  };
  // The request names no branch, so the session has to start from the repository's default one.
  // The second case has develop there, which would expose an agent that assumes main.
  const Case cases[] = {{"github/acme/widgets", "acme/widgets", "main"},
                        {"github/acme/legacy-api", "acme/legacy-api", "develop"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string id = Create(Async("Add logging\n\nLog every request.", c.source));
    // FAILED is also accepted as an end, so that a failed session is reported by the next
    // assertion instead of being waited on for a COMPLETED that will not come.
    auto task = WaitForStatus(sim, token, id, {"COMPLETED", "FAILED"});
    ASSERT_EQ(task["taskStatus"], "COMPLETED");
    EXPECT_TRUE(task["completedAt"].is_string());
    auto steps = Activities(id);

    std::vector<std::string> progress;
    // Stays null until a taskCompleted step is seen, which is what the is_object check below
    // relies on.
    nlohmann::json commit;
    bool plan = false;
    for (const auto& s : steps) {
      const auto& a = s["agentActivity"];
      if (a.contains("planGenerated")) plan = true;
      if (a.contains("planStepProgressUpdated"))
        progress.push_back(a["planStepProgressUpdated"]["cumulativePatch"]["unidiff"]);
      if (a.contains("taskCompleted")) commit = a["taskCompleted"]["commit"];
    }
    EXPECT_TRUE(plan);
    // Two updates are the least that can show the patch being reported while the work goes on, not
    // just at the end.
    ASSERT_GE(progress.size(), 2u);
    ASSERT_TRUE(commit.is_object());
    // A full SHA-1 commit id is 40 hexadecimal digits; an abbreviated one would fail here.
    EXPECT_EQ(commit["baseCommitId"].get<std::string>().size(), 40u);
    EXPECT_EQ(commit["commitId"].get<std::string>().size(), 40u);
    // The patches are cumulative: each holds the whole change so far, so each must apply to the
    // untouched branch and not on top of the one before it.
    for (const auto& p : progress) ExpectPatchApplies(sim, c.repo, c.branch, p);
    // Passing the base id also checks that the commit claims to start from the real head of the
    // branch.
    ExpectPatchApplies(sim, c.repo, c.branch, commit["patch"]["unidiff"], commit["baseCommitId"]);
    EXPECT_EQ(LatestDiff(steps), commit["patch"]["unidiff"]);
  }
}

// In an empty repository a patch can only add files; one that edits or deletes a file would be
// refused by git apply. This shows that the agent does not assume existing content when no source
// is given.
TEST_F(SimAgent, SessionWithoutRepositoryAppliesToAnEmptyRepository) {
  std::string id = Create(Async("Start a new tool", ""));
  auto task = WaitForStatus(sim, token, id, {"COMPLETED", "FAILED"});
  ASSERT_EQ(task["taskStatus"], "COMPLETED");
  TempDir dir;
  ASSERT_EQ(RunCmd({"git", "init", "--quiet"}, dir.path()).exitCode, 0);
  auto check = RunCmd({"git", "apply", "--check"}, dir.path(), LatestDiff(Activities(id)));
  EXPECT_EQ(check.exitCode, 0) << check.err;
}

TEST_F(SimAgent, LocalChangesAreTheStartingPoint) {
  // A complete git patch that adds local.txt with one line: "-0,0" is the empty old side and "+1"
  // the single new line.
  const std::string added =
      "diff --git a/local.txt b/local.txt\nnew file mode 100644\n--- /dev/null\n+++ b/local.txt\n@@ -0,0 +1 @@\n"
      "+local work\n";
  nlohmann::json req = Async("Build on my work", "github/acme/widgets");
  // The outer braces hold one object, not a key and its value, so the JSON library builds an array
  // with a single local commit.
  req["localCommits"] = {{{"patch", {{"unidiff", added}}}, {"commitId", "tempDiff"}}};
  std::string id = Create(req);
  auto task = WaitForStatus(sim, token, id, {"COMPLETED", "FAILED"});
  ASSERT_EQ(task["taskStatus"], "COMPLETED");
  std::string diff = LatestDiff(Activities(id));
  // The session's diff has to contain the local change itself. That is why it can then be applied
  // to plain main, where local.txt was never added.
  EXPECT_NE(diff.find("+local work"), std::string::npos) << diff;
  ExpectPatchApplies(sim, "acme/widgets", "main", diff);

  // This patch edits a file instead of adding one, so it needs a missing.txt whose only line is
  // "old". The creation is still expected to answer 200: the patch that does not apply comes out
  // later, as a failed session.
  const std::string broken =
      "diff --git a/missing.txt b/missing.txt\n--- a/missing.txt\n+++ b/missing.txt\n@@ -1 +1 @@\n-old\n+new\n";
  req["localCommits"] = {{{"patch", {{"unidiff", broken}}}, {"commitId", "cachedDiff"}}};
  std::string failing = Create(req);
  task = WaitForStatus(sim, token, failing, {"COMPLETED", "FAILED"});
  ASSERT_EQ(task["taskStatus"], "FAILED");
  // The reason is read from the last step of the task itself, which carries the same activitySteps
  // key as the activities call.
  std::string why = task["activitySteps"].back()["agentActivity"]["taskFailed"]["userVisibleFailureMessage"];
  EXPECT_NE(why.find("local changes"), std::string::npos) << why;
}

TEST_F(SimAgent, StatusesProgressAndFailuresEnd) {
  // A slow sim shows the session still queued or planning right after creation.
  SimProcess slow({"--no-seed-sessions", "--step-ms", "60000"});
  std::string slowToken = slow.MintToken();
  auto created = slow.Post("/v1/rindle/tasks", Async("Slow one", "").dump(), "application/json", Bearer(slowToken));
  auto early = slow.Get("/v1/rindle/tasks/" + created.Json()["taskId"].get<std::string>(), Bearer(slowToken));
  // Steps are 60000 ms apart in this process, so the session has had no time to leave its first
  // status when it is read.
  EXPECT_EQ(early.Json()["task"]["taskStatus"], "QUEUED");
  EXPECT_TRUE(early.Json()["task"]["completedAt"].is_null());

  // The "#fail" in the description is what makes this session fail; its source is the one that
  // completes in the tests above.
  std::string id = Create(Async("Upgrade everything #fail", "github/acme/widgets"));
  auto task = WaitForStatus(sim, token, id, {"COMPLETED", "FAILED"});
  EXPECT_EQ(task["taskStatus"], "FAILED");
  auto steps = Activities(id);
  // Has to stop the test, because back() on an empty array is undefined.
  ASSERT_FALSE(steps.empty());
  EXPECT_FALSE(steps.back()["agentActivity"]["taskFailed"]["userVisibleFailureMessage"].get<std::string>().empty());

  // Feedback to the finished session is acknowledged and does not reopen it.
  nlohmann::json feedback = {{"userActivity", {{"feedbackGiven", {{"feedback", "try again"}}}}}};
  ASSERT_EQ(sim.Post("/v1/rindle/tasks/" + id + ":interact", feedback.dump(), "application/json", Bearer(token)).status,
            200);
  auto after = sim.Get("/v1/rindle/tasks/" + id, Bearer(token)).Json()["task"];
  EXPECT_EQ(after["taskStatus"], "FAILED");
  // The acknowledgement comes after the taskFailed step, so the last step changes while the status
  // does not.
  EXPECT_TRUE(after["activitySteps"].back()["agentActivity"].contains("agentMessaged"));
}

TEST_F(SimAgent, SessionsTakeTheTimeTheyAskFor) {
  // The default step is 20 ms here: without a duration the session is done long before 3 s.
  std::string quick = Create(Async("Quick one", ""));
  std::string timed = Create(Async("Timed one #takes=3s", ""));
  std::string byKey = Create([] {
    auto j = Async("Timed by the request", "");
    // Asks for the same 3 s as "#takes=3s", but through a request key, so the description needs no
    // marker.
    j["simulateDurationMs"] = 3000;
    return j;
  }());
  WaitForStatus(sim, token, quick, {"COMPLETED"});
  // Read once, as soon as the quick session is done. This holds as long as that takes less than
  // the 3 s the other two asked for.
  for (const auto& id : {timed, byKey}) {
    auto task = sim.Get("/v1/rindle/tasks/" + id, Bearer(token)).Json()["task"];
    EXPECT_NE(task["taskStatus"], "COMPLETED") << id;
    EXPECT_TRUE(task["completedAt"].is_null());
  }
  EXPECT_EQ(WaitForStatus(sim, token, timed, {"COMPLETED", "FAILED"})["taskStatus"], "COMPLETED");
}

TEST_F(SimAgent, TestsCanSetASessionsStatus) {
  // Ten minutes keep the agent from ending the session by itself while the test sets its status.
  std::string id = Create(Async("Long one #takes=10m", ""));
  struct Case {
    std::string status;
    bool finished;
  };
  // One session goes through all three in this order, so the last case also shows that a finished
  // session can be moved to another final status.
  for (const Case& c : {Case{"IN_PROGRESS", false}, Case{"CANCELLED", true}, Case{"FAILED", true}}) {
    SCOPED_TRACE(c.status);
    auto set = sim.Post("/_sim/tasks/" + id + "/status", nlohmann::json{{"status", c.status}}.dump());
    ASSERT_EQ(set.status, 200) << set.body;
    auto task = sim.Get("/v1/rindle/tasks/" + id, Bearer(token)).Json()["task"];
    EXPECT_EQ(task["taskStatus"], c.status);
    // completedAt is null exactly while the session is unfinished: IN_PROGRESS expects true,
    // CANCELLED and FAILED expect false.
    EXPECT_EQ(task["completedAt"].is_null(), !c.finished);
  }
  // The status stays: the agent's planned steps are gone.
  EXPECT_EQ(sim.Get("/v1/rindle/tasks/" + id, Bearer(token)).Json()["task"]["taskStatus"], "FAILED");
  EXPECT_EQ(sim.Post("/_sim/tasks/404/status", R"({"status":"FAILED"})").status, 404);
  EXPECT_EQ(sim.Post("/_sim/tasks/" + id + "/status", R"({"state":"FAILED"})").status, 400);
}

// The steps from the last user step on, as the conversation loop reads them.
nlohmann::json SinceLastUserStep(const nlohmann::json& steps) {
  // If there is no user step the index stays 0 and the whole list is returned; an empty list gives
  // an empty array.
  size_t last = 0;
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].contains("userActivity")) last = i;
  nlohmann::json out = nlohmann::json::array();
  for (size_t i = last; i < steps.size(); ++i) out.push_back(steps[i]);
  return out;
}

// Sends one user message and expects it to be accepted. The id goes into both the path and the
// body.
std::string Interact(const SimProcess& sim, const std::string& token, const std::string& id, const std::string& text) {
  nlohmann::json body = {{"taskId", id},
                         {"userActivity", {{"userContext", {{"osInfo", "Linux"}}}, {"feedbackGiven", {{"feedback", text}}}}}};
  auto res = sim.Post("/v1/rindle/tasks/" + id + ":interact", body.dump(), "application/json", Bearer(token));
  EXPECT_EQ(res.status, 200) << res.body;
  return res.body;
}

TEST_F(SimAgent, ConversationAgentAsksForLocalActions) {
  nlohmann::json create = {{"description", "hello there"},
                           {"title", "hello there"},
                           {"agentConfig", {{"agentName", "brisco"}}},
                           {"metadata", {{"taskOrigin", "TASK_ORIGIN_USER_CLI"}}}};
  std::string id = Create(create);
  // Read without waiting: the conversation agent's answer must already be recorded when the create
  // call returns.
  auto first = Activities(id);
  ASSERT_GE(first.size(), 2u);
  EXPECT_TRUE(first.back()["agentActivity"].contains("agentMessaged"));

  struct Case {
    std::string message;
    std::string action;
  };
  // The first word of each message selects the action. All messages go to the same session, so
  // only the steps after the newest message may be searched, or an earlier request could satisfy a
  // later case.
  const Case cases[] = {{"read README.md src/main.c", "readFiles"},   {"create notes.txt remember this", "writeFile"},
                        {"modify notes.txt this => that", "modifyFile"}, {"run ls -la", "runShell"},
                        {"search TODO in src", "localSearch"},           {"image pic.png", "createImage"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Interact(sim, token, id, c.message);
    auto reply = SinceLastUserStep(Activities(id));
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[0]["userActivity"]["feedbackGiven"]["feedback"], c.message);
    // The request may stand anywhere in the reply, so steps before or after it do not matter.
    bool found = false;
    for (const auto& s : reply)
      if (s.contains("agentActivity") && s["agentActivity"].contains("localExecutionRequested"))
        found = found || s["agentActivity"]["localExecutionRequested"].contains(c.action);
    EXPECT_TRUE(found) << reply.dump(1);
  }
  Interact(sim, token, id, "run echo hi");
  auto shell = SinceLastUserStep(Activities(id)).back()["agentActivity"]["localExecutionRequested"]["runShell"];
  // The leading "run" is taken off and the rest is passed on as the command.
  EXPECT_EQ(shell["command"], "echo hi");
  EXPECT_GT(shell["maxOutputChars"].get<int>(), 0);
}

TEST_F(SimAgent, ScriptedRepliesComeFirst) {
  // replies is a list of turns and each turn is a list of activities. Here the first turn has one
  // activity and the second has two.
  nlohmann::json script = {{"replies",
                            {{{{"agentMessaged", {{"text", "scripted one"}}}}},
                             {{{"agentMessaged", {{"text", "scripted two"}}}},
                              {{"halvicSearched", {{"query", "q"}, {"summary", "s"}}}}}}}};
  // Must come before Create, because creating the session already uses up the first turn.
  ASSERT_EQ(sim.Post("/_sim/conversation", script.dump()).status, 200);
  std::string id = Create({{"description", "go"}, {"agentConfig", {{"agentName", "brisco"}}}});
  EXPECT_EQ(Activities(id).back()["agentActivity"]["agentMessaged"]["text"], "scripted one");
  Interact(sim, token, id, "next");
  auto reply = SinceLastUserStep(Activities(id));
  // Three steps: the user's "next" and the two activities of the second turn.
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(reply[1]["agentActivity"]["agentMessaged"]["text"], "scripted two");
  EXPECT_EQ(reply[2]["agentActivity"]["halvicSearched"]["query"], "q");
  // Once the script is used up the built-in rules answer again.
  Interact(sim, token, id, "run true");
  EXPECT_TRUE(SinceLastUserStep(Activities(id)).back()["agentActivity"]["localExecutionRequested"].contains("runShell"));
  // A turn has to be an array of activities, so the bare number 1 is refused.
  EXPECT_EQ(sim.Post("/_sim/conversation", R"({"replies": [1]})").status, 400);
}

TEST(SimAgentScript, ScriptFileIsLoadedAtStart) {
  TempDir dir;
  std::string path = dir.path() + "/script.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the process that reads it is started.
  std::ofstream(path) << R"({"replies": [[{"agentMessaged": {"text": "from the file"}}]]})";
  SimProcess sim({"--no-seed-sessions", "--conversation-script", path});
  std::string token = sim.MintToken();
  auto res = sim.Post("/v1/rindle/tasks", R"({"description":"hi","agentConfig":{"agentName":"brisco"}})",
                      "application/json", Bearer(token));
  std::string id = res.Json()["taskId"];
  auto steps = sim.Get("/v1/rindle/tasks/" + id + "/activities", Bearer(token)).Json()["activitySteps"];
  EXPECT_EQ(steps.back()["agentActivity"]["agentMessaged"]["text"], "from the file");
}

}  // namespace
}  // namespace tolva::sim::testing
