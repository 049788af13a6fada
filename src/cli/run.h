#pragma once

#include <string>
#include <vector>

namespace tolva::cli {

// Parses the command line, runs the start-up hook and the chosen command, prints any error as
// "Error: ..." on standard error, and returns the exit status: 0 on success, 1 on failure.
int Execute(const std::vector<std::string>& argv);

}  // namespace tolva::cli
