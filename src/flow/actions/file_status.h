// Telling a missing file apart from other failures, as the file actions report them.
#pragma once

#include <string_view>

#include "base/error.h"

namespace tolva::flow::actions {

// True when `path` ("~" expanded) names nothing; false when it exists or cannot be checked.
bool FileMissing(std::string_view path);

}  // namespace tolva::flow::actions
