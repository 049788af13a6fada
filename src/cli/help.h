#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace tolva::cli {

// The help text of the last command of `path` (the root first), listing sub-commands
// alphabetically, its own flags, and the persistent flags it inherits.
std::string RenderHelp(const std::vector<const Command*>& path);

// The full name of the last command of `path`, such as "tolva remote list".
std::string CommandPath(const std::vector<const Command*>& path);

// Type word shown in help next to a flag ("string", "int"; empty for booleans) and its default.
std::string FlagType(const Flag& f);
std::string FlagDefault(const Flag& f);

}  // namespace tolva::cli
