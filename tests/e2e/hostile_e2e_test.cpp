// What a hostile or broken service can make the real binary do: escape sequences meant for the
// user's terminal, answers without end, answers that stop coming, YAML where JSON belongs.
#include <chrono>
#include <functional>

#include "e2e_fixture.h"

using namespace tolva::e2e;
using namespace std::chrono_literals;

namespace {

// A window title, a clipboard write, a cleared screen and a cursor moved up a line.
const std::string kEscapes = "\x1b]0;pwned\x07\x1b]52;c;ZXZpbA==\x07\x1b[2J\x1b[1A\x1b[2K";

class Hostile : public E2E {
 protected:
  // The answer the service gives now for `path`, with `edit` applied to every string in it.
  std::string Edited(const std::string& path, const std::function<void(std::string&)>& edit) {
    auto body = sim_.Get(path, {{"Authorization", "Bearer " + token_}}).Json();
    std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& j) {
      if (j.is_string()) {
        std::string s = j.get<std::string>();
        edit(s);
        j = s;
      } else if (j.is_structured()) {
        for (auto& item : j) walk(item);
      }
    };
    walk(body);
    return body.dump();
  }
  void Answer(const std::string& path, const std::string& body, int count = 1) {
    sim_.AddFault({{"path", path}, {"kind", "status"}, {"status", 200}, {"body", body},
                   {"contentType", "application/json"}, {"count", count}});
  }

  // Runs tolva on a terminal (a pseudo-terminal for both outputs); returns what it showed.
  tolva::testing::ProcessResult OnTerminal(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::string line = "exec '" TOLVA_BIN "'";
    for (const auto& a : args) line += " '" + a + "'";
    tolva::testing::ProcessOptions opts;
    opts.env = sim_.ClientEnv();
    opts.env.emplace_back("HOME", home_.str());
    opts.env.emplace_back("TOLVA_UPDATE_URL", "");
    opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    opts.cwd = cwd.empty() ? home_.str() : cwd;
    return tolva::testing::RunProcess({"script", "-qefc", line, "/dev/null"}, opts);
  }
};

bool HasEscape(const std::string& s) { return s.find('\x1b') != std::string::npos || s.find('\x07') != std::string::npos; }

void Poison(std::string& s) {
  for (const char* name : {"widgets", "legacy-api"}) {
    if (auto at = s.find(name); at != std::string::npos) s.insert(at + 3, kEscapes);
  }
}

}  // namespace

TEST_F(Hostile, NamesFromTheServiceCannotDriveTheTerminal) {
  std::string sources = Edited("/v1/rindle/sources", Poison);
  std::string tasks = Edited("/v1/rindle/tasks?page_size=50", Poison);
  ASSERT_NE(sources.find("\\u001b"), std::string::npos);  // JSON spells the escapes out

  Answer("/v1/rindle/sources", sources, 2);
  auto shown = OnTerminal({"remote", "list", "--repo"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_FALSE(HasEscape(shown.out)) << shown.out;
  EXPECT_NE(shown.out.find("acme/widgets"), std::string::npos) << shown.out;
  // Piped too: a script that prints the names on a terminal passes nothing of the service's on.
  auto piped = Tolva({"remote", "list", "--repo"});
  EXPECT_FALSE(HasEscape(piped.out)) << piped.out;
  EXPECT_NE(piped.out.find("acme/widgets\n"), std::string::npos) << piped.out;

  Answer("/v1/rindle/tasks", tasks, 2);
  auto table = OnTerminal({"remote", "list", "--session"});
  EXPECT_EQ(table.status, 0) << table.out;
  // The table's own colours may be there; nothing of the service's sequences is.
  for (const char* seq : {"pwned", "\x1b]", "\x07", "\x1b[2J", "\x1b[1A", "\x1b[2K"}) {
    EXPECT_EQ(table.out.find(seq), std::string::npos) << seq << "\n" << table.out;
  }
  auto pipedTable = Tolva({"remote", "list", "--session"});
  EXPECT_EQ(pipedTable.status, 0) << pipedTable.err;
  EXPECT_FALSE(HasEscape(pipedTable.out)) << pipedTable.out;
}

TEST_F(Hostile, PatchesAreExactWhenPipedAndHarmlessOnATerminal) {
  std::string id = TaskId("Add a spinner to the loading screen");
  std::string activities = Edited("/v1/rindle/tasks/" + id + "/activities", [](std::string& s) {
    if (s.starts_with("diff --git ")) s.insert(s.find('\n') + 1, kEscapes + "\r\n");
  });
  ASSERT_NE(activities.find("\\u001b"), std::string::npos);
  Answer("/v1/rindle/tasks/" + id + "/activities", activities, 2);
  auto piped = Tolva({"remote", "pull", "--session", id});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find(kEscapes + "\r\n"), std::string::npos);
  auto shown = OnTerminal({"remote", "pull", "--session", id});
  ASSERT_EQ(shown.status, 0) << shown.out;
  EXPECT_FALSE(HasEscape(shown.out)) << shown.out;
  EXPECT_NE(shown.out.find("diff --git "), std::string::npos) << shown.out;
}

TEST_F(Hostile, ErrorBodiesAreCutAndHarmless) {
  std::string body = "<html>" + kEscapes + std::string(20000, 'x') + "</html>";
  for (int i = 0; i < 2; ++i) {
    sim_.AddFault({{"path", "/v1/rindle/sources"}, {"kind", "status"}, {"status", 502}, {"body", body},
                   {"contentType", "text/html"}});
  }
  auto piped = Tolva({"remote", "list", "--repo"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_LT(piped.err.size(), 600u) << piped.err.size();
  EXPECT_NE(piped.err.find("xxx…"), std::string::npos) << piped.err;
  auto shown = OnTerminal({"remote", "list", "--repo"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_FALSE(HasEscape(shown.out)) << shown.out;
  EXPECT_NE(shown.out.find("Error: failed to list repos: api error: status 502, content: <html>"), std::string::npos)
      << shown.out;
}

TEST_F(Hostile, TheTeleportPromptCannotBeRewritten) {
  std::string id = TaskId("Upgrade flask to 3.0");
  std::string task = Edited("/v1/rindle/tasks/" + id, Poison);
  Answer("/v1/rindle/tasks/" + id, task);
  auto shown = OnTerminal({"teleport", id});  // standard input ends: the answer cannot be read
  EXPECT_FALSE(HasEscape(shown.out)) << shown.out;
  EXPECT_NE(shown.out.find("This will clone 'acme/leg"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Proceed? (y/n): "), std::string::npos) << shown.out;
}

// An answer without end fails at the size cap instead of exhausting memory.
TEST_F(Hostile, AnEndlessAnswerEndsInOneClearError) {
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"kind", "endless"}});
  auto r = Tolva({"remote", "list", "--session"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: failed to list tasks: failed to read response body: the answer is larger than the 64 MiB "
                   "accepted\n");
}

// An answer that stops coming is given up after the stall limit.
TEST_F(Hostile, AStalledAnswerIsGivenUp) {
  sim_.AddFault({{"path", "/v1/rindle/sources"}, {"kind", "stall"}});
  auto start = std::chrono::steady_clock::now();
  auto r = Tolva({"remote", "list", "--repo"});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: failed to list repos: failed to read response body: the transfer stalled: nothing arrived "
                   "for 10 s\n");
  EXPECT_LT(took, 40s);
}

// Service answers are JSON; YAML is not tried on them, so an alias bomb costs nothing.
TEST_F(Hostile, ServiceAnswersAreNeverReadAsYAML) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    std::string prev(1, static_cast<char>(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  bomb += "sources: *j\n";
  sim_.AddFault({{"path", "/v1/rindle/sources"}, {"kind", "status"}, {"status", 200}, {"body", bomb},
                 {"contentType", "application/yaml"}});
  auto start = std::chrono::steady_clock::now();
  auto r = Tolva({"remote", "list", "--repo"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: failed to list repos: The service sent an answer that is not JSON (status 200, content type "
                   "application/yaml).\n");
}
