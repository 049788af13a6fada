// Errors about one session, as the user reads them.
#pragma once

#include <string>

#include "base/error.h"

namespace tolva::cli {

// The service's "not found" for session `id` becomes "No session <id>." with where to find the
// ids (the service's own text goes to the log); other errors come back as they are.
base::Error SessionError(const std::string& id, const base::Error& err);

}  // namespace tolva::cli
