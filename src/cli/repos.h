// Connected repositories, as the listing, creation, pull and teleport commands need them.
#pragma once

#include <vector>

#include "base/error.h"
#include "flow/commands.h"

namespace tolva::cli {

inline constexpr const char* kUnexpectedState = "Unexpected state, please report the bug.";

// The active connected repositories, in the service's order.
base::Result<std::vector<flow::Repository>> fetchRepos();

}  // namespace tolva::cli
