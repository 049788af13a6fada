// The session statuses the client knows by name: what `--status` accepts and which ones end a
// session. The service may send others; they are shown as they come and never end a wait.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/task.h"

namespace tolva::flow {

// The known statuses in the order a session usually passes through them.
const std::vector<TaskStatus>& KnownTaskStatuses();

// The known status whose display text, or identifier, is `name`, ignoring letter case and
// treating spaces, underscores and hyphens alike: "in progress", "IN_PROGRESS", "in-progress".
std::optional<TaskStatus> FindTaskStatus(std::string_view name);

// A final status: the session will not change any more.
bool IsFinalStatus(const TaskStatus& status);
// The final status of a session that did its work.
bool IsCompletedStatus(const TaskStatus& status);

}  // namespace tolva::flow
