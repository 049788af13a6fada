// Writing a whole file for the agent's actions.
#pragma once

#include <string_view>

#include "base/error.h"

namespace tolva::flow::actions {

// Writes `data` to `path` ("~" expanded). The new content replaces the old in one step, so a
// failure (a full disk) leaves the old file whole; an existing file keeps its permission bits,
// a new one gets 0644 less the umask. Missing directories are not created.
base::Status WriteWholeFile(std::string_view path, std::string_view data);

}  // namespace tolva::flow::actions
