#include <fmt/format.h>

#include <cstdio>

#include "base/settings.h"
#include "cli/run.h"
#include "cli/terminal_text.h"
#include "flow/update/selfupdate.h"

int main(int argc, char** argv) {
  // The update check comes before anything else; a successful update ends the process.
  if (auto st = tolva::flow::update::SelfUpdate(tolva::base::Version()); !st) {
    fmt::print("Self update failed, error: {}\n", tolva::cli::ForStdout(st.error().message()));
    std::fflush(stdout);
  }
  std::vector<std::string> args(argv, argv + argc);
  int status = tolva::cli::Execute(args);
  std::fflush(stdout);
  return status;
}
