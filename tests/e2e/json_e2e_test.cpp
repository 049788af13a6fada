// The `--json` outputs against the local service: parsed, keys and values checked, piped and on
// a terminal.
#include <chrono>
#include <set>
#include <thread>

#include "e2e_fixture.h"
#include "flow/time.h"

using namespace tolva::e2e;
using nlohmann::json;

namespace {

// Runs the tolva binary with `--json` and checks what scripts depend on: valid JSON on standard
// output, keys in a fixed order, and messages on standard error. Each test starts a real process,
// parses its output with Array, and compares it with the local service's own answer, with the
// plain listing, or with a fixed text. Faults added to sim_ replace the service's next answers, so
// they must be in place before the run they are meant for. The key lists here are compared as
// sequences, so moving a key fails a test just as a missing one does.
const std::vector<std::string> kSessionKeys = {"id",        "title",     "description", "repository", "status",
                                               "rawStatus", "createdAt", "updatedAt",   "completedAt", "url"};
const std::vector<std::string> kRepositoryKeys = {"fullName", "owner", "name", "private", "defaultBranch", "branches"};
const std::vector<std::string> kCreatedKeys = {"id", "url"};

// Parses standard output as one JSON array; an ordered parse keeps the keys as printed.
nlohmann::ordered_json Array(const std::string& out) {
  // The last argument turns exceptions off: bad input yields a discarded value, which is not an
  // array, so the check below reports it together with the raw output.
  auto parsed = nlohmann::ordered_json::parse(out, nullptr, false);
  EXPECT_TRUE(parsed.is_array()) << out;
  // After a failure the caller still gets an empty array, so its size checks and loops work
  // instead of throwing on a wrong type.
  return parsed.is_array() ? parsed : nlohmann::ordered_json::array();
}

// Needs the ordered type: plain nlohmann::json sorts its keys by name, which would hide the order
// they were printed in.
std::vector<std::string> OrderedKeys(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// The same instant, whatever fraction digits either side writes.
void ExpectSameTime(const nlohmann::ordered_json& printed, const json& sent, const std::string& what) {
  // A time the service leaves null, such as completedAt on unfinished work, must be printed as
  // null, not as an empty string or left out.
  if (sent.is_null()) {
    EXPECT_TRUE(printed.is_null()) << what << ": " << printed;
    return;
  }
  // A failed ASSERT in this void helper leaves only the helper; the calling test goes on with its
  // next field.
  ASSERT_TRUE(printed.is_string()) << what << ": " << printed;
  auto a = tolva::flow::ParseRFC3339(printed.get<std::string>());
  auto b = tolva::flow::ParseRFC3339(sent.get<std::string>());
  ASSERT_TRUE(a && b) << what;
  EXPECT_EQ(*a, *b) << what << ": " << printed << " vs " << sent;
  // Equal instants could still be written with different offsets, so the printed form is also held
  // to UTC's Z.
  EXPECT_EQ(printed.get<std::string>().back(), 'Z') << what;
}

class Json : public E2E {
 protected:
  // The service's sessions once the simulated agent has stopped changing them, so that a
  // listing and the service's own answer can be compared field by field.
  std::vector<json> SettledTasks() {
    // Two equal answers in a row, 20 ms apart, count as settled. After 100 tries, about two
    // seconds plus the requests, the test is marked failed but still gets the last answer.
    auto last = Tasks();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      auto now = Tasks();
      if (now == last) return now;
      last = std::move(now);
    }
    ADD_FAILURE() << "the sessions kept changing";
    return last;
  }

  // `tolva` with `command` on a pseudo-terminal 100 columns wide, with colour allowed.
  tolva::testing::ProcessResult OnTerminal(const std::string& command) {
    tolva::testing::ProcessOptions opts;
    opts.env = sim_.ClientEnv();
    opts.env.emplace_back("HOME", home_.str());
    opts.env.emplace_back("TOLVA_UPDATE_URL", "");
    opts.env.emplace_back("TERM", "xterm-256color");
    opts.env.emplace_back("COLORTERM", "truecolor");
    // NO_COLOR in the caller's environment would suppress colour by itself and make a check for
    // missing escapes prove nothing.
    opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "NO_COLOR"};
    opts.cwd = home_.str();
    // script runs the command on a pseudo-terminal; -e passes on the command's exit status and
    // /dev/null discards the typescript. stty sets the width before tolva starts. Both of tolva's
    // output streams go to that terminal, so its error text arrives in r.out too.
    auto r = tolva::testing::RunProcess(
        {"script", "-qec", std::string("stty cols 100 rows 40; ") + TOLVA_BIN + " " + command, "/dev/null"}, opts);
    // The terminal turns each newline into a carriage return and a newline; dropping the former
    // makes the text comparable with piped output.
    std::erase(r.out, '\r');
    return r;
  }
};

}  // namespace

TEST_F(Json, SessionsCarryEveryFieldInAFixedOrder) {
  // The result is not used; the call only waits. The listing and the Tasks() call after it are
  // separate requests, and a session changing between them would make status or updatedAt differ.
  SettledTasks();
  auto r = Tolva({"remote", "list", "--session", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  auto printed = Array(r.out);
  auto tasks = Tasks();
  ASSERT_EQ(printed.size(), tasks.size());
  ASSERT_GE(tasks.size(), 3u) << "the seeded sessions";

  bool saw_no_repository = false, saw_completed = false;
  for (size_t i = 0; i < tasks.size(); ++i) {
    const auto& p = printed[i];
    const json& t = tasks[i];
    SCOPED_TRACE(t.dump());
    EXPECT_EQ(OrderedKeys(p), kSessionKeys);
    EXPECT_EQ(p["id"], t["id"]) << "in the service's order";
    EXPECT_EQ(p["title"], t["title"]);
    EXPECT_EQ(p["description"], t["description"]);
    std::string source = t.value("sourceId", "");
    // A session without a source has a null repository. Otherwise the source is the repository
    // with a prefix: acme/widgets is compared as github/acme/widgets.
    if (source.empty()) {
      EXPECT_TRUE(p["repository"].is_null());
      saw_no_repository = true;
    } else {
      EXPECT_EQ("github/" + p["repository"].get<std::string>(), source);
    }
    EXPECT_EQ(p["rawStatus"], t["taskStatus"]);
    ExpectSameTime(p["createdAt"], t["createdAt"], "createdAt");
    ExpectSameTime(p["updatedAt"], t["updatedAt"], "updatedAt");
    ExpectSameTime(p["completedAt"], t["completedAt"], "completedAt");
    if (t["taskStatus"] == "COMPLETED") {
      EXPECT_EQ(p["status"], "Completed");
      saw_completed = true;
    }
    EXPECT_EQ(p["url"], sim_.BaseUrl() + "/session/" + t["id"].get<std::string>());
  }
  // Without this, seeds lacking either kind would let the branches above go unrun and the test
  // still pass.
  EXPECT_TRUE(saw_no_repository && saw_completed) << "the seeds cover both";

  // The texts a human reads are still the table.
  auto table = Tolva({"remote", "list", "--session"});
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(table.out.rfind("          ID          ", 0), 0u) << table.out;
}

TEST_F(Json, TextFromTheServiceComesBackExactly) {
  // Quotes, a line break, a tab and a terminal escape: JSON escapes them, a parser restores them.
  std::string hostile = "say \"hi\"\tthen\n\x1b[31mred\x1b[0m and \xc3\xa9";
  auto created = Tolva({"new", "--repo", "acme/widgets", "--json", hostile});
  ASSERT_EQ(created.status, 0) << created.err;
  auto r = Tolva({"remote", "list", "--session", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The raw escape byte must not reach the output, where a terminal would act on it; only the
  // parsed value holds it again.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escapes stay escaped";
  auto printed = Array(r.out);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed[0]["description"], hostile);
  // The title is the description's first line: it stops at the line break but keeps the quotes and
  // the tab.
  EXPECT_EQ(printed[0]["title"], "say \"hi\"\tthen");
  // The newest session is listed first, so index 0 is the one just created.
  EXPECT_EQ(printed[0]["id"], Array(created.out)[0]["id"]);
}

TEST_F(Json, RepositoriesAreTheActiveGitHubOnes) {
  auto r = Tolva({"remote", "list", "--repo", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto printed = Array(r.out);
  auto names = Tolva({"remote", "list", "--repo"});
  // Rebuilds the plain listing, one full name per line, so a single comparison covers content,
  // order and count.
  std::string from_json;
  for (const auto& repo : printed) {
    EXPECT_EQ(OrderedKeys(repo), kRepositoryKeys);
    EXPECT_EQ(repo["fullName"], repo["owner"].get<std::string>() + "/" + repo["name"].get<std::string>());
    from_json += repo["fullName"].get<std::string>() + "\n";
  }
  EXPECT_EQ(from_json, names.out) << "the same repositories as the plain list, in the same order";

  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[1], nlohmann::ordered_json::parse(R"({"fullName": "acme/legacy-api", "owner": "acme",
      "name": "legacy-api", "private": true, "defaultBranch": "develop", "branches": ["develop", "main", "release/1.x"]})"));
  EXPECT_EQ(printed[0]["private"], false);
}

TEST_F(Json, EmptyListsAreEmptyArrays) {
  // A 200 answer with an empty list is a success, so the output must be a parsable [] and a
  // newline, not null or nothing.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"kind", "status"}, {"status", 200},
                 {"body", "{\"tasks\": []}"}, {"contentType", "application/json"}});
  sim_.AddFault({{"path", "/v1/rindle/sources"}, {"method", "GET"}, {"kind", "status"}, {"status", 200},
                 {"body", "{\"sources\": []}"}, {"contentType", "application/json"}});
  for (const char* what : {"--session", "--repo"}) {
    auto r = Tolva({"remote", "list", what, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n") << what;
  }
}

TEST_F(Json, CreatedSessionsOnStandardOutputEverythingElseOnStandardError) {
  // The fault hits one of the three creations: two are printed, one is reported, and the exit
  // status stays 0 because some succeeded.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "POST"}, {"kind", "status"}, {"status", 500},
                 {"body", "{\"error\":\"boom\"}"}});
  auto checkout = Clone("acme/widgets", "work/widgets");
  auto r = Tolva({"new", "--parallel", "3", "--json", "three as json"}, checkout.string());
  ASSERT_EQ(r.status, 0) << r.err;
  auto printed = Array(r.out);
  ASSERT_EQ(printed.size(), 2u) << r.out;
  std::set<std::string> ids;
  for (const auto& s : printed) {
    EXPECT_EQ(OrderedKeys(s), kCreatedKeys);
    std::string id = s["id"];
    EXPECT_EQ(s["url"], sim_.BaseUrl() + "/session/" + id);
    ids.insert(id);
  }
  // Sets are compared because parallel creations may finish in any order; the ids printed must be
  // exactly those the service holds.
  std::set<std::string> made;
  for (auto& t : Tasks()) {
    if (t["description"] == "three as json") made.insert(t["id"].get<std::string>());
  }
  EXPECT_EQ(ids, made);
  // The expected text stops at "Session #" because any of the three requests may have met the
  // fault; the reason after the number is looked for separately.
  EXPECT_EQ(r.err.rfind("Using repository from working directory: acme/widgets\n\n1 session(s) failed to create:\nSession #", 0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find(": api error: status 500, content: {\"error\":\"boom\"}\n"), std::string::npos) << r.err;

  auto remote = Tolva({"remote", "new", "--repo", "acme/widgets", "--session", "by flag", "--json"});
  ASSERT_EQ(remote.status, 0) << remote.err;
  auto one = Array(remote.out);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["id"], TaskId("by flag"));
}

TEST_F(Json, FailuresLeaveStandardOutputEmpty) {
  // With a single session, one refusal means all failed: the exit status becomes 1, and standard
  // output stays empty rather than holding [].
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "POST"}, {"kind", "status"}, {"status", 403}, {"body", "no"}});
  auto none = Tolva({"new", "--repo", "acme/widgets", "--json", "lonely"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "\n1 session(s) failed to create:\nSession #1: api error: status 403, content: no\n"
                      "Error: all sessions failed to create. Please make sure you have finished the setup following " +
                          sim_.BaseUrl() + "/docs\n");

  // Signing out makes the first two listings fail; the third fails because it names nothing to
  // list.
  SignOut();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"remote", "list", "--session", "--json"}, "Error: failed to list tasks: "},
      {{"remote", "list", "--repo", "--json"}, "Error: failed to list repos: "},
      {{"remote", "list", "--json"}, "Error: Must specify what to list"},
  };
  for (const auto& c : cases) {
    auto r = Tolva(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

TEST_F(Json, SameOutputOnATerminalWithoutColour) {
  for (const char* what : {"--session", "--repo"}) {
    auto piped = Tolva({"remote", "list", what, "--json"});
    auto tty = OnTerminal(std::string("remote list ") + what + " --json");
    ASSERT_EQ(tty.status, 0) << tty.err << tty.out;
    EXPECT_EQ(tty.out.find('\x1b'), std::string::npos) << "no colour even where colour is allowed";
    auto a = Array(piped.out), b = Array(tty.out);
    ASSERT_EQ(a.size(), b.size()) << what;
    // Two empty lists would agree on everything, so there must be something to compare.
    EXPECT_FALSE(a.empty());
    // The listed sessions age between the two runs; ids, names and order do not.
    for (size_t i = 0; i < a.size(); ++i) {
      const char* key = std::string(what) == "--session" ? "id" : "fullName";
      EXPECT_EQ(a[i][key], b[i][key]);
      EXPECT_EQ(OrderedKeys(a[i]), OrderedKeys(b[i]));
    }
  }
}

TEST_F(Json, AFailedUpdateCheckStaysOffStandardOutput) {
  // Two failures here and one added below serve the three runs of this test, each of which expects
  // its own update check to fail.
  sim_.AddFault({{"path", "/tolva-cli/latest/metadata.yaml"}, {"kind", "status"}, {"status", 503}, {"body", "down"},
                 {"count", 2}});
  tolva::testing::ProcessOptions opts;
  opts.env = sim_.ClientEnv();  // with the update check pointing at the local service
  opts.env.emplace_back("HOME", home_.str());
  opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  opts.cwd = home_.str();
  // This local hides the json type alias for the rest of the test.
  auto json = tolva::testing::RunProcess({TOLVA_BIN, "remote", "list", "--repo", "--json"}, opts);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(Array(json.out).size(), 3u);
  // The failed check is reported on standard error, yet the command still does its work and exits
  // with 0.
  EXPECT_EQ(json.err.rfind("Self update failed, error: ", 0), 0u) << json.err;

  // A completion script is sourced by the shell: the failure would be run as a command.
  sim_.AddFault({{"path", "/tolva-cli/latest/metadata.yaml"}, {"kind", "status"}, {"status", 503}, {"body", "down"},
                 {"count", 1}});
  auto script = tolva::testing::RunProcess({TOLVA_BIN, "completion", "bash"}, opts);
  ASSERT_EQ(script.status, 0) << script.err;
  EXPECT_EQ(script.out.find("Self update failed"), std::string::npos) << script.out.substr(0, 200);
  EXPECT_EQ(script.err.rfind("Self update failed, error: ", 0), 0u) << script.err;

  auto plain = tolva::testing::RunProcess({TOLVA_BIN, "remote", "list", "--repo"}, opts);
  EXPECT_EQ(plain.out.rfind("Self update failed, error: ", 0), 0u) << "unchanged without --json: " << plain.out;
}
