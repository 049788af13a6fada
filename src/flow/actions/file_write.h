// Writing a whole file for the agent's actions.
#pragma once

#include <string_view>

#include "base/error.h"

namespace tolva::flow::actions {

// Writes `data` to `path` ("~" expanded) in place (fs::WriteFileInPlace): an existing file keeps
// its owner and permission bits and must be writable, a new one gets 0644 less the umask.
// Missing directories are not created. Errors name the path.
base::Status WriteWholeFile(std::string_view path, std::string_view data);

}  // namespace tolva::flow::actions
