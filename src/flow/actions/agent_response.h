// What the conversation gets from a list of activity steps: the agent's text, its plan and the
// local actions it asked for.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/actions/action.h"
#include "flow/activity.h"
#include "flow/api.h"
#include "flow/plan.h"

namespace tolva::flow::actions {

struct AgentResponse {
  std::string Speak;                             // Markdown
  std::vector<std::shared_ptr<Action>> Actions;  // to preview, confirm and execute, in order
  std::optional<flow::Plan> Plan;
  bool Failed = false;  // Speak is why the service could not be asked or did not answer
};

// Walks the steps oldest first: every requested local action (reading files, writing, modifying,
// shell, image, search, in that order within a step) and every web search becomes an action;
// the latest message and the latest plan win.
AgentResponse activityStepsToAgentResponse(const std::vector<ActivityStep>& steps);

AgentResponse ToAgentResponse(const ListActivitiesResponse& response);

}  // namespace tolva::flow::actions
