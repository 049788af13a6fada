// The service calls: thin functions over get and post. Each returns the request machinery's
// error unchanged when the exchange fails, and keeps no state, so any number may run at once.
#pragma once

#include <string_view>
#include <vector>

#include "flow/api.h"
#include "flow/request_config.h"

namespace tolva::flow {

// The configured size of a task list page (request_config.list_session_config.fetch_limit,
// 50 unless the configuration file says otherwise), read at each call.
int ListPageSize();

// One page of tasks, newest first as the service orders them. An empty list is no error.
base::Result<std::vector<Task>> ListTasks(const base::Context& ctx, const RequestConfig& config);
base::Result<std::vector<Task>> ListTasks(const base::Context& ctx, const RequestConfig& config, int page_size);

base::Result<GetTaskResponse> GetTask(const base::Context& ctx, std::string_view task_id, const RequestConfig& config);

// Sends what the user did in the conversation to the task.
base::Result<InteractResponse> Interact(const base::Context& ctx, std::string_view task_id,
                                        const UserActivity& activity, const RequestConfig& config);

// The task's activity steps, oldest first; only the first page.
base::Result<ListActivitiesResponse> ListActivities(const base::Context& ctx, std::string_view task_id,
                                                    const RequestConfig& config);

// A task for the conversation mode: no repository, agent "brisco".
base::Result<CreateTaskResponse> CreateCliTask(const base::Context& ctx, std::string_view description,
                                               const RequestConfig& config);

// A task on a repository ("github/owner/name") with the local commits it should start from.
base::Result<CreateTaskResponse> CreateTask(const base::Context& ctx, std::string_view source_id,
                                            std::string_view description, const std::vector<GitCommit>& local_commits,
                                            const RequestConfig& config);

// The connected repositories; only the first page.
base::Result<ListSourcesResponse> ListSources(const base::Context& ctx, const RequestConfig& config);

base::Status DeleteTask(const base::Context& ctx, std::string_view task_id, const RequestConfig& config);

}  // namespace tolva::flow
