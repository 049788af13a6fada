// Fault injection and the record of received requests.
#include <gtest/gtest.h>

#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// Queues faults in a simulator process and checks which requests they hit and how the response
// looks to the client. A fault is matched by path and optionally by method, replaces the response
// as many times as its count says, and is then gone; without a count it works once. The tests
// therefore follow a faulted call with a normal one. The last test reads back the log the process
// keeps of the requests it received.
TEST(SimFaults, EachKindTakesOverTheNextResponse) {
  SimProcess sim({"--no-seed-sessions"});
  auto auth = Bearer(sim.MintToken());
  const std::string path = "/v1/rindle/sources";
  struct Case {
    nlohmann::json fault;
    int status;         // 0: no response at all
    bool json;          // the body parses as JSON
    bool transportErr;  // the client reports a failed transfer
  };
  const Case cases[] = {
      {{{"kind", "status"}, {"status", 503}}, 503, true, false},
      {{{"kind", "status"}, {"status", 401}, {"body", R"({"error":"invalid_grant"})"}}, 401, true, false},
      {{{"kind", "notJson"}}, 200, false, false},
      {{{"kind", "truncated"}}, 0, false, true},
      {{{"kind", "drop"}}, 0, false, true},
      {{{"kind", "delay"}, {"delayMs", 50}}, 200, true, false},
      {{{"kind", "stall"}, {"delayMs", 300}}, 0, false, true},  // a few bytes, a pause, then cut off
      {{{"kind", "redirect"}, {"location", "/elsewhere"}}, 302, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.dump());
    // The table is const, so the path is added to a copy.
    nlohmann::json f = c.fault;
    f["path"] = path;
    sim.AddFault(f);
    auto res = sim.Get(path, auth);
    EXPECT_EQ(res.status, c.status) << res.error;
    // The client sets an error text only when the transfer itself failed. An HTTP status such as
    // 503 is a complete response and leaves it empty.
    EXPECT_EQ(!res.error.empty(), c.transportErr) << res.error;
    // Json() gives null for a body that does not parse.
    EXPECT_EQ(!res.Json().is_null(), c.json) << res.body;
    // The fault is used up: the next call is served normally.
    auto next = sim.Get(path, auth);
    EXPECT_EQ(next.status, 200);
    EXPECT_TRUE(next.Json().contains("sources"));
  }
  auto custom = nlohmann::json{{"path", path}, {"kind", "status"}, {"status", 401},
                               {"body", R"({"error":"invalid_grant"})"}};
  sim.AddFault(custom);
  EXPECT_EQ(sim.Get(path, auth).body, R"({"error":"invalid_grant"})");
  // The redirect in the table above gave 302 without naming a status; here the fault sets 301
  // itself. The location is the requested path, yet the reply is still the 301, so the client does
  // not follow redirects.
  sim.AddFault({{"path", path}, {"kind", "redirect"}, {"status", 301}, {"location", path}});
  auto moved = sim.Get(path, auth);
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(moved.Header("Location"), path);
}

TEST(SimFaults, FaultsCarryExtraHeaders) {
  SimProcess sim({"--no-seed-sessions"});
  auto auth = Bearer(sim.MintToken());
  // No kind is given, and the fault acts as a status fault.
  sim.AddFault({{"path", "/v1/rindle/tasks"}, {"status", 429}, {"headers", {{"Retry-After", "7"}}}});
  auto limited = sim.Get("/v1/rindle/tasks", auth);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Header("Retry-After"), "7");
  EXPECT_EQ(sim.Get("/v1/rindle/tasks", auth).Header("Retry-After"), "");
  // Header values must be strings; the number 7 is refused.
  auto bad = sim.Post("/_sim/faults", R"({"path": "/x", "headers": {"Retry-After": 7}})");
  EXPECT_EQ(bad.status, 400);
}

TEST(SimFaults, CountMethodAndPrefix) {
  SimProcess sim({"--no-seed-sessions"});
  auto auth = Bearer(sim.MintToken());
  // The trailing star makes the path a prefix, so it covers both tasks and tasks:delete, and
  // "post" matches although it is in lower case. The count of 2 is shared: the delete and the
  // first creation get 500, the second creation gets 200.
  sim.AddFault({{"path", "/v1/rindle/tasks*"}, {"method", "post"}, {"count", 2}, {"status", 500}});
  EXPECT_EQ(sim.Get("/v1/rindle/tasks", auth).status, 200);  // other method: untouched
  EXPECT_EQ(sim.Post("/v1/rindle/tasks:delete", R"({"taskIds":["1"]})", "application/json", auth).status, 500);
  EXPECT_EQ(sim.Post("/v1/rindle/tasks", R"({"description":"x"})", "application/json", auth).status, 500);
  EXPECT_EQ(sim.Post("/v1/rindle/tasks", R"({"description":"x"})", "application/json", auth).status, 200);
  EXPECT_EQ(sim.Get("/_sim/faults").Json()["faults"].size(), 0u);
}

TEST(SimFaults, BadFaultsAreRefused) {
  SimProcess sim({"--no-seed-sessions"});
  // Each body breaks one rule: no path, an unknown kind, a status out of range, a count of zero, a
  // redirect without a location, and text that is not JSON.
  const char* bad[] = {R"({"kind":"status"})", R"({"path":"/x","kind":"explode"})",
                       R"({"path":"/x","status":42})", R"({"path":"/x","count":0})",
                       R"({"path":"/x","kind":"redirect"})", "not json"};
  for (const char* body : bad) {
    SCOPED_TRACE(body);
    auto res = sim.Post("/_sim/faults", body);
    EXPECT_EQ(res.status, 400);
    EXPECT_FALSE(res.Json()["error"]["message"].get<std::string>().empty());
  }
  // A refused fault must leave nothing queued that could hit a later request.
  EXPECT_EQ(sim.Get("/_sim/faults").Json()["faults"].size(), 0u);
}

TEST(SimFaults, RequestsAreRecordedWithQueryHeadersAndBody) {
  SimProcess sim({"--no-seed-sessions"});
  std::string token = sim.MintToken();
  sim.Get("/v1/rindle/tasks?page_size=7", Bearer(token));
  sim.Post("/v1/rindle/tasks:delete", R"({"taskIds":["42"]})", "application/json", Bearer(token));
  // Without a star the path must match exactly; the query string is not part of it and is recorded
  // separately.
  auto gets = sim.Requests("/v1/rindle/tasks", "GET");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0]["query"]["page_size"], "7");
  EXPECT_EQ(gets[0]["headers"]["Authorization"], "Bearer " + token);
  EXPECT_EQ(gets[0]["status"], 200);
  auto posts = sim.Requests("/v1/rindle/tasks*", "POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["path"], "/v1/rindle/tasks:delete");
  EXPECT_EQ(posts[0]["json"]["taskIds"][0], "42");
  // Task 42 does not exist, so the log shows the status that was really sent, along with the
  // request.
  EXPECT_EQ(posts[0]["status"], 404);
  ASSERT_EQ(sim.Delete("/_sim/requests").status, 200);
  EXPECT_TRUE(sim.Requests("").empty());
}

}  // namespace
}  // namespace tolva::sim::testing
