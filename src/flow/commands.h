// The service work the interface runs off its event loop, one result message per command, and
// the same commands for the command-line tools. Cancelling the context makes a pending command
// return its cancellation result at once; the request behind it is torn down meanwhile.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "flow/api.h"
#include "flow/request_config.h"

namespace tolva::fs {
class GitUtil;
}

namespace tolva::flow {

// A connected repository as the interface lists it.
struct Repository {
  std::string FullName;  // owner/name
  std::string owner;
  std::string name;

  // The text the list widget filters on.
  std::string FilterValue() const { return FullName; }
  // The source id a new task names: "github/" + FullName.
  std::string ID() const { return "github/" + FullName; }
  bool operator==(const Repository&) const = default;
};

struct ShowTaskTableMsg {
  std::vector<Task> Tasks;
  std::optional<base::Error> Err;
};

struct SourcesFetchedMsg {
  std::vector<Repository> Repos;
  std::optional<base::Error> Err;
};

struct ShowLocalDiffMsg {
  std::string Diff;  // unified diff; empty without error when nothing was produced yet
  std::optional<base::Error> Err;
};

struct TaskCreatedMsg {
  std::string TaskID;
  std::optional<base::Error> Err;
};

// For the debug log.
void to_json(nlohmann::ordered_json& j, const Repository& r);
void to_json(nlohmann::ordered_json& j, const SourcesFetchedMsg& m);

// A unit of work that yields one message; the runtime runs it off the event loop.
template <typename Msg>
using Command = std::function<Msg()>;

// Why a description of nothing but white space is refused before any request.
inline constexpr const char* kEmptyDescriptionText = "The session description is empty.";

// The task list. A cancelled fetch yields nullopt: nothing for the model to handle, so the
// table keeps what it shows.
Command<std::optional<ShowTaskTableMsg>> FetchTaskList(const base::Context& ctx, const RequestConfig& config);
// The active GitHub repositories, in the service's order.
Command<SourcesFetchedMsg> FetchSourceList(const base::Context& ctx, const RequestConfig& config);
// The latest diff the task produced.
Command<ShowLocalDiffMsg> FetchLatestDiff(const base::Context& ctx, const RequestConfig& config, std::string task_id);
// A new task on `source_id` (Repository::ID) from `prompt` and the local commits.
Command<TaskCreatedMsg> CreateTask(const base::Context& ctx, const RequestConfig& config, std::string source_id,
                                   std::string prompt, std::vector<GitCommit> local_commits);

// The repository of the working directory, found by its owner/name exactly as written (case
// and all); nullopt outside a git repository or when the list lacks it.
std::optional<Repository> FindMatchingRepo(const std::vector<Repository>& repos);
// The same for the checkout `git` looks at; nullopt `git` means none could be opened.
std::optional<Repository> FindMatchingRepo(const std::vector<Repository>& repos, const std::optional<fs::GitUtil>& git);

// The repositories a source list offers: active sources with a GitHub part, in order.
std::vector<Repository> ActiveRepositories(const std::vector<Source>& sources);
// The diff of the last step that carried one: a progress update's cumulative patch, or else a
// completed task's commit patch. Empty when no step had one.
std::string LatestDiff(const std::vector<ActivityStep>& steps);

}  // namespace tolva::flow
