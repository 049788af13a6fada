// Reading the user's answers from standard input.
#pragma once

#include <string>

#include "base/error.h"

namespace tolva::cli {

// One word on one line. An empty line ("unexpected newline"), end of input ("EOF") or more than
// one word ("expected newline") is an error.
base::Result<std::string> ReadWord();

// Everything on standard input up to its end.
base::Result<std::string> ReadAllInput();

}  // namespace tolva::cli
