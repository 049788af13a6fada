// The start-up check's decision against release hosts that answer oddly, late or never.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "flow/update/install.h"
#include "flow/update/selfupdate.h"

namespace tolva::flow::update {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMetadataUrl = "http://127.0.0.1:9/tolva-cli/latest/metadata.yaml";
constexpr const char* kArchiveUrl = "http://127.0.0.1:9/tolva-cli/v2.0.0/tolva.tar.gz";
constexpr const char* kArchive = "not really an archive";

enum class Host { Answers, NeverAnswers, Dies };

// Serves `metadata` at the metadata address and a few bytes as the archive; or, for the
// metadata, never answers at all (not even when the request's context ends), or kills the
// process that asked.
class ReleaseHost final : public HttpClient {
 public:
  explicit ReleaseHost(std::string metadata, Host host = Host::Answers) : metadata_(std::move(metadata)), host_(host) {}

  base::Result<HttpResponse> Do(const base::Context&, HttpRequest request) override {
    if (request.URL == kArchiveUrl) return HttpResponse{.StatusCode = 200, .Body = kArchive};
    if (request.URL != kMetadataUrl) return HttpResponse{.StatusCode = 404, .Body = "not here"};
    if (host_ == Host::NeverAnswers) {
      for (;;) ::pause();
    }
    if (host_ == Host::Dies) ::raise(SIGKILL);
    return HttpResponse{.StatusCode = 200, .Body = metadata_};
  }

 private:
  std::string metadata_;
  Host host_;
};

// Whatever the check did, no process of it is left behind, running or waiting to be reaped.
void ExpectNoChildLeft() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(UpdateCheckTest, TheDecisionIsTheMetadatas) {
  const std::string entry = "platforms:\n  " + PlatformKey() + ": {url: \"" + kArchiveUrl + "\", checksum: abc}\n";
  struct Case {
    std::string metadata;
    std::string error;  // empty: up to date
  } cases[] = {
      {"latest: v1.0.0\n", ""},
      {R"({"latest":"v1.0.0","platforms":{}})", ""},
      {"latest: v0.9.0\n" + entry, "version check failed, please report the bug (remote: v0.9.0, local: v1.0.0)\n"},
      // The fields cross from the check as they were, separators and all.
      {"latest: \"1:2:v3\"\n", "version check failed, please report the bug (remote: 1:2:v3, local: v1.0.0)\n"},
      {"latest: v2.0.0\nplatforms: {other_arch: {url: x, checksum: y}}\n",
       "couldn't find corresponding version for " + PlatformKey() + "\n"},
      {R"({},"x")",
       "failed to unmarshal response as JSON and YAML: yaml: more than one document (line 1, column 3)"},
      // Last: the download starts the thread that keeps the deadlines, after which this process
      // can no longer fork the check.
      {"latest: v2.0.0\n" + entry,
       "failed to pass the checksum check, expected: abc, actual: " + Sha256Hex(kArchive)},
  };
  for (const auto& c : cases) {
    ReleaseHost host(c.metadata);
    auto outcome = CheckAndUpdate("v1.0.0", kMetadataUrl, host);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome) << c.metadata << ": " << outcome.error().message();
      EXPECT_EQ(*outcome, UpdateOutcome::UpToDate) << c.metadata;
    } else {
      ASSERT_FALSE(outcome) << c.metadata;
      EXPECT_EQ(outcome.error().message(), c.error) << c.metadata;
    }
    ExpectNoChildLeft();
  }
}

TEST(UpdateCheckTest, ACheckThatNeverDecidesIsGivenUpAtItsLimit) {
  ReleaseHost host("latest: v2.0.0\n", Host::NeverAnswers);
  auto outcome = CheckAndUpdate("v1.0.0", kMetadataUrl, host, 300ms);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "the update check did not finish within 0.3 s");
  ExpectNoChildLeft();
}

TEST(UpdateCheckTest, ACheckThatDiesIsAFailedCheck) {
  ReleaseHost host("latest: v2.0.0\n", Host::Dies);
  auto outcome = CheckAndUpdate("v1.0.0", kMetadataUrl, host);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message().rfind("the update check ended abnormally: ", 0), 0u) << outcome.error().message();
  ExpectNoChildLeft();
}

// The first child of `pid`, once it has one.
pid_t FirstChildOf(pid_t pid) {
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    if (children >> child) return child;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(UpdateCheckTest, ACheckDoesNotOutliveAProgramKilledDuringIt) {
  // Orphans come to this process, so the check's process can be watched after its program died.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ReleaseHost host("latest: v2.0.0\n", Host::NeverAnswers);
    (void)CheckAndUpdate("v1.0.0", kMetadataUrl, host, 60s);
    ::_exit(0);
  }
  pid_t check = FirstChildOf(program);
  ASSERT_NE(check, 0);
  ::kill(program, SIGKILL);
  ASSERT_EQ(::waitpid(program, nullptr, 0), program);

  // Left to itself the check would wait for its answer for ever.
  pid_t ended = 0;
  for (int tries = 0; tries < 1000 && ended == 0; ++tries) {
    ended = ::waitpid(check, nullptr, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(10ms);
  }
  if (ended == 0) {
    ::kill(check, SIGKILL);
    ::waitpid(check, nullptr, 0);
  }
  EXPECT_EQ(ended, check) << "the check went on after its program was killed";
}

}  // namespace
}  // namespace tolva::flow::update
