#pragma once

#include "cli/command.h"

namespace tolva::cli {

// The whole command tree of `tolva`, with every text, flag and action.
Command BuildCommandTree();

// Joins lines with single newlines, no newline after the last one.
std::string JoinLines(std::initializer_list<const char*> lines);

}  // namespace tolva::cli
