/*
 * Flattens activity steps into a single AgentResponse in one pass, adding actions in step order
 * and overwriting the text and the plan as newer ones appear. A helper turns each requested local
 * operation into its action class. The actions are built here but not executed; that is left to
 * the holder of the response.
 */
#include "flow/actions/agent_response.h"

#include "flow/actions/file_actions.h"
#include "flow/actions/modify_file.h"
#include "flow/actions/search.h"
#include "flow/actions/shell.h"

namespace tolva::flow::actions {

namespace {

// The fields are tested independently, not as alternatives, so one request can yield several
// actions. Each message is copied into its action, which therefore doesn't depend on the steps
// staying alive.
void AppendLocalActions(const LocalExecutionRequested& req, std::vector<std::shared_ptr<Action>>& out) {
  if (req.ReadFiles) out.push_back(std::make_shared<ReadFilesAction>(*req.ReadFiles));
  if (req.WriteFile) out.push_back(std::make_shared<WriteFileAction>(*req.WriteFile));
  if (req.ModifyFile) out.push_back(std::make_shared<ModifyFileAction>(*req.ModifyFile));
  if (req.RunShell) out.push_back(std::make_shared<RunShellAction>(*req.RunShell));
  if (req.CreateImage) out.push_back(std::make_shared<CreateImageAction>(*req.CreateImage));
  if (req.LocalSearch) out.push_back(std::make_shared<LocalSearchAction>(*req.LocalSearch));
}

}  // namespace

AgentResponse activityStepsToAgentResponse(const std::vector<ActivityStep>& steps) {
  AgentResponse resp;
  for (const auto& step : steps) {
    if (!step.AgentActivity) continue;
    const AgentActivity& act = *step.AgentActivity;
    if (act.LocalExecutionRequested) AppendLocalActions(*act.LocalExecutionRequested, resp.Actions);
    if (act.HalvicSearched) {
      resp.Actions.push_back(
          std::make_shared<RealtimeKnowledgeAction>(act.HalvicSearched->Query, act.HalvicSearched->Summary));
    }
    // Assigned, not appended: messages "a" and then "b" leave "b", and a step without a message
    // keeps the earlier text.
    if (act.AgentMessaged) resp.Speak = act.AgentMessaged->Text;
    if (act.PlanGenerated) resp.Plan = act.PlanGenerated->Plan;
  }
  return resp;
}

AgentResponse ToAgentResponse(const ListActivitiesResponse& response) {
  return activityStepsToAgentResponse(response.ActivitySteps);
}

}  // namespace tolva::flow::actions
