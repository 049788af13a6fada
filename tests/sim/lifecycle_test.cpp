// Start-up, options, state kept across restarts, and shutdown.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// Returns the file's whole text. A file that cannot be opened also gives an empty string, so the
// caller must reject empty text before it searches for things that should be absent.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SimLifecycle, SeededAccountShowsSessionsAndTwoInstancesRunAtOnce) {
  SimProcess a, b;
  EXPECT_NE(a.Port(), b.Port());
  // The loop goes over pointers because SimProcess cannot be copied.
  for (const SimProcess* s : {&a, &b}) {
    auto res = s->Get("/v1/rindle/tasks", Bearer(s->MintToken()));
    ASSERT_EQ(res.status, 200);
    EXPECT_GE(res.Json()["tasks"].size(), 3u);
  }
}

TEST(SimLifecycle, StateSurvivesARestart) {
  TempDir dir;
  std::string state = dir.path() + "/state.json";
  std::string token, id;
  {
    // The inner scope ends with the destructor, which waits for the process to exit. Only then is
    // the file read and handed to the second process.
    SimProcess sim({"--state", state, "--no-seed-sessions"});
    token = sim.MintToken();
    auto res = sim.Post("/v1/rindle/tasks", R"({"description":"Keep me"})", "application/json", Bearer(token));
    id = res.Json()["taskId"];
    // The task has to finish before the restart, since the second process is checked for COMPLETED
    // straight away, without waiting.
    WaitForStatus(sim, token, id, {"COMPLETED"});
  }
  std::string text = ReadFile(state);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find(token), std::string::npos) << "tokens are stored as hashes";
  // The mask keeps just the read bit for others: mode 0600 gives 0 and passes, mode 0644 leaves
  // 0004 and fails.
  EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);

  SimProcess again({"--state", state});
  auto res = again.Get("/v1/rindle/tasks", Bearer(token));
  ASSERT_EQ(res.status, 200) << res.body;
  ASSERT_EQ(res.Json()["tasks"].size(), 1u);  // no seeds added to an existing state
  EXPECT_EQ(res.Json()["tasks"][0]["id"], id);
  EXPECT_EQ(res.Json()["tasks"][0]["taskStatus"], "COMPLETED");
}

// A raw socket is used because the HTTP helper returns only when a response is complete, which an
// endless one never is.
TEST(SimLifecycle, TerminationEndsOpenStreams) {
  SimProcess sim({"--no-seed-sessions"});
  // An endless animation is being watched when the sim is told to stop.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(sim.Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string req = "GET /fun/animation HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  char buf[512];
  // Waiting for the first bytes proves that the response has begun, so the stop signal meets a
  // stream in progress.
  ASSERT_GT(read(fd, buf, sizeof buf), 0);
  // If the open stream held the process up, Stop would fall back to SIGKILL after about 10 s and
  // return false.
  EXPECT_TRUE(sim.Stop());
  close(fd);
}

TEST(SimLifecycle, ClearErrorsForBadStartUps) {
  TempDir dir;
  std::string damaged = dir.path() + "/damaged.json";
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the sim starts.
  std::ofstream(damaged) << "{ not json";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {{{"--port", "70000"}, "--port"},
                        {{"--state", damaged}, "damaged"},
                        {{"--state", dir.path() + "/missing/state.json"}, "does not exist"},
                        {{"--state", dir.path()}, "not a regular file"},
                        {{"--bogus"}, "bogus"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The binary is run directly because the SimProcess constructor throws on a failed start,
    // while this test needs the exit code and both output streams.
    std::vector<std::string> args = {SimBinary(), "--data-dir", dir.path() + "/data"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunCmd(args, dir.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
  }
}

TEST(SimLifecycle, PortInUseIsReported) {
  // The constructor returns once the sim has reported its port, so the port is taken before the
  // second process tries it.
  SimProcess sim({"--no-seed-sessions"});
  TempDir dir;
  auto r = RunCmd({SimBinary(), "--port", std::to_string(sim.Port()), "--data-dir", dir.path()}, dir.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("--port 0"), std::string::npos) << r.err;
}

TEST(SimLifecycle, HelpDocumentsEveryOption) {
  TempDir dir;
  auto r = RunCmd({SimBinary(), "--help"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  // The list is kept by hand: a new option is covered only once its name is added here.
  for (const char* opt : {"--port", "--state", "--data-dir", "--step-ms", "--max-page-size", "--token-ttl", "--client-id",
                          "--client-secret", "--scope", "--release-version", "--release-platform", "--release-binary",
                          "--frame-ms", "--conversation-script"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace tolva::sim::testing
