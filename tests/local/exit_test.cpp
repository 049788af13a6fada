// The refresher's tasks may still be running when the program returns from main. Only the
// interface starts them, so the test starts `tolva` without a sub-command where the interface
// cannot run (no terminal): start-up sets the tasks going, then the program ends at once with
// one error line. Runs it many times in a row, inside a checkout so that both tasks have work in
// flight at exit, and checks that no run crashes, hangs or reports a sanitizer error.
#include <gtest/gtest.h>

#include <chrono>

#include "fs/git_testing.h"
#include "testing/process.h"

using namespace tolva::testing;
using namespace std::chrono_literals;

TEST(ProcessExit, TwoHundredEarlyExitsWhileTheRefresherStarts) {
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
    ProcessResult r = RunProcess({TOLVA_BIN}, opts);
    bool one_error_line = r.err.rfind("Error: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
    bool ok = !r.timed_out && r.status == 1 && r.out.empty() && one_error_line;
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "run " << i << ": status " << r.status << (r.timed_out ? " (timed out)" : "") << "\nstdout:\n"
                    << r.out << "\nstderr:\n"
                    << r.err;
    }
  }
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("200 runs of tolva: %lld ms in all\n", static_cast<long long>(took.count()));
}
