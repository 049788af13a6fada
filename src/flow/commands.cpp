/*
 * Wraps the service calls as commands: a caller gets a callable that, when run, performs the
 * request on a worker thread and returns a message with either the data or an error. The fetch and
 * create commands share awaitWorker, which blocks the calling thread until the result arrives or
 * the context ends. Pure helpers reduce the responses to what the messages carry, and
 * FindMatchingRepo picks the listed repository that the local git checkout belongs to.
 */
#include "flow/commands.h"

#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/channel.h"
#include "base/log.h"
#include "flow/service.h"
#include "fs/git_util.h"

namespace tolva::flow {
namespace {

// Runs `work` on a worker thread and waits for its result or for `ctx` to end, whichever comes
// first; nullopt means cancelled. The channel holds one result, so a worker that finishes after
// the wait was abandoned never blocks; its result is dropped with the channel.
template <typename Result>
std::optional<Result> awaitWorker(const base::Context& ctx, std::function<Result()> work) {
  // Owned jointly with the worker, because a detached worker may still call Send after this
  // function has returned.
  auto results = std::make_shared<base::Channel<Result>>(1);
  std::thread worker([results, work = std::move(work)] { results->Send(work()); });
  auto result = results->Receive(ctx);
  // The cancelled request fails fast, so its error may be in the channel by the time this
  // thread wakes; once the context has ended, the cancellation is the answer.
  if (ctx.done()) {
    // A std::thread destroyed while joinable terminates the program, so each way out must detach
    // or join. A result that did arrive is dropped here too.
    worker.detach();  // it ends on its own; nobody waits for it
    return std::nullopt;
  }
  // The worker has handed over its result and is ending: wait for it, so that nothing it holds
  // (the client among it) outlives the command.
  worker.join();
  return result;
}

}  // namespace

// The JSON library finds to_json by argument-dependent lookup, so these overloads belong in the
// namespace of their types. The one for SourcesFetchedMsg relies on this one to convert its Repos.
void to_json(nlohmann::ordered_json& j, const Repository& r) {
  j = {{"FullName", r.FullName}, {"owner", r.owner}, {"name", r.name}};
}

void to_json(nlohmann::ordered_json& j, const SourcesFetchedMsg& m) {
  // Without an error, Err is written as JSON null rather than left out.
  j = {{"Repos", m.Repos}, {"Err", m.Err ? nlohmann::ordered_json(m.Err->message()) : nlohmann::ordered_json()}};
}

std::vector<Repository> ActiveRepositories(const std::vector<Source>& sources) {
  std::vector<Repository> repos;
  for (const Source& s : sources) {
    const auto& gh = s.RindleSource.GitHubSource;
    // Skips inactive sources and those without GitHub data; the check on gh must come before it is
    // dereferenced below.
    if (s.SourceStatus != kSourceStatusActive || !gh) continue;
    repos.push_back(Repository{fmt::format("{}/{}", gh->RepoOwner, gh->RepoName), gh->RepoOwner, gh->RepoName});
  }
  return repos;
}

// Walks the steps in order and lets each patch overwrite the one before, so the last wins and the
// steps must come oldest first. With patches A, none, B the result is B; with no patch at all it
// is "".
std::string LatestDiff(const std::vector<ActivityStep>& steps) {
  std::string diff;
  for (const ActivityStep& step : steps) {
    if (!step.AgentActivity) continue;
    const AgentActivity& act = *step.AgentActivity;
    // Points into the step to avoid copying a diff that may be large; null means the step is of a
    // kind that carries no patch.
    const std::optional<Patch>* patch = nullptr;
    if (act.PlanStepProgressUpdated) {
      patch = &act.PlanStepProgressUpdated->CumulativePatch;
    } else if (act.TaskCompleted && act.TaskCompleted->Commit) {
      patch = &act.TaskCompleted->Commit->Patch;
    }
    // A progress step may come without a patch; it then leaves the earlier diff in place instead
    // of clearing it.
    if (patch != nullptr && patch->has_value()) diff = (*patch)->Unidiff;
  }
  return diff;
}

Command<std::optional<ShowTaskTableMsg>> FetchTaskList(const base::Context& ctx, const RequestConfig& config) {
  return [ctx, config]() -> std::optional<ShowTaskTableMsg> {
    // The worker's lambda takes its own copies of ctx and config, since after a cancellation it
    // can outlive both this call and the command.
    auto msg = awaitWorker<ShowTaskTableMsg>(ctx, [ctx, config] {
      auto tasks = ListTasks(ctx, config);
      if (!tasks) return ShowTaskTableMsg{{}, tasks.error()};
      return ShowTaskTableMsg{std::move(*tasks), std::nullopt};
    });
    // Cancellation yields no message at all here, unlike the commands below, which report it as an
    // error in their message.
    if (!msg) {
      base::log::Info("fetchTaskList is cancelled");
      return std::nullopt;
    }
    base::log::Debug("Sending message", "msg", "showTaskTableMsg", "len", msg->Tasks.size());
    return msg;
  };
}

Command<SourcesFetchedMsg> FetchSourceList(const base::Context& ctx, const RequestConfig& config) {
  return [ctx, config] {
    auto msg = awaitWorker<SourcesFetchedMsg>(ctx, [ctx, config] {
      auto resp = ListSources(ctx, config);
      if (!resp) return SourcesFetchedMsg{{}, resp.error()};
      return SourcesFetchedMsg{ActiveRepositories(resp->Sources), std::nullopt};
    });
    if (!msg) {
      base::log::Info("fetchSourceList is cancelled");
      return SourcesFetchedMsg{{}, base::Error("the request is cancalled")};
    }
    base::log::Debug("Sending message", "SourcesFetchedMsg", base::log::Lazy([&msg] {
      nlohmann::ordered_json j = *msg;
      // By default dump throws on invalid UTF-8; the replace handler substitutes such bytes, so an
      // odd repository name cannot make logging fail.
      return base::log::RawJSON{j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
    }));
    return std::move(*msg);
  };
}

Command<ShowLocalDiffMsg> FetchLatestDiff(const base::Context& ctx, const RequestConfig& config, std::string task_id) {
  return [ctx, config, task_id = std::move(task_id)] {
    auto msg = awaitWorker<ShowLocalDiffMsg>(ctx, [ctx, config, task_id] {
      auto resp = ListActivities(ctx, task_id, config);
      if (!resp) return ShowLocalDiffMsg{"", resp.error()};
      return ShowLocalDiffMsg{LatestDiff(resp->ActivitySteps), std::nullopt};
    });
    if (!msg) {
      base::log::Info("fetchLatestDiff is cancelled");
      return ShowLocalDiffMsg{"", base::Error("The request is cancelled")};
    }
    base::log::Debug("Sending message", "ShowLocalDiffMsg", msg->Diff);
    return std::move(*msg);
  };
}

Command<TaskCreatedMsg> CreateTask(const base::Context& ctx, const RequestConfig& config, std::string source_id,
                                   std::string prompt, std::vector<GitCommit> local_commits) {
  // Held behind a shared pointer so that copying the command or the worker's lambda does not copy
  // the prompt and every patch again.
  auto args = std::make_shared<std::tuple<std::string, std::string, std::vector<GitCommit>>>(
      std::move(source_id), std::move(prompt), std::move(local_commits));
  return [ctx, config, args] {
    auto msg = awaitWorker<TaskCreatedMsg>(ctx, [ctx, config, args] {
      const auto& [source, prompt, commits] = *args;
      // The argument order selects the service's CreateTask: this function's own overload takes
      // the config second, so the call does not recurse.
      auto resp = CreateTask(ctx, source, prompt, commits, config);
      if (!resp) return TaskCreatedMsg{"", resp.error()};
      return TaskCreatedMsg{std::move(resp->TaskID), std::nullopt};
    });
    if (!msg) {
      base::log::Info("CreateTask is cancelled");
      return TaskCreatedMsg{"", base::Error("the request is cancelled")};
    }
    base::log::Debug("Sending message", "taskCreatedMsg", msg->TaskID);
    return std::move(*msg);
  };
}

std::optional<Repository> FindMatchingRepo(const std::vector<Repository>& repos) {
  return FindMatchingRepo(repos, fs::NewGitUtil());
}

// The comparison is exact, including case, and the first match wins. An unusable git helper, a
// directory outside a repository and a list without a match all give nullopt, so callers can't
// tell them apart from the result.
std::optional<Repository> FindMatchingRepo(const std::vector<Repository>& repos, const std::optional<fs::GitUtil>& git) {
  if (!git || !git->IsGitRepo()) {
    base::log::Debug("Not in a git repository or failed to initialize git util");
    return std::nullopt;
  }
  std::string local = git->GetRepoFullName();
  base::log::Debug("Looking for matching repo", "localRepoFullName", local);
  for (const Repository& repo : repos) {
    if (repo.FullName == local) {
      base::log::Debug("Found exact match", "repo", repo.FullName);
      return repo;
    }
  }
  base::log::Debug("No matching repo found");
  return std::nullopt;
}

}  // namespace tolva::flow
