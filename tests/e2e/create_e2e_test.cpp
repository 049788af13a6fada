// `tolva new` and `tolva remote new` against the local service.
#include "e2e_fixture.h"

using namespace tolva::e2e;

namespace {

class Create : public E2E {
 protected:
  // Gives the creation requests the service has recorded, in order of arrival, so back() is the
  // latest and the size counts attempts, failed ones included.
  std::vector<nlohmann::json> Creations() { return sim_.Requests("/v1/rindle/tasks", "POST"); }
  std::string Docs() const { return sim_.BaseUrl() + "/docs"; }
};

}  // namespace

TEST_F(Create, DescriptionFromArgumentsPipeOrFlag) {
  // The description is what the service must receive: separate arguments are joined with a line
  // break, while piped text or the flag's value is taken as one piece.
  struct Case {
    std::vector<std::string> args;
    std::string input, description;
  } cases[] = {
      {{"new", "--repo", "acme/widgets", "write unit tests", "for the parser"}, "", "write unit tests\nfor the parser"},
      // Arguments win over a pipe, which may belong to a loop around the command.
      {{"new", "--repo", "acme/widgets", "from the arguments"}, "left for the loop\n", "from the arguments"},
      {{"remote", "new", "--repo", "acme/widgets", "--session", "from the flag"}, "from the pipe\n", "from the flag"},
      {{"remote", "new", "--repo", "acme/widgets"}, "piped task", "piped task"},
      {{"remote", "new", "--repo", "acme/widgets", "two", "words"}, "", "two\nwords"},
  };
  for (const auto& c : cases) {
    auto r = Tolva(c.args, "", c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    auto sent = Creations().back()["json"];
    EXPECT_EQ(sent["description"], c.description);
    // The title is the first line of the description, so "two\nwords" gives "two". Without a line
    // break find() returns npos and the title is the whole text.
    EXPECT_EQ(sent["title"], c.description.substr(0, c.description.find('\n')));
    EXPECT_EQ(sent["sourceId"], "github/acme/widgets");
    EXPECT_EQ(sent["metadata"]["taskOrigin"], "TASK_ORIGIN_USER_CLI_ASYNC");
    // Looked up after the command has run. The list is newest first, so the session just made is
    // found before an older one with similar words.
    std::string id = TaskId(c.description);
    EXPECT_EQ(r.out, "Session is created.\nID: " + id + "\nTask: " + c.description + "\nURL: " + sim_.BaseUrl() +
                         "/session/" + id + "\n");
  }
}

// The help's own example: one session per line, none lost, none merged.
TEST_F(Create, TheHelpsLoopMakesOneSessionPerLine) {
  auto checkout = Clone("acme/widgets", "widgets");
  tolva::testing::WriteFile(checkout / "TODO.md", "first task\nsecond task\nthird task\n");
  // Tolva() starts the binary directly, but here a shell has to start it, so the same environment
  // is built by hand and the binary's path is passed in TOLVA.
  tolva::testing::ProcessOptions opts;
  opts.env = sim_.ClientEnv();
  opts.env.emplace_back("HOME", home_.str());
  opts.env.emplace_back("TOLVA_UPDATE_URL", "");
  opts.env.emplace_back("TOLVA", TOLVA_BIN);
  opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  opts.cwd = checkout.string();
  auto r = tolva::testing::RunProcess(
      {"/bin/sh", "-c", "cat TODO.md | while IFS= read -r line; do \"$TOLVA\" new \"$line\"; done"}, opts);
  ASSERT_EQ(r.status, 0) << r.err;
  // A pipe that ends at once without data must not turn the argument into an empty description.
  auto empty_pipe = tolva::testing::RunProcess({"/bin/sh", "-c", "true | \"$TOLVA\" new \"fix it\""}, opts);
  ASSERT_EQ(empty_pipe.status, 0) << empty_pipe.err;
  std::vector<std::string> sent;
  for (auto& c : Creations()) sent.push_back(c["json"]["description"]);
  // The loop starts one command after another, so the order is fixed and can be compared along
  // with the texts.
  EXPECT_EQ(sent, (std::vector<std::string>{"first task", "second task", "third task", "fix it"}));
}

TEST_F(Create, ParallelCreationsReportSuccessesAndFailures) {
  // One fault answers one request, so of the three sent at once a single one fails. Which one is
  // not fixed, so the checks below leave the session's number open.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "POST"}, {"kind", "status"}, {"status", 500},
                 {"body", "{\"error\":\"boom\"}"}});
  auto r = Tolva({"new", "--repo", "acme/widgets", "--parallel", "3", "three at once"});
  // A partial success exits with 0, and the failure is reported on standard output after the
  // sessions that were made.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("2 parallel sessions created successfully:\nTask: three at once\n\n", 0), 0u) << r.out;
  EXPECT_EQ(Creations().size(), 3u);
  auto failed_at = r.out.find("\n1 session(s) failed to create:\nSession #");
  ASSERT_NE(failed_at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": api error: status 500, content: {\"error\":\"boom\"}\n", failed_at), std::string::npos) << r.out;
  // Every success names its own session page.
  for (auto& t : Tasks()) {
    if (t["description"] == "three at once") {
      std::string id = t["id"];
      EXPECT_NE(r.out.find("  ID: " + id + "\n  URL: " + sim_.BaseUrl() + "/session/" + id + "\n\n"), std::string::npos);
    }
  }

  // With one session asked for, one failure means all failed. The exit status becomes 1 and an
  // error pointing to the setup page is added on standard error.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "POST"}, {"kind", "status"}, {"status", 403}, {"body", "no"}});
  auto all_failed = Tolva({"new", "--repo", "acme/widgets", "lonely"});
  EXPECT_EQ(all_failed.status, 1);
  EXPECT_EQ(all_failed.out, "\n1 session(s) failed to create:\nSession #1: api error: status 403, content: no\n");
  EXPECT_EQ(all_failed.err,
            "Error: all sessions failed to create. Please make sure you have finished the setup following " + Docs() + "\n");
}

TEST_F(Create, RejectsBadInputBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    // Defaults to no piped input, so just the case about piped white space has to set it.
    std::string input = "";
  } cases[] = {
      {{"new", "--parallel", "0", "x"}, "Error: The --parallel flag must be between 1 and 5.\n"},
      {{"remote", "new", "--parallel", "6", "--session", "x"}, "Error: The --parallel flag must be between 1 and 5.\n"},
      {{"new", "--repo", "acme/widgets"}, "Error: The session description is missing, you can pass it as an argument or via pipe.\n"},
      {{"remote", "new", "--repo", "acme/widgets"},
       "Error: The session description is missing, you can pass it via the --session flag.\n"},
      // Nothing but white space is no task: refused before the service is asked.
      {{"new", "--repo", "acme/widgets"}, "Error: The session description is empty.\n", "\n"},
      {{"new", "--repo", "acme/widgets", ""}, "Error: The session description is empty.\n"},
      {{"remote", "new", "--repo", "acme/widgets", "--session", " \t "}, "Error: The session description is empty.\n"},
  };
  for (const auto& c : cases) {
    auto r = Tolva(c.args, "", c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // The pattern covers every path below the prefix, so it would also catch a lookup of
  // repositories made before the input was checked.
  EXPECT_TRUE(sim_.Requests("/v1/rindle/*").empty());
}

TEST_F(Create, RepositoryFromWorkingDirectoryPathOrName) {
  // The directory's name has nothing in common with the repository's, so the name can come only
  // from the clone's git remote.
  auto checkout = Clone("acme/widgets", "work/some other name");
  auto from_cwd = Tolva({"new", "from the checkout"}, checkout.string());
  ASSERT_EQ(from_cwd.status, 0) << from_cwd.err;
  EXPECT_EQ(from_cwd.out.rfind("Using repository from working directory: acme/widgets\nSession is created.\n", 0), 0u)
      << from_cwd.out;

  // The flag also takes a path to a checkout, which must become the same source id as the full
  // name.
  auto from_path = Tolva({"new", "--repo", checkout.string(), "from a path"});
  ASSERT_EQ(from_path.status, 0) << from_path.err;
  EXPECT_EQ(Creations().back()["json"]["sourceId"], "github/acme/widgets");

  auto unknown = Tolva({"new", "--repo", "acme/nope", "x"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "Error: the repo acme/nope either doesn't exist on GitHub or is not connected to Tolva, please "
                         "make sure to follow " + Docs() + "\n\n");

  // Runs in the home directory, which is not a git repository, so there is nothing to derive a
  // name from.
  auto outside = Tolva({"new", "no repository here"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.err.rfind("Error: No --repo flag provided and the current working directory is not a git repository", 0), 0u);

  // Done last, because the sign-in is not restored and the commands above need it.
  SignOut();
  auto signed_out = Tolva({"new", "--repo", "acme/widgets", "x"});
  EXPECT_EQ(signed_out.status, 1);
  EXPECT_EQ(signed_out.err.rfind("Error: failed to list repos: Trying to make a GET request without a valid client", 0), 0u)
      << signed_out.err;
}
