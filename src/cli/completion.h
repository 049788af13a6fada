#pragma once

#include <string>

#include "cli/command.h"

namespace tolva::cli {

// Completion scripts generated from the command tree. The zsh script rides on zsh's
// bash-completion emulation, so all three shells complete the same words.
std::string BashCompletion(const Command& root);
std::string ZshCompletion(const Command& root);
std::string FishCompletion(const Command& root);

}  // namespace tolva::cli
