/*
 * Presents a search the agent has already made: Execute hands back the stored summary as finished
 * output, and nothing is looked up here.
 */
#include <fmt/format.h>

#include "flow/actions/file_actions.h"

namespace tolva::flow::actions {

std::shared_ptr<ActionExecutionWriter> RealtimeKnowledgeAction::Execute(const base::Context&,
                                                                        std::chrono::milliseconds) {
  return ActionExecutionWriter::Finished(Result);
}

// Built from the query alone, so it needs no earlier Execute.
std::string RealtimeKnowledgeAction::GetExecutionResult() const {
  return fmt::format("Searching based on the query:\n{}", Query);
}

std::string RealtimeKnowledgeAction::GetExecutionResultForModel() const {
  return "The knowledge has been presented to the user.";
}

std::string RealtimeKnowledgeAction::String() const { return fmt::format("{}: {}", ActionType(), Query); }

}  // namespace tolva::flow::actions
