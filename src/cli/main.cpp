#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "base/settings.h"
#include "cli/exit_status.h"
#include "cli/run.h"
#include "cli/terminal_text.h"
#include "flow/update/selfupdate.h"

namespace {

// The update check runs before the command line is parsed, so it looks for itself whether
// standard output is read by a program: JSON (`--json`) or a completion script that a shell
// sources (`completion`) must not get the check's failure there.
bool OutputIsForAProgram(const std::vector<std::string>& args) {
  if (args.size() > 1 && args[1] == "completion") return true;
  auto end = std::find(args.begin(), args.end(), "--");
  return std::any_of(args.begin(), end, [](const std::string& a) { return a == "--json" || a.starts_with("--json="); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The update check comes before anything else; a successful update ends the process.
  if (auto st = tolva::flow::update::SelfUpdate(tolva::base::Version()); !st) {
    bool json = OutputIsForAProgram(args);
    std::FILE* to = json ? stderr : stdout;
    std::string message = json ? tolva::cli::ForStderr(st.error().message()) : tolva::cli::ForStdout(st.error().message());
    fmt::print(to, "Self update failed, error: {}\n", message);
    std::fflush(to);
  }
  int status = tolva::cli::Execute(args);
  std::fflush(stdout);
  if (status == tolva::cli::kExitInterrupted) {
    // End the way ctrl+c ends a program, so that a calling shell or script stops too.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
  return status;
}
