// `tolva remote list` against the local service.
#include "e2e_fixture.h"

using namespace tolva::e2e;

namespace {

// A final newline adds no empty last entry, while an empty line in the middle is kept: "a\n\nb\n"
// gives "a", "", "b". Empty text gives no lines. The tests rely on this when they compare line
// counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Display columns of a line without escapes (the table's texts here are ASCII and "…").
size_t Columns(const std::string& line) {
  size_t n = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // Skips from the escape byte to the closing "m" of a colour sequence, and the outer loop then
    // steps over the "m". A bold "ID" with its reset therefore counts 2.
    if (line[i] == '\x1b') {
      while (i < line.size() && line[i] != 'm') ++i;
      continue;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the three
    // bytes of "…" make one column.
    if ((static_cast<unsigned char>(line[i]) & 0xc0) != 0x80) ++n;
  }
  return n;
}

class List : public E2E {
 protected:
  // `remote list --session` in a pseudo-terminal `columns` wide: its lines, without the
  // carriage returns the terminal adds.
  std::vector<std::string> ListAt(int columns, std::string* out = nullptr) {
    tolva::testing::ProcessOptions opts;
    opts.env = sim_.ClientEnv();
    opts.env.emplace_back("HOME", home_.str());
    opts.env.emplace_back("TOLVA_UPDATE_URL", "");
    opts.env.emplace_back("TERM", "xterm-256color");
    opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "NO_COLOR"};
    opts.cwd = home_.str();
    auto tty = tolva::testing::RunProcess(
        {"script", "-qec", "stty cols " + std::to_string(columns) + " rows 40; " + TOLVA_BIN + " remote list --session",
         "/dev/null"},
        opts);
    EXPECT_EQ(tty.status, 0) << tty.err << tty.out;
    std::erase(tty.out, '\r');
    if (out) *out = tty.out;
    return Lines(tty.out);
  }
};

}  // namespace

TEST_F(List, SessionsAsATableWhenPiped) {
  auto r = Tolva({"remote", "list", "--session", "--repo"});  // sessions win over repositories
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = Lines(r.out);
  auto tasks = Tasks();
  // One row per session plus the row of titles.
  ASSERT_EQ(lines.size(), tasks.size() + 1) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no colour escapes into a pipe";
  // 150 is the table's width without a terminal: the 140 cells of the columns and 10 of padding.
  for (const auto& line : lines) EXPECT_EQ(Columns(line), 150u) << line;
  // Titles centred in their columns, which share the 140 cells the padding leaves: ID in 21,
  // Description in 56, ..., Status in 20, whole at the right edge.
  EXPECT_EQ(lines[0].rfind("          ID          ", 0), 0u) << lines[0];
  // Status has 6 letters in 20 cells, so 7 spaces stand on each side. The eighth on the right is
  // padding, and it would be missing if the row were cut short.
  EXPECT_NE(lines[0].find("       Status        "), std::string::npos) << lines[0];
  for (size_t i = 0; i < tasks.size(); ++i) {
    std::string id = tasks[i]["id"];
    EXPECT_NE(lines[i + 1].find(id), std::string::npos) << "newest first, as the service sent them";
  }
  // The spaces around "unknown" in the check below make it a word of its own in the row.
  std::string without_repo = TaskId("Sketch a README");
  for (const auto& line : lines) {
    if (line.find(without_repo) != std::string::npos) { EXPECT_NE(line.find(" unknown "), std::string::npos) << line; }
  }
}

TEST_F(List, NoSessionsPrintsOnlyTheTitles) {
  // A fault of kind "status" can also carry a 200, which here serves an ordinary answer with an
  // empty list.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"kind", "status"}, {"status", 200},
                 {"body", "{\"tasks\": []}"}, {"contentType", "application/json"}});
  auto r = Tolva({"remote", "list", "--session"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_NE(lines[0].find("Description"), std::string::npos);
}

TEST_F(List, RepositoriesAndFailures) {
  auto repos = Tolva({"remote", "list", "--repo"});
  ASSERT_EQ(repos.status, 0) << repos.err;
  EXPECT_EQ(repos.out, "acme/widgets\nacme/legacy-api\nocto-org/hello-world\n");

  auto neither = Tolva({"remote", "list"});
  EXPECT_EQ(neither.status, 1);
  EXPECT_EQ(neither.out, "");
  EXPECT_EQ(neither.err, "Error: Must specify what to list\n");

  // Comes after the successful listing above, because both listings below must fail for want of a
  // client.
  SignOut();
  auto sessions = Tolva({"remote", "list", "--session"});
  EXPECT_EQ(sessions.status, 1);
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(sessions.err.rfind("Error: failed to list tasks: Trying to make a GET request without a valid client", 0), 0u)
      << sessions.err;
  auto names = Tolva({"remote", "list", "--repo"});
  EXPECT_EQ(names.err.rfind("Error: failed to list repos: Trying to make a GET request without a valid client", 0), 0u)
      << names.err;
}

TEST_F(List, TableFitsTheTerminal) {
  std::string out;
  auto lines = ListAt(100, &out);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(Columns(lines[0]), 100u) << lines[0];
  // The last column is not cut off at the terminal's edge.
  EXPECT_NE(lines[0].find("Status"), std::string::npos) << lines[0];
  EXPECT_NE(out.find("Completed"), std::string::npos) << out;
  EXPECT_NE(out.find('\x1b'), std::string::npos) << "a terminal gets colour";
}

// The id is what `teleport` and `remote pull --session` take: never cut, at any width the other
// columns can make room in; the description gives way first.
TEST_F(List, IdsAreNeverCut) {
  auto tasks = Tasks();
  for (int columns : {80, 120}) {
    SCOPED_TRACE(columns);
    auto lines = ListAt(columns);
    ASSERT_EQ(lines.size(), tasks.size() + 1);
    for (const auto& line : lines) EXPECT_EQ(Columns(line), static_cast<size_t>(columns)) << line;
    for (size_t i = 0; i < tasks.size(); ++i) {
      std::string id = tasks[i]["id"];
      EXPECT_NE(lines[i + 1].find(" " + id + " "), std::string::npos) << lines[i + 1];
    }
    EXPECT_NE(lines[0].find("Status"), std::string::npos) << lines[0];
  }
}
