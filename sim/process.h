// Child processes run with an argument list, never through a shell.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tolva::sim {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct ProcessSpec {
  std::vector<std::string> args;  // args[0] is looked up on PATH
  std::string cwd;                // empty: the sim's working directory
  std::string input;              // written to the child's standard input
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) the sim's environment
  int timeoutMs = 0;  // > 0: the child is killed when it runs longer (exit code 128 + SIGKILL)
};

// Runs the process to completion. Fails only when it could not be started.
base::Result<ProcessResult> RunProcess(const ProcessSpec& spec);

// Runs git with an environment that ignores the user's and the system's configuration, so
// the sim behaves the same on every machine. A non-zero exit is an error carrying git's stderr.
base::Result<std::string> RunGit(const std::vector<std::string>& args, const std::string& cwd,
                                 const std::string& input = {},
                                 std::vector<std::pair<std::string, std::string>> env = {});

}  // namespace tolva::sim
