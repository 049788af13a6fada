// A task's history: activity steps holding what the agent did (plans, progress, messages,
// requests to act on the user's machine) or what the user sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flow/change.h"
#include "flow/plan.h"
#include "flow/time.h"

namespace tolva::flow {

// The local actions the agent asks for; only their message fields live here.
struct ReadFilesAction {
  std::vector<std::string> Paths;  // a leading "~" means the home directory
};
struct WriteFileAction {
  std::string Path;
  std::string Content;
};
struct DiffBlock {
  std::string OldString;
  std::string NewString;
};
struct ModifyFileAction {
  std::string Path;
  std::vector<DiffBlock> DiffBlocks;
};
struct RunShellAction {
  std::string Command;
  int32_t MaxOutputChars = 0;
};
struct CreateImageAction {
  std::string Description;
  std::string Path;
  std::string Image;  // standard Base64 with padding
};
struct LocalSearchAction {
  std::string Dir;
  std::string Term;
  int32_t MaxOutputChars = 0;
};

struct PlanGenerated {
  std::optional<flow::Plan> Plan;
};
struct PlanStepProgressUpdated {
  std::optional<Patch> CumulativePatch;  // the whole change so far
};
struct TaskCompleted {
  std::optional<GitCommit> Commit;
};
struct TaskFailed {
  std::string UserVisibleFailureMessage;
};
struct AgentMessaged {
  std::string Text;  // Markdown
};
struct HalvicSearched {
  std::string Query;
  std::string Summary;
};
struct LocalExecutionRequested {
  std::optional<ReadFilesAction> ReadFiles;
  std::optional<WriteFileAction> WriteFile;
  std::optional<ModifyFileAction> ModifyFile;
  std::optional<RunShellAction> RunShell;
  std::optional<CreateImageAction> CreateImage;
  std::optional<LocalSearchAction> LocalSearch;
};

struct AgentActivity {
  std::optional<flow::PlanGenerated> PlanGenerated;
  std::optional<flow::PlanStepProgressUpdated> PlanStepProgressUpdated;
  std::optional<flow::TaskCompleted> TaskCompleted;
  std::optional<flow::TaskFailed> TaskFailed;
  std::optional<flow::AgentMessaged> AgentMessaged;
  std::optional<flow::HalvicSearched> HalvicSearched;
  std::optional<flow::LocalExecutionRequested> LocalExecutionRequested;
};

struct UserContext {
  std::string OSInfo;
};
struct FeedbackGiven {
  std::string Feedback;
};
struct ShellExecutionResult {
  std::string Stdout;
  std::string Stderr;
  int32_t ExitCode = 0;
};
struct LocalExecutionResult {
  std::string FreeFormText;
  std::optional<flow::ShellExecutionResult> ShellExecutionResult;
};
struct LocalExecutionResponse {
  std::vector<LocalExecutionResult> LocalExecutionResults;
};

// Something the user did; sent inside InteractRequest.
struct UserActivity {
  std::string ActivityStepID;
  std::optional<flow::UserContext> UserContext;
  std::optional<flow::FeedbackGiven> FeedbackGiven;
  std::optional<flow::LocalExecutionResponse> LocalExecutionResponse;
};

struct ActivityStep {
  std::string ID;
  std::optional<Time> CreatedAt;
  std::optional<flow::AgentActivity> AgentActivity;
  std::optional<flow::UserActivity> UserActivity;
};

}  // namespace tolva::flow
