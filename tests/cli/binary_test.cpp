// Runs the real binary the way a user would, with HOME in a fresh directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("tolva-bin-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override {
    fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(home_);
  }

  // Runs tolva with `args` (already shell-quoted) and an environment prefix.
  Outcome Tolva(const std::string& args, const std::string& env = "") {
    auto out = home_ / "stdout", err = home_ / "stderr";
    std::string cmd = "env -u TOLVA_API_URL HOME='" + home_.string() + "' TOLVA_UPDATE_URL= " + env + " " TOLVA_BIN " " +
                      args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    int raw = std::system(cmd.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  fs::path home_;
};

}  // namespace

TEST_F(Binary, VersionPreparesStateDirectoryAndWritesOneLogLine) {
  Outcome r = Tolva("version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Version: v", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nOAuth Client ID: "), std::string::npos);
  EXPECT_TRUE(fs::is_directory(home_ / ".tolva" / "cache"));

  std::string log = Slurp(home_ / ".tolva" / "cache" / "cli.log");
  ASSERT_FALSE(log.empty());
  auto first = nlohmann::ordered_json::parse(log.substr(0, log.find('\n')));
  std::vector<std::string> keys;
  for (auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "level", "msg"}));
  EXPECT_EQ(first["level"], "INFO");
  EXPECT_EQ(first["msg"], "log file created");

  // Every run truncates the log: it holds only the latest run.
  Tolva("version");
  std::string again = Slurp(home_ / ".tolva" / "cache" / "cli.log");
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), std::count(log.begin(), log.end(), '\n'));
}

TEST_F(Binary, FailuresPrintOneErrorLineAndExitOne) {
  struct Case {
    std::string args, err;
  } cases[] = {
      {"teleport", "Error: accepts 1 arg(s), received 0\n"},
      {"bogus", "Error: unknown command \"bogus\" for \"tolva\"\n"},
      {"new --bogus", "Error: unknown flag: --bogus\n"},
  };
  for (const auto& c : cases) {
    Outcome r = Tolva(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;  // no usage text on failure
  }
}

TEST_F(Binary, HelpAndCompletionSucceed) {
  for (std::string args : {"--help", "new --help", "remote list --help", "help remote", "remote", "completion bash"}) {
    Outcome r = Tolva(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_FALSE(r.out.empty()) << args;
  }
}

TEST_F(Binary, UnopenableLogFileIsReportedAndTheCommandStillRuns) {
  // A directory where the log file belongs cannot be opened for writing, whoever runs the test.
  fs::create_directories(home_ / ".tolva" / "cache" / "cli.log");
  Outcome r = Tolva("version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("could not open log file: open " + (home_ / ".tolva" / "cache" / "cli.log").string() +
                            ": is a directory\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("Version: "), std::string::npos);
}
