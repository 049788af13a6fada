// The turn under way in the conversation: where it is (its stage), the operation whose answer it
// waits for, and what it carries from stage to stage (the actions still to run, the one running,
// those done, the agent's plan).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/actions/action.h"
#include "flow/plan.h"
#include "term/commands.h"
#include "term/operation.h"
#include "theme/theme.h"
#include "tui/conversation/agent.h"

namespace tolva::tui {

// Where the conversation is: waiting for the user, for the agent, for an action's preview, for
// the user's approval, or for an action to finish. Only one of these is ever under way.
enum class turnStage { Idle, Thinking, Previewing, AwaitingApproval, Executing };
const char* turnStageName(turnStage stage);

// Each method that starts a stage starts a fresh operation and returns the command doing that
// stage's work, its answer tagged with the operation's id, so that a late answer of an earlier
// stage is told from the awaited one. Every change of stage is logged ("Conversation turn", with
// the stage), which is what scripts driving the program wait for.
class conversationTurn {
 public:
  turnStage stage() const { return stage_; }
  // The work under way (the request or the action); esc cancels it.
  const term::Operation& operation() const { return op_; }

  // Thinking: asks the agent.
  term::Cmd think(askAgentFunc ask, flow::RequestConfig config, std::shared_ptr<conversationSession> session,
                  std::string text);
  // Previewing: renders what the next pending action will do; it becomes the active one.
  term::Cmd previewNext(const theme::Theme& theme, int width);
  // AwaitingApproval: the user's yes or no decides.
  void awaitApproval() { enter(turnStage::AwaitingApproval); }
  // Executing: runs the active action.
  term::Cmd execute();
  // Idle: the turn is over; nothing it started is awaited any more.
  void end();

  // Whether a message for operation `op` is the answer the turn waits for in `expected`;
  // anything else is left over from work given up, and is logged and dropped.
  bool awaits(uint64_t op, turnStage expected, const char* type) const;

  // The actions the agent asked for and not yet previewed, the one previewed or running, and
  // those that ran in this turn, whose results go back to the agent together.
  std::vector<std::shared_ptr<flow::actions::Action>> pending;
  std::shared_ptr<flow::actions::Action> active;
  std::vector<std::shared_ptr<flow::actions::Action>> finished;
  // The agent's latest plan, while it has one.
  std::optional<flow::Plan> plan;
  // The running action's output, once it started; quitting waits for it to end.
  std::shared_ptr<flow::actions::ActionExecutionWriter> writer;

 private:
  void enter(turnStage stage);

  turnStage stage_ = turnStage::Idle;
  term::Operation op_;
};

}  // namespace tolva::tui
