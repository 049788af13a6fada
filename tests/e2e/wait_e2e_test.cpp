// Waiting for sessions against the local service: the lines and JSON objects of each change,
// the exit statuses (0, 1, 124, 130), Retry-After, notifications on a terminal only,
// `new --wait`, and listing by status across pages.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "flow/time.h"
#include "interface_fixture.h"

using namespace tolva::e2e;
namespace fs = std::filesystem;

namespace {

// std::getline drops the line ends and adds no empty string after a final newline: "a\nb\n" gives
// two entries. Empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The statuses one session went through, from its lines "<time> <id> <title>: <old> → <new>";
// each line's old status must be the previous line's new one.
std::vector<std::string> Transitions(const std::vector<std::string>& lines, const std::string& id) {
  // The greedy .* runs to the last ": " of the line, so a title may hold colons itself. For
  // "12:00:01 7 Fix: docs: Queued → Failed" the groups are 7, Queued and Failed; without an arrow
  // the second group stays unmatched and the third is the whole status.
  static const std::regex line_re(R"(^\d\d:\d\d:\d\d (\S+) .*: (?:(.+) → )?(.+)$)");
  std::vector<std::string> seen;
  for (const auto& line : lines) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, line_re)) << line;
    if (m.empty() || m[1] != id) continue;
    if (seen.empty()) {
      EXPECT_FALSE(m[2].matched) << "the first line of a session has no old status: " << line;
    } else {
      // After a first line "Queued", a line "In Progress → Completed" fails here, because a step
      // was lost or printed out of order.
      EXPECT_EQ(m[2].str(), seen.back()) << line;
    }
    seen.push_back(m[3]);
  }
  return seen;
}

}  // namespace

// Tolva returns when the program ends, so a status change meant to fall in the middle of a wait
// comes from a second thread through these helpers. Such a thread holds references to the test's
// locals and is joined before the output is judged.
class Wait : public E2E {
 protected:
  // A session made straight at the service, as another client would.
  std::string Create(const std::string& description, const std::string& source = "github/acme/widgets") {
    nlohmann::json req = {{"description", description}, {"sourceId", source}};
    auto res = sim_.Post("/v1/rindle/tasks", req.dump(), "application/json", {{"Authorization", "Bearer " + token_}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.Json().value("taskId", "");
  }
  // Blocks until the service has answered `n` listing requests (or 30 s have passed).
  void AwaitListings(size_t n) {
    // The number is the total of GET requests recorded, not those since the last call, so a later
    // step has to ask for a higher one: 1, then 2. Running into the deadline is no failure by
    // itself; the test goes on to its checks instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sim_.Requests("/v1/rindle/tasks", "GET").size() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void SetStatus(const std::string& id, const std::string& status) {
    auto res = sim_.Post("/_sim/tasks/" + id + "/status", nlohmann::json{{"status", status}}.dump());
    ASSERT_EQ(res.status, 200) << res.body;
  }
};

TEST_F(Wait, OneCompletesOneFailsBothPrintedInOrder) {
  std::string done = Create("Add a changelog #takes=10m");
  std::string broken = Create("Rewrite the parser #takes=10m");
  // The service moves the sessions on between the wait's rounds of asking.
  std::thread service([&] {
    // Both sessions must stay Queued until the first listing is answered, or the wait would print
    // a later status as its first line and the expected lists would not match.
    AwaitListings(1);
    SetStatus(done, "IN_PROGRESS");
    // The second listing is the one that can show In Progress. Completing the session before it
    // would hide that step, because the wait sees a status only when it asks.
    AwaitListings(2);
    SetStatus(broken, "FAILED");
    SetStatus(done, "COMPLETED");
  });
  auto r = Tolva({"remote", "wait", done, broken});
  service.join();
  EXPECT_EQ(r.status, 1) << r.err;
  auto lines = Lines(r.out);
  EXPECT_EQ(Transitions(lines, done), (std::vector<std::string>{"Queued", "In Progress", "Completed"})) << r.out;
  EXPECT_EQ(Transitions(lines, broken), (std::vector<std::string>{"Queued", "Failed"})) << r.out;
  EXPECT_NE(lines.front().find("Add a changelog #takes=10m: Queued"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Error: 1 of 2 session(s) did not complete: " + broken + " (Failed)\n");

  // All completed: status 0, and a session already done is reported once.
  auto again = Tolva({"remote", "wait", done});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Transitions(Lines(again.out), done), std::vector<std::string>{"Completed"});
}

TEST_F(Wait, TimeoutUnknownIdsAndSignedOut) {
  std::string slow = Create("Port everything #takes=10m");
  auto start = std::chrono::steady_clock::now();
  auto timed = Tolva({"remote", "wait", slow, "--timeout", "1s"});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(timed.status, 124) << timed.err;
  EXPECT_NE(timed.err.find("Error: timed out after 1s; still waiting for " + slow), std::string::npos) << timed.err;
  EXPECT_LT(took, std::chrono::seconds(10));

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"remote", "wait", slow, "1234"}, "Error: no session with id 1234: see \"tolva remote list --session\""},
      {{"remote", "wait"}, "Error: requires at least 1 arg(s), only received 0"},
      {{"remote", "wait", slow, "--timeout", "soon"}, "Error: invalid argument for \"--timeout\" flag: invalid duration"},
      {{"new", "--timeout", "1m", "x"}, "Error: the --timeout and --notify flags need --wait"},
      {{"remote", "wait", slow, "4;3\x1b]0;x"}, "Error: \"4;3\\x1b]0;x\" is not a session id: "},
  };
  for (const auto& c : cases) {
    auto r = Tolva(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    // rfind from position 0 can match only at the start, so this is a prefix test. In the last
    // case the argument holds a real escape byte while the expected text has the four characters
    // \x1b, so the byte must not be echoed raw.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
  SignOut();
  auto out = Tolva({"remote", "wait", slow});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("did you forget to login?"), std::string::npos) << out.err;
  EXPECT_EQ(Lines(out.err).front().rfind("Error: failed to list tasks: ", 0), 0u) << out.err;
}

TEST_F(Wait, RetryAfterIsHonouredAndTransientFailuresRetried) {
  std::string id = Create("Tidy up #takes=10m");
  // The fault is spent on one request: the first listing gets 429 and the second 200. The 5 s
  // limit has to exceed the 3 s pause, leaving about 2 s for that second listing; the session is
  // still not finished then, hence 124.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"status", 429}, {"headers", {{"Retry-After", "3"}}}});
  auto r = Tolva({"remote", "wait", id, "--timeout", "5s"});
  EXPECT_EQ(r.status, 124) << r.err;
  auto asked = sim_.Requests("/v1/rindle/tasks*", "GET");
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0]["status"], 429);
  auto first = tolva::flow::ParseRFC3339(asked[0]["time"].get<std::string>());
  auto second = tolva::flow::ParseRFC3339(asked[1]["time"].get<std::string>());
  ASSERT_TRUE(first && second);
  EXPECT_GE(*second - *first, std::chrono::seconds(3)) << "the service was asked again before Retry-After";
  // After the pause the wait went on and saw the session.
  EXPECT_EQ(asked[1]["status"], 200);
  EXPECT_EQ(Transitions(Lines(r.out), id).size(), 1u) << r.out;

  // Two failures in a row (no answer, then a 503) are ridden out.
  SetStatus(id, "IN_PROGRESS");
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"kind", "drop"}});
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"status", 503}});
  // The only line expected is Completed, so the first listing that succeeds must come after this
  // change. That holds as long as starting the program and its pauses after two failures take
  // longer than 500 ms; a quicker retry would print In Progress first.
  std::thread finish([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SetStatus(id, "COMPLETED");
  });
  auto recovered = Tolva({"remote", "wait", id});
  finish.join();
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  EXPECT_EQ(Transitions(Lines(recovered.out), id), std::vector<std::string>{"Completed"});
}

TEST_F(Wait, JsonLinesParse) {
  std::string a = Create("Quick fix #takes=10m");
  std::string b = Create("Quicker fix");
  std::thread service([&] {
    AwaitListings(1);
    SetStatus(a, "COMPLETED");
  });
  auto r = Tolva({"remote", "wait", a, b, "--json"});
  service.join();
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = Lines(r.out);
  // Session a gives at least two lines, its first status and Completed, and b at least one, which
  // makes three.
  ASSERT_GE(lines.size(), 3u) << r.out;
  std::map<std::string, std::string> last;
  for (const auto& line : lines) {
    // ordered_json keeps the members in the order of the text, so comparing the keys checks their
    // order too; plain json would sort them by name.
    auto j = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "status", "rawStatus", "url", "at"}));
    EXPECT_EQ(j["url"], sim_.BaseUrl() + "/session/" + j["id"].get<std::string>());
    EXPECT_TRUE(tolva::flow::ParseRFC3339(j["at"].get<std::string>()).has_value());
    last[j["id"].get<std::string>()] = j["rawStatus"].get<std::string>();
  }
  EXPECT_EQ(last[a], "COMPLETED");
  EXPECT_EQ(last[b], "COMPLETED");
}

namespace {

struct PtyResult {
  int status = -1;
  std::string out;
};

// Runs argv on a new pseudo-terminal and collects everything the program writes to it.
PtyResult RunOnPty(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  int master = -1;
  // forkpty makes the new terminal the child's standard input, output and error, so a program that
  // asks whether it writes to a terminal gets yes. The parent reads the output through master.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and the buffered output copied
    // from the test program; 127 is the shell's status for a command not found.
    _exit(127);
  }
  PtyResult r;
  char buf[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    // Zero means a second without output, a negative value an error such as an interrupted call;
    // both go back to the deadline check. Reading goes on while the program runs, as a full
    // terminal buffer would block its writes.
    if (poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    r.out.append(buf, static_cast<size_t>(n));
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // Comes after waitpid: closing the master earlier would hang up the terminal, and a program
  // still running would get SIGHUP.
  close(master);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace

TEST_F(Wait, NotifyOnATerminalOnlyNeverIntoAPipe) {
  std::string ok = Create("Notify me #takes=1s");
  std::string bad = Create("Notify me too #fail");
  auto env = sim_.ClientEnv();
  env.emplace_back("HOME", home_.str());
  env.emplace_back("TOLVA_UPDATE_URL", "");
  env.emplace_back("TERM", "xterm-256color");
  env.emplace_back("VTE_VERSION", "7200");
  auto tty = RunOnPty({TOLVA_BIN, "remote", "wait", ok, bad, "--notify"}, env);
  EXPECT_EQ(tty.status, 1) << tty.out;
  for (const std::string& id : {ok, bad}) {
    std::string status = id == ok ? "Completed" : "Failed";
    // "Notify me" begins both titles, so one pattern serves both sessions. The bell has to stand
    // directly before the OSC 9 notice.
    EXPECT_NE(tty.out.find("\a\x1b]9;Tolva session " + id + " " + status + ": Notify me"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("\x1b]777;notify;Tolva;Tolva session " + id + " " + status + ": Notify me"),
              std::string::npos)
        << tty.out;
  }

  // Both sessions have ended by now, so this run can report them at once. Finding Completed shows
  // that there was output; without it the two searches for control bytes would pass on an empty
  // string.
  auto piped = Tolva({"remote", "wait", ok, bad, "--notify"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.out.find("Completed"), std::string::npos);
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\a'), std::string::npos) << piped.out;
}

TEST_F(Wait, NewWaitFromTheHelpsExample) {
  fs::path repo = Clone("acme/widgets", "widgets");
  auto help = Tolva({"new", "--help"});
  const std::string example = "tolva new --wait \"add the solarized dark theme\"";
  ASSERT_NE(help.out.find(example), std::string::npos) << help.out;
  auto r = Tolva({"new", "--wait", "add the solarized dark theme"}, repo.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Session is created.\nID: "), std::string::npos) << r.out;
  std::string id = TaskId("add the solarized dark theme");
  // Skips everything up to the session's address, since Transitions fails on lines that are not
  // status lines. The offset is 9 for "/session/", the id's length and 1 for the line end: 12 for
  // an id of two characters.
  auto seen = Transitions(Lines(r.out.substr(r.out.find("/session/" + id) + 9 + id.size() + 1)), id);
  ASSERT_FALSE(seen.empty()) << r.out;
  EXPECT_EQ(seen.back(), "Completed");

  auto failed = Tolva({"remote", "new", "--repo", "acme/widgets", "--session", "break it #fail", "--parallel", "2",
                       "--wait", "--json"});
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_NE(failed.err.find("2 of 2 session(s) did not complete"), std::string::npos) << failed.err;
  EXPECT_NE(failed.out.find("\"rawStatus\":\"FAILED\""), std::string::npos) << failed.out;
}

// A service whose list pages hold two sessions at most, and no example sessions.
class WaitPages : public Wait {
 protected:
  WaitPages() {
    small_token_ = small_.MintToken();
    fs::create_directories(small_home_ / ".tolva/cache");
    nlohmann::ordered_json stored = {
        {"access_token", small_token_}, {"token_type", "Bearer"}, {"expiry", "2099-01-01T00:00:00Z"}};
    tolva::testing::WriteFile(small_home_ / ".tolva/cache/oauth_creds.json", stored.dump());
    fs::permissions(small_home_ / ".tolva/cache/oauth_creds.json", fs::perms::owner_read | fs::perms::owner_write);
  }
  std::string CreateSmall(const std::string& description) {
    nlohmann::json req = {{"description", description}};
    auto res = small_.Post("/v1/rindle/tasks", req.dump(), "application/json",
                           {{"Authorization", "Bearer " + small_token_}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.Json().value("taskId", "");
  }
  // Runs the client against small_ with a home directory of its own, because the login stored
  // there was minted by that service.
  tolva::testing::ProcessResult Small(const std::vector<std::string>& args) {
    tolva::testing::ProcessOptions opts;
    opts.env = small_.ClientEnv();
    opts.env.emplace_back("HOME", small_home_.str());
    opts.env.emplace_back("TOLVA_UPDATE_URL", "");
    opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    opts.cwd = small_home_.str();
    std::vector<std::string> argv{TOLVA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return tolva::testing::RunProcess(argv, opts);
  }
  tolva::sim::testing::SimProcess small_{{"--step-ms", "5", "--no-seed-sessions", "--max-page-size", "2"}};
  tolva::testing::ScratchDir small_home_;
  std::string small_token_;
};

TEST_F(WaitPages, StatusAndLimitAcrossPages) {
  std::vector<std::string> ids;  // oldest first
  for (const char* d : {"one", "two #fail", "three", "four #fail", "five"}) ids.push_back(CreateSmall(d));
  for (const auto& id : ids) {
    // Waiting for one session after another leaves all five ended before the listings. The exit
    // status is not checked here, as a failed session makes it 1; output alone shows that the wait
    // ran.
    ASSERT_EQ(Small({"remote", "wait", id}).out.empty(), false);
  }
  auto listed = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args{"remote", "list", "--session", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = Small(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> got;
    for (auto& t : nlohmann::json::parse(r.out.empty() ? "[]" : r.out)) got.push_back(t["id"].get<std::string>());
    return got;
  };
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> want;  // newest first
  };
  // Newest first, the pages are {4, 3}, {2, 1} and {0}. So "failed" finds ids[3] on the first page
  // and ids[1] on the second, a limit of 3 ends in the middle of the second page, and a limit of 4
  // cuts off ids[0], which also matches.
  const Case cases[] = {
      {{"--status", "failed"}, {ids[3], ids[1]}},
      {{"--status", "COMPLETED"}, {ids[4], ids[2], ids[0]}},
      {{"--status", "Completed,failed", "--limit", "4"}, {ids[4], ids[3], ids[2], ids[1]}},
      {{"--limit", "3"}, {ids[4], ids[3], ids[2]}},
      {{"--status", "in progress"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags.front() + " " + c.flags[1]);
    EXPECT_EQ(listed(c.flags), c.want);
  }
  auto tokens = small_.Requests("/v1/rindle/tasks", "GET");
  EXPECT_TRUE(std::any_of(tokens.begin(), tokens.end(), [](const auto& q) { return q["query"].contains("page_token"); }));

  auto table = Small({"remote", "list", "--session", "--status", "failed"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(Lines(table.out).size(), 3u) << table.out;  // the titles and two rows
  auto bad = Small({"remote", "list", "--session", "--status", "done"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "Error: invalid argument \"done\" for \"--status\" flag: the states are Queued, Planning, Awaiting Plan "
            "Approval, Awaiting User Feedback, In Progress, Completed, Failed, Cancelled\n");
  // Without the new flags the listing is one page, as always.
  EXPECT_EQ(listed({}).size(), 2u);
}

class WaitInterface : public Interface {};

TEST_F(WaitInterface, CtrlCEndsWith130AndLeavesTheTerminalAsItWas) {
  nlohmann::json req = {{"description", "Forever #takes=10m"}, {"sourceId", "github/acme/widgets"}};
  auto res = sim_.Post("/v1/rindle/tasks", req.dump(), "application/json", {{"Authorization", "Bearer " + token_}});
  std::string id = res.Json()["taskId"].get<std::string>();
  fs::path script = home_ / "wait.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n";
    for (const auto& [k, v] : sim_.ClientEnv()) out << "export " << k << "='" << v << "'\n";
    // The trap runs a command rather than being empty: a caught signal goes back to its default in
    // the program the shell starts, while an ignored one would start out ignored there. stty -g
    // prints the terminal modes in one line, so comparing it before and after shows whether they
    // were restored.
    out << "export HOME='" << home_.str() << "' TOLVA_UPDATE_URL=''\n"
        << "unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR\n"
        << "trap 'echo trapped' INT\n"  // the shell outlives ctrl+c to report how tolva ended
        << "before=$(stty -g)\n"
        << "'" << TOLVA_BIN << "' remote wait " << id << "\n"
        << "echo \"exit=$?\"\n"
        << "[ \"$(stty -g)\" = \"$before\" ] && echo 'MODES SAME' || echo 'MODES CHANGED'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  tmux_ = std::make_unique<tolva::testing::Tmux>(100, 30, home_.str());
  tmux_->Line(script.string());
  // The first status line proves that the wait is running, so ctrl+c hits tolva and not the shell
  // before it.
  ASSERT_TRUE(Shows("Forever #takes=10m: "));
  tmux_->Keys({"C-c"});
  ASSERT_TRUE(Shows("exit=130"));
  EXPECT_TRUE(Shows("MODES SAME"));
  EXPECT_EQ(tmux_->Screen().find("Error"), std::string::npos) << tmux_->Screen();
}
