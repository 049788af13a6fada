// The request and response records of the service operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flow/activity.h"
#include "flow/change.h"
#include "flow/source.h"
#include "flow/task.h"

namespace tolva::flow {

struct ListTasksResponse {
  std::vector<Task> Tasks;
  std::string NextPageToken;  // read only where further pages are wanted
};

struct GetTaskResponse {
  std::optional<flow::Task> Task;
};

struct AgentConfig {
  std::string AgentName;
  std::string PlanApprovalWaitTime;             // a duration such as "5s"
  std::string TimeToWaitForUserBeforeSleeping;  // a duration such as "120s"
};

struct Metadata {
  std::string TaskOrigin;
  int64_t TaskCreatorPellID = 0;  // travels as a quoted decimal string
};

struct CreateTaskRequest {
  std::string Description;
  std::string Title;
  std::string SourceID;
  std::vector<GitCommit> LocalCommits;
  std::optional<flow::AgentConfig> AgentConfig;
  std::optional<flow::Metadata> Metadata;
};

struct CreateTaskResponse {
  std::string TaskID;
};

struct InteractRequest {
  std::string TaskID;
  std::optional<flow::UserActivity> UserActivity;
  int64_t TaskCreatorPellID = 0;  // travels as a bare JSON number
};

struct InteractResponse {
  std::vector<ActivityStep> ActivitySteps;
};

struct ListActivitiesResponse {
  std::vector<ActivityStep> ActivitySteps;  // oldest first
  std::string NextPageToken;                // read, never used: one page is enough
};

struct ListSourcesResponse {
  std::vector<Source> Sources;
  std::string NextPageToken;
};

struct DeleteTasksRequest {
  std::vector<std::string> TaskIDs;
};

// The service answers a deletion with any JSON object; nothing in it is read.
struct DeleteTasksResponse {};

}  // namespace tolva::flow
