// The REST API: the eight operations, their paths, paging and error bodies.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// Calls the task and source endpoints as a client would and checks status codes, JSON fields and
// paging. The fixture gives each test its own process without seeded sessions, so the tests can
// expect exact counts and orders. Most requests are built by this helper and posted through
// Create, which returns the new id for the follow-up calls. The paging limit needs another command
// line, so that test starts a process of its own. Error cases are kept in tables that pair a
// request with the status it must get.
nlohmann::json AsyncRequest(const std::string& description, const std::string& sourceId) {
  nlohmann::json j = {{"description", description},
                      {"agentConfig", {{"agentName", "wendle"}, {"planApprovalWaitTime", "5s"},
                                       {"timeToWaitForUserBeforeSleeping", "120s"}}},
                      {"metadata", {{"taskOrigin", "TASK_ORIGIN_USER_CLI_ASYNC"}}}};
  if (!sourceId.empty()) j["sourceId"] = sourceId;
  return j;
}

class SimApi : public ::testing::Test {
 protected:
  SimProcess sim{{"--no-seed-sessions"}};
  std::string token = sim.MintToken();

  // Returns the new task's id, or an empty string when the reply has none; a status other than 200
  // is reported but does not stop the test.
  std::string Create(const nlohmann::json& req) {
    auto res = sim.Post("/v1/rindle/tasks", req.dump(), "application/json", Bearer(token));
    EXPECT_EQ(res.status, 200) << res.body;
    return res.Json().value("taskId", "");
  }
};

TEST_F(SimApi, SourcesListActiveInactiveAndOtherHosts) {
  auto res = sim.Get("/v1/rindle/sources", Bearer(token));
  ASSERT_EQ(res.status, 200);
  auto sources = res.Json()["sources"];
  std::map<std::string, nlohmann::json> byId;
  for (const auto& s : sources) byId[s["sourceId"]] = s;
  // Checked before the lookup, because operator[] on a map would quietly insert a null entry for a
  // missing id.
  ASSERT_TRUE(byId.count("github/acme/legacy-api"));
  const auto& legacy = byId["github/acme/legacy-api"]["rindleSource"];
  EXPECT_EQ(legacy["defaultBranch"]["name"], "develop");
  EXPECT_EQ(legacy["githubSource"]["repoOwner"], "acme");
  EXPECT_EQ(legacy["githubSource"]["repoName"], "legacy-api");
  EXPECT_GT(legacy["branches"].size(), 1u);
  EXPECT_NE(byId["github/acme/old-tool"]["sourceStatus"], "SOURCE_STATUS_ACTIVE");
  ASSERT_TRUE(byId.count("gitlab/acme/mirror"));
  // A source on another host is still listed, and its null githubSource is how a client can tell
  // it apart.
  EXPECT_TRUE(byId["gitlab/acme/mirror"]["rindleSource"]["githubSource"].is_null());
  EXPECT_TRUE(res.Json().contains("nextPageToken"));
}

TEST_F(SimApi, CreateGetListDelete) {
  std::string id = Create(AsyncRequest("Fix the build\nIt fails on main.", "github/acme/widgets"));
  ASSERT_FALSE(id.empty());
  auto got = sim.Get("/v1/rindle/tasks/" + id, Bearer(token)).Json()["task"];
  EXPECT_EQ(got["id"], id);
  // The request sends no title, so the server has to take it from the first line of the
  // description.
  EXPECT_EQ(got["title"], "Fix the build");
  EXPECT_EQ(got["description"], "Fix the build\nIt fails on main.");
  EXPECT_EQ(got["sourceId"], "github/acme/widgets");
  EXPECT_EQ(got["taskOrigin"], "TASK_ORIGIN_USER_CLI_ASYNC");
  EXPECT_TRUE(got["taskCreatorPellId"].is_string());
  // Only the presence of the key is checked, because its value depends on how far the session has
  // come.
  EXPECT_TRUE(got.contains("completedAt"));
  EXPECT_TRUE(got["activitySteps"].is_array());

  auto list = sim.Get("/v1/rindle/tasks?page_size=50", Bearer(token)).Json()["tasks"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);

  auto del = sim.Post("/v1/rindle/tasks:delete", nlohmann::json{{"taskIds", {id}}}.dump(), "application/json",
                      Bearer(token));
  EXPECT_EQ(del.status, 200);
  EXPECT_TRUE(del.Json().is_object());
  auto gone = sim.Get("/v1/rindle/tasks/" + id, Bearer(token));
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.Json()["error"]["status"], "NOT_FOUND");
}

TEST_F(SimApi, ParallelCreations) {
  // The client creates up to five sessions for one prompt at once.
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed. A failed creation leaves its element empty.
  std::vector<std::string> ids(5);
  for (size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([&, i] {
      auto res = sim.Post("/v1/rindle/tasks", AsyncRequest("same prompt", "github/acme/widgets").dump(),
                          "application/json", Bearer(token));
      if (res.status == 200) ids[i] = res.Json().value("taskId", "");
    });
  // All threads must be joined before ids is read, and also before the vector of threads is
  // destroyed.
  for (auto& t : threads) t.join();
  std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), 5u);
  // The size alone is not enough: four good ids and one failure would also make five distinct
  // values, the fifth being the empty string.
  EXPECT_EQ(unique.count(""), 0u);
  EXPECT_EQ(sim.Get("/v1/rindle/tasks", Bearer(token)).Json()["tasks"].size(), 5u);
}

TEST_F(SimApi, PageSize) {
  for (int i = 0; i < 3; ++i) Create(AsyncRequest("task " + std::to_string(i), ""));
  struct Case {
    std::string query;
    int status;
    size_t count;
    bool more;
  };
  // Three tasks exist. A size of 2 leaves one over, so a token is due; a size of 7 or no size
  // returns all three without one. Text and negative numbers are refused, not replaced by a
  // default.
  const Case cases[] = {{"page_size=2", 200, 2, true}, {"page_size=7", 200, 3, false}, {"", 200, 3, false},
                        {"page_size=abc", 400, 0, false}, {"page_size=-1", 400, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto res = sim.Get("/v1/rindle/tasks?" + c.query, Bearer(token));
    EXPECT_EQ(res.status, c.status) << res.body;
    // An error reply has no task list or token to check.
    if (c.status != 200) continue;
    EXPECT_EQ(res.Json()["tasks"].size(), c.count);
    EXPECT_EQ(!res.Json()["nextPageToken"].get<std::string>().empty(), c.more);
  }
  // Newest first, and the next page continues where the first stopped.
  auto first = sim.Get("/v1/rindle/tasks?page_size=2", Bearer(token)).Json();
  EXPECT_EQ(first["tasks"][0]["title"], "task 2");
  // The first page held task 2 and task 1, which leaves task 0. The token goes into the URL
  // unescaped, so it must consist of characters that are valid there.
  auto next = sim.Get("/v1/rindle/tasks?page_size=2&page_token=" + first["nextPageToken"].get<std::string>(),
                      Bearer(token)).Json();
  ASSERT_EQ(next["tasks"].size(), 1u);
  EXPECT_EQ(next["tasks"][0]["title"], "task 0");
}

TEST(SimApiPages, MaxPageSizeCutsEveryPage) {
  // The server's limit of 2 wins over the 50 the client asks for, so a client must follow the
  // token and not take a short page for the last one.
  SimProcess small({"--no-seed-sessions", "--max-page-size", "2"});
  std::string token = small.MintToken();
  for (int i = 0; i < 3; ++i) {
    nlohmann::json req = {{"description", "task " + std::to_string(i)}};
    ASSERT_EQ(small.Post("/v1/rindle/tasks", req.dump(), "application/json", Bearer(token)).status, 200);
  }
  auto first = small.Get("/v1/rindle/tasks?page_size=50", Bearer(token)).Json();
  EXPECT_EQ(first["tasks"].size(), 2u);
  auto next = small.Get("/v1/rindle/tasks?page_size=50&page_token=" + first["nextPageToken"].get<std::string>(),
                        Bearer(token)).Json();
  EXPECT_EQ(next["tasks"].size(), 1u);
  // An empty token, not a missing key, marks the last page.
  EXPECT_EQ(next["nextPageToken"], "");
}

TEST_F(SimApi, BadRequests) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int status;
  };
  // The last two entries use the same unknown task. With an activity the answer is 404, without
  // one it is 400, so the body is checked before the task is looked up.
  const Case cases[] = {
      {"not JSON", "/v1/rindle/tasks", "{nope", 400},
      {"no description", "/v1/rindle/tasks", R"({"sourceId":"github/acme/widgets"})", 400},
      {"unknown source", "/v1/rindle/tasks", R"({"description":"x","sourceId":"github/acme/nothing"})", 400},
      {"inactive source", "/v1/rindle/tasks", R"({"description":"x","sourceId":"github/acme/old-tool"})", 400},
      {"delete nothing", "/v1/rindle/tasks:delete", R"({"taskIds":[]})", 400},
      {"delete unknown", "/v1/rindle/tasks:delete", R"({"taskIds":["123"]})", 404},
      {"interact unknown", "/v1/rindle/tasks/123:interact", R"({"userActivity":{"feedbackGiven":{"feedback":"hi"}}})",
       404},
      {"interact without activity", "/v1/rindle/tasks/123:interact", R"({"taskId":"123"})", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = sim.Post(c.path, c.body, "application/json", Bearer(token));
    EXPECT_EQ(res.status, c.status) << res.body;
    // Refusals share one error shape, so a client can always find a message to show.
    EXPECT_TRUE(res.Json()["error"]["message"].is_string()) << res.body;
  }
  EXPECT_EQ(sim.Get("/v1/rindle/tasks/123/activities", Bearer(token)).status, 404);
}

TEST_F(SimApi, SessionsOfOtherAccountsAreInvisible) {
  std::string id = Create(AsyncRequest("mine", ""));
  // The other account has no repositories, so every call is refused before it sees anything.
  auto other = sim.Get("/v1/rindle/tasks/" + id, Bearer(sim.MintToken("someone")));
  // The refusal is 401 and not 404, and the body must not repeat the id.
  EXPECT_EQ(other.status, 401);
  EXPECT_EQ(other.body.find(id), std::string::npos);
}

TEST_F(SimApi, SessionPageShowsTheSession) {
  std::string id = Create(AsyncRequest("Make <b>bold</b> text", ""));
  // The page is fetched without a token, unlike the API calls.
  auto page = sim.Get("/session/" + id);
  EXPECT_EQ(page.status, 200);
  // The description is user text, so its tags must arrive escaped and not as markup.
  EXPECT_NE(page.body.find("Make &lt;b&gt;bold&lt;/b&gt; text"), std::string::npos);
  EXPECT_EQ(sim.Get("/session/0").status, 404);
  auto install = sim.Get("/apps/halvic-labs-tolva/installations/select_target");
  EXPECT_EQ(install.status, 200);
  EXPECT_NE(install.body.find("acme/widgets"), std::string::npos);
}

}  // namespace
}  // namespace tolva::sim::testing
