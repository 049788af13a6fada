// A task on the wire is a session in everything the user reads.
#pragma once

#include <string>
#include <vector>

#include "flow/activity.h"
#include "flow/time.h"

namespace tolva::flow {

using TaskOrigin = std::string;
inline constexpr const char* kTaskOriginUserCli = "TASK_ORIGIN_USER_CLI";
inline constexpr const char* kTaskOriginUserCliAsync = "TASK_ORIGIN_USER_CLI_ASYNC";

// A status identifier such as "IN_PROGRESS"; any value the service sends is kept and shown.
struct TaskStatus {
  std::string Value;

  // Display text: each underscore-separated word lower-cased with its first character in upper
  // case, joined by single spaces ("IN_PROGRESS" shows as "In Progress"); escape sequences and
  // control characters are left out.
  std::string String() const;
  bool operator==(const TaskStatus&) const = default;
};

struct Task {
  std::string ID;
  std::string Title;
  std::string Description;
  std::vector<ActivityStep> ActivitySteps;  // oldest first
  std::string SourceID;                     // "github/" + owner/name for GitHub sources
  flow::TaskStatus TaskStatus;
  std::optional<Time> CreatedAt;
  std::optional<Time> UpdatedAt;
  std::optional<Time> CompletedAt;
  flow::TaskOrigin TaskOrigin;

  // owner/name of the task's repository: SourceID without its "github/" prefix.
  std::string RepoFullName() const;
};

}  // namespace tolva::flow
