// Running a program from a test: arguments, extra environment, standard input, working
// directory; both outputs collected.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tolva::testing {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  bool timed_out = false;
};

struct ProcessOptions {
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) this process's environment
  std::vector<std::string> unset;                          // removed from the environment
  std::string input;                                       // written to standard input, then closed
  bool close_stdin = true;                                 // false: standard input is /dev/null
  std::string cwd;
  std::chrono::milliseconds timeout{60000};  // killed after this long (then timed_out is set)
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

}  // namespace tolva::testing
