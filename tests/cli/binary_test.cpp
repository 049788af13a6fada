// Runs the real binary the way a user would, with HOME in a fresh directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using tolva::testing::ProcessResult;
using tolva::testing::ReadFile;

namespace {

// The test framework builds a new fixture for each test, so home_ starts without a state directory
// or log, and a test sees only what its own runs wrote.
class Binary : public ::testing::Test {
 protected:
  ProcessResult Tolva(const std::vector<std::string>& args) {
    tolva::testing::ProcessOptions opts;
    // HOME moves the state directory into the scratch directory, and the update URL is set to
    // empty instead of being left at its default.
    opts.env = {{"HOME", home_.str()}, {"TOLVA_UPDATE_URL", ""}};
    // Removed so that the child process does not inherit the session bus of the desktop the tests
    // run on.
    opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    opts.close_stdin = false;
    // The path of the binary comes first, as argv[0]; the caller passes only the arguments after
    // it.
    std::vector<std::string> argv{TOLVA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return tolva::testing::RunProcess(argv, opts);
  }

  tolva::testing::ScratchDir home_;
};

}  // namespace

TEST_F(Binary, VersionPreparesStateDirectoryAndWritesOneLogLine) {
  auto r = Tolva({"version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the output begins with this text.
  EXPECT_EQ(r.out.rfind("Version: v", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nOAuth Client ID: "), std::string::npos);
  auto commit_at = r.out.find("\nCommit: ");
  ASSERT_NE(commit_at, std::string::npos);
  // The text "\nCommit: " is 9 characters long, so the hash starts at commit_at + 9 and runs to
  // the next newline. The search for that newline starts at commit_at + 1 to step over the one
  // that begins the match.
  std::string commit = r.out.substr(commit_at + 9, r.out.find('\n', commit_at + 1) - commit_at - 9);
  EXPECT_EQ(commit.size(), 40u);
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
  EXPECT_TRUE(fs::is_directory(home_ / ".tolva/cache"));

  std::string log = ReadFile(home_ / ".tolva/cache/cli.log");
  ASSERT_FALSE(log.empty());
  // The log holds every command the agent ran: the user's alone, like the state directory.
  EXPECT_EQ(fs::status(home_ / ".tolva").permissions() & fs::perms::all, fs::perms::owner_all);
  // Mode 0600: no access for group or others.
  EXPECT_EQ(fs::status(home_ / ".tolva/cache/cli.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The ordered variant keeps keys as they appear in the text; the plain json type would sort them
  // and hide a wrong order.
  auto first = nlohmann::ordered_json::parse(log.substr(0, log.find('\n')));
  std::vector<std::string> keys;
  for (auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "level", "msg"}));
  EXPECT_EQ(first["level"], "INFO");
  EXPECT_EQ(first["msg"], "log file created");

  // Every run truncates the log: it holds only the latest run.
  Tolva({"version"});
  std::string again = ReadFile(home_ / ".tolva/cache/cli.log");
  // Both runs do the same work, so the line counts match; a log that was appended to would have
  // twice as many. Counts are compared because timestamps differ.
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), std::count(log.begin(), log.end(), '\n'));
}

TEST_F(Binary, FailuresPrintOneErrorLineAndExitOne) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"teleport"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"bogus"}, "Error: unknown command \"bogus\" for \"tolva\"\n"},
      {{"new", "--bogus"}, "Error: unknown flag: --bogus\n"},
  };
  // A missing argument, an unknown command and an unknown flag take the same route: one line on
  // standard error and status 1.
  for (const auto& c : cases) {
    auto r = Tolva(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];  // no usage text on failure
  }
}

TEST_F(Binary, HelpAndCompletionSucceed) {
  // Includes a bare "remote", which has subcommands but none chosen, and still succeeds with
  // output and nothing on standard error.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--help"}, {"new", "--help"}, {"remote", "list", "--help"}, {"help", "remote"}, {"remote"}, {"completion", "bash"}}) {
    auto r = Tolva(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_FALSE(r.out.empty()) << args[0];
  }
}

TEST_F(Binary, UnopenableLogFileIsReportedAndTheCommandStillRuns) {
  // A directory where the log file belongs cannot be opened for writing, whoever runs the test.
  fs::create_directories(home_ / ".tolva/cache/cli.log");
  // The run has to go on without its log: the notice comes first, then the normal version output,
  // and the status stays 0.
  auto r = Tolva({"version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("could not open log file: open " + (home_ / ".tolva/cache/cli.log").string() + ": is a directory\n", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("Version: "), std::string::npos);

  // Where standard output carries JSON, the notice goes to standard error instead.
  auto json = Tolva({"remote", "list", "--repo", "--json"});
  // Standard output stays empty so that a JSON reader is not handed the notice. The listing itself
  // also fails here, and its error line follows the notice on standard error.
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(json.err.rfind("could not open log file: open ", 0), 0u) << json.err;
  EXPECT_NE(json.err.find("\nError: failed to list repos: "), std::string::npos) << json.err;
}
