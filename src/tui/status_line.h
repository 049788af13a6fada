// The status line under the session table: where the program works (the folder, the
// repository and the branch). The facts are read off the loop and reach the model as a message,
// so drawing a frame reads nothing of the file system.
#pragma once

#include <string>

#include "term/commands.h"
#include "theme/theme.h"

namespace tolva::tui {

struct statusFacts {
  std::string cwd;     // the working directory, the home folder shortened to "~"
  std::string repo;    // owner/name of the checkout, or empty
  std::string branch;  // its current branch, or empty
};

// Fresh facts, as a message.
struct statusFactsMsg {
  statusFacts facts;
};

// Reads the facts (from the local refresher's cache and the working directory).
term::Cmd readStatusFacts();

// " Working in: <cwd>\t<repo> (<branch>)", cut to one line of `width`.
std::string statusLineView(const statusFacts& facts, const theme::Theme& theme, int width);

}  // namespace tolva::tui
