/*
 * Builds the address and, for the posting calls, the body of each service request, then hands them
 * to get or post, which run the exchange over config.Client and give back the decoded response or
 * an error. GetTask, Interact and ListActivities form their paths through TaskURL; CreateCliTask
 * and CreateTask meet in newTask, each with its own AgentSettings. The listing calls ask for one
 * page and do not follow further ones. Apart from the arguments, only the configured page size is
 * read.
 */
#include "flow/service.h"

#include <fmt/format.h>

#include "dottolva/config.h"
#include "flow/request.h"

namespace tolva::flow {
namespace {

// Task ids come from the service or the command line: encoded, an id stays one path segment.
std::string TaskURL(const RequestConfig& config, std::string_view task_id, std::string_view suffix = {}) {
  // Just the id is encoded. The suffix goes in as written, so that the colon of ":interact" and
  // the slash of "/activities" keep their meaning; pass fixed text there.
  return fmt::format("{}/tasks/{}{}", config.ApiUrl, PathSegment(task_id), suffix);
}

// All four fields have the same type and are filled by position, so a swapped pair still compiles:
// {"wendle", "5s", "120s", ...} sets plan_approval_wait to 5s and wait_for_user to 120s.
struct AgentSettings {
  const char* agent_name;
  const char* plan_approval_wait;
  const char* wait_for_user;
  const char* origin;
};

// The shared body of both creation paths.
base::Result<CreateTaskResponse> newTask(const base::Context& ctx, std::string_view source_id,
                                         std::string_view description, const std::vector<GitCommit>& local_commits,
                                         const AgentSettings& agent, const RequestConfig& config) {
  CreateTaskRequest req;
  // The title is the first line of the description: "Fix login\nSee log" gives "Fix login".
  // Without a newline, find returns npos and substr takes the whole text; a leading newline gives
  // an empty title.
  req.Title = std::string(description.substr(0, description.find('\n')));
  req.Description = std::string(description);
  req.SourceID = std::string(source_id);
  req.LocalCommits = local_commits;
  req.AgentConfig = AgentConfig{agent.agent_name, agent.plan_approval_wait, agent.wait_for_user};
  req.Metadata = Metadata{.TaskOrigin = agent.origin};
  return post<CreateTaskResponse>(ctx, config.Client, config.ApiUrl + "/tasks", req);
}

}  // namespace

int ListPageSize() { return dottolva::CurrentConfig().RequestConfig.ListSessionConfig.FetchLimit; }

base::Result<std::vector<Task>> ListTasks(const base::Context& ctx, const RequestConfig& config) {
  return ListTasks(ctx, config, ListPageSize());
}

base::Result<std::vector<Task>> ListTasks(const base::Context& ctx, const RequestConfig& config, int page_size) {
  auto resp = get<ListTasksResponse>(ctx, config.Client, config.ApiUrl + "/tasks",
                                     {{"page_size", std::to_string(page_size)}});
  if (!resp) return std::unexpected(resp.error());
  // Tasks is a member reached through resp, which a plain return would copy. The rest of the
  // response, including the token of the next page, is dropped.
  return std::move(resp->Tasks);
}

base::Result<GetTaskResponse> GetTask(const base::Context& ctx, std::string_view task_id, const RequestConfig& config) {
  return get<GetTaskResponse>(ctx, config.Client, TaskURL(config, task_id));
}

base::Result<InteractResponse> Interact(const base::Context& ctx, std::string_view task_id,
                                        const UserActivity& activity, const RequestConfig& config) {
  // The id travels twice: as given in the body and encoded in the path.
  InteractRequest req{.TaskID = std::string(task_id), .UserActivity = activity};
  return post<InteractResponse>(ctx, config.Client, TaskURL(config, task_id, ":interact"), req);
}

base::Result<ListActivitiesResponse> ListActivities(const base::Context& ctx, std::string_view task_id,
                                                    const RequestConfig& config) {
  return get<ListActivitiesResponse>(ctx, config.Client, TaskURL(config, task_id, "/activities"));
}

base::Result<CreateTaskResponse> CreateCliTask(const base::Context& ctx, std::string_view description,
                                               const RequestConfig& config) {
  static constexpr AgentSettings kConversation{"brisco", "", "", kTaskOriginUserCli};
  return newTask(ctx, "", description, {}, kConversation, config);
}

base::Result<CreateTaskResponse> CreateTask(const base::Context& ctx, std::string_view source_id,
                                            std::string_view description, const std::vector<GitCommit>& local_commits,
                                            const RequestConfig& config) {
  static constexpr AgentSettings kAsync{"wendle", "5s", "120s", kTaskOriginUserCliAsync};
  return newTask(ctx, source_id, description, local_commits, kAsync, config);
}

base::Result<ListSourcesResponse> ListSources(const base::Context& ctx, const RequestConfig& config) {
  return get<ListSourcesResponse>(ctx, config.Client, config.ApiUrl + "/sources");
}

base::Status DeleteTask(const base::Context& ctx, std::string_view task_id, const RequestConfig& config) {
  // The request carries a list of ids, so a single deletion sends a list of one. The id sits in
  // the body and needs no path encoding.
  auto resp = post<DeleteTasksResponse>(ctx, config.Client, config.ApiUrl + "/tasks:delete",
                                        DeleteTasksRequest{{std::string(task_id)}});
  if (!resp) return std::unexpected(resp.error());
  return {};
}

}  // namespace tolva::flow
