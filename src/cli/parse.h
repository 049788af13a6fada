#pragma once

#include <set>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tolva::cli {

// What the command line asked for.
struct Invocation {
  std::vector<const Command*> path;  // the root first, the chosen command last
  std::vector<std::string> args;     // positional arguments of the chosen command
  std::set<std::string> given;       // names of the flags that appeared on the command line
  bool help = false;                 // -h/--help was given: show the chosen command's help
};

// Parses argv against the tree, writing flag values into their targets. Unknown commands and
// flags, bad flag values and wrong argument counts are errors.
base::Result<Invocation> Parse(const Command& root, const std::vector<std::string>& argv);

}  // namespace tolva::cli
