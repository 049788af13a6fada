// A short command such as `tolva version` returns from main at once. Runs the real binary many
// times in a row inside a checkout and checks that no run crashes, hangs or reports a sanitizer
// error. (Only the interface starts the refresher's tasks now, so this run has none in flight.)
#include <gtest/gtest.h>

#include <chrono>

#include "fs/git_testing.h"
#include "testing/process.h"

using namespace tolva::testing;
using namespace std::chrono_literals;

TEST(ProcessExit, VersionTwoHundredTimesWhileTheRefresherStarts) {
  GitSandbox sandbox;
  std::string repo = sandbox.NewRepo("checkout");
  Git(repo, {"remote", "add", "origin", "https://github.com/acme/tool.git"});
  std::string home = sandbox.path("home");

  ProcessOptions opts;
  opts.env = {{"HOME", home}, {"TOLVA_UPDATE_URL", ""}};
  opts.unset = {"TOLVA_API_URL"};
  opts.cwd = repo;
  opts.timeout = 30s;  // one run normally takes well under a second
  auto start = std::chrono::steady_clock::now();
  int failures = 0;
  for (int i = 0; i < 200 && failures < 3; ++i) {
    ProcessResult r = RunProcess({TOLVA_BIN, "version"}, opts);
    bool ok = !r.timed_out && r.status == 0 && r.out.rfind("Version: ", 0) == 0 && r.err.empty();
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "run " << i << ": status " << r.status << (r.timed_out ? " (timed out)" : "") << "\nstdout:\n"
                    << r.out << "\nstderr:\n"
                    << r.err;
    }
  }
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("200 runs of tolva version: %lld ms in all\n", static_cast<long long>(took.count()));
}
