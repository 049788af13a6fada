// Reading the user's answers from standard input.
#pragma once

#include <string>

#include "base/error.h"

namespace tolva::cli {

// Everything on standard input up to its end.
base::Result<std::string> ReadAllInput();

}  // namespace tolva::cli
