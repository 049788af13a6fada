#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "base/settings.h"
#include "cli/run.h"
#include "flow/update/selfupdate.h"

namespace {

// The update check runs before the command line is parsed, so it looks for `--json` itself: a
// script reading JSON from standard output must not get the check's failure there.
bool AsksForJSON(const std::vector<std::string>& args) {
  auto end = std::find(args.begin(), args.end(), "--");
  return std::any_of(args.begin(), end, [](const std::string& a) { return a == "--json" || a.starts_with("--json="); });
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// OpenSSL keeps an error state per thread, made in whichever thread first uses the library: with
// libcurl opened on the first request, that is the detached request worker, which may still be
// finishing when the program exits, and LeakSanitizer then counts a live thread's state as lost.
// libcrypto has no frame pointers, so such a report's stack ends in its allocator. The unit tests,
// which do not carry this, still check the program's own OpenSSL objects for leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:CRYPTO_zalloc\n"; }
// Tests compare standard error exactly: no list of the suppressions used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The update check comes before anything else; a successful update ends the process.
  if (auto st = tolva::flow::update::SelfUpdate(tolva::base::Version()); !st) {
    std::FILE* to = AsksForJSON(args) ? stderr : stdout;
    fmt::print(to, "Self update failed, error: {}\n", st.error().message());
    std::fflush(to);
  }
  int status = tolva::cli::Execute(args);
  std::fflush(stdout);
  return status;
}
