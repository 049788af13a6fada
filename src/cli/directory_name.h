#pragma once

#include <string>

#include "base/error.h"

namespace tolva::cli {

// Teleport names directories after a session id and a repository name, both from the service.
// Such a name must be one plain entry of the working directory: never "." or "..", never a path.
base::Status CheckDirectoryName(const std::string& name, const std::string& session_id);

}  // namespace tolva::cli
