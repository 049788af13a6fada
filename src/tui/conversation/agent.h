// The conversation's work off the loop: the messages that carry it through the event loop, and
// the commands that ask the agent, prepare an action's preview, run an action and follow its
// output.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "flow/actions/action.h"
#include "flow/actions/agent_response.h"
#include "flow/plan.h"
#include "flow/request_config.h"
#include "term/commands.h"
#include "theme/theme.h"

namespace tolva::tui {

inline constexpr const char* kThinkingText = "Thinking... (Esc to cancel)";
inline constexpr const char* kExecutingText = "Executing... (Esc to cancel)";
inline constexpr const char* kAcceptPlanText = "Let's go with the plan.";
inline constexpr const char* kRejectedText = "The user rejected the proposal.";
inline constexpr const char* kResultsHeading = "Here are the execution results of previous commands:\n";
inline constexpr const char* kCancelledByUserText = "The request was cancelled by the user";
inline constexpr const char* kTimedOutText = "Sorry, the request timed out.";
inline constexpr const char* kSkippedText = "Skipped: the proposed operation was not run.";
inline constexpr const char* kNothingReturnedText = "<The agent didn't return anything>";

// Each message of the conversation carries the id of the operation that asked for it (`op`);
// the loop drops one that is not the answer it waits for, so a late answer never lands in a
// later turn.

// The agent's answer, back on the loop.
struct fetchModelResponseMsg {
  std::string speak;
  bool failed = false;  // `speak` is the service's error, not the agent's answer
  std::optional<flow::Plan> plan;
  std::vector<std::shared_ptr<flow::actions::Action>> actions;
  uint64_t op = 0;
};
// An action's preview is ready.
struct consumeActionMsg {
  std::string preview;
  bool needConfirmation = false;
  std::shared_ptr<flow::actions::Action> action;
  uint64_t op = 0;
};
// A running action's output may have changed.
struct actionExecutingMsg {
  std::shared_ptr<flow::actions::ActionExecutionWriter> writer;
  uint64_t op = 0;
};
struct actionExecutedMsg {
  std::string result;
  uint64_t op = 0;
};

// The session the conversation talks to. The worker that creates it writes the id from its own
// thread; the loop reads it from here, so the id survives a cancelled first request.
class conversationSession {
 public:
  std::string id() const {
    std::lock_guard lock(mu_);
    return id_;
  }
  void set(std::string id) {
    std::lock_guard lock(mu_);
    id_ = std::move(id);
  }

 private:
  mutable std::mutex mu_;
  std::string id_;
};

// How long a new session is given before its first answer counts as missing.
struct conversationTiming {
  std::chrono::milliseconds firstWait{3000};
  std::chrono::milliseconds pollInterval{1000};
  std::chrono::milliseconds pollLimit{60000};
};

// The agent as the loop sees it: given the text and the session, an answer. It runs on a worker
// thread and must give up soon after `ctx` ends.
using askAgentFunc = std::function<flow::actions::AgentResponse(
    const base::Context& ctx, const std::string& text, const flow::RequestConfig& config, conversationSession& session)>;

// The real agent: creates the session on the first message (then waits for its first activity),
// later sends the text as feedback with the system brief and converts the steps from the last
// user activity on. Service errors come back as the answer's speech.
flow::actions::AgentResponse askAgent(const base::Context& ctx, const std::string& text, const flow::RequestConfig& config,
                                      conversationSession& session, const conversationTiming& timing = {});

// Asks `ask` and yields its answer, tagged `op`. The loop does not wait for it once `ctx` ends:
// it answers the cancellation itself (cancelledAnswer) and drops the late answer.
term::Cmd fetchModelResponse(askAgentFunc ask, flow::RequestConfig config, std::shared_ptr<conversationSession> session,
                             std::string text, base::Context ctx, uint64_t op);
// The answer that stands for a request given up: kCancelledByUserText, and the plan as it was.
fetchModelResponseMsg cancelledAnswer(std::optional<flow::Plan> plan, uint64_t op);

term::Cmd consumeAction(std::shared_ptr<flow::actions::Action> action, const theme::Theme& theme, int width, uint64_t op);

// Starts the action and yields its writer.
term::Cmd executeAction(std::shared_ptr<flow::actions::Action> action, base::Context ctx, uint64_t op);

// Waits until the writer changed since the change count `seen` (or is done), at most
// kActionIdleWake, and yields it again. While output streams in, messages come at most once a
// frame, so a flood of lines does not flood the loop; a quiet command costs one wake-up per
// kActionIdleWake.
inline constexpr std::chrono::milliseconds kActionIdleWake{500};
inline constexpr std::chrono::milliseconds kActionFrame{16};
term::Cmd watchAction(std::shared_ptr<flow::actions::ActionExecutionWriter> writer, uint64_t seen, uint64_t op);

// "Here are the execution results of previous commands:\n" and every non-empty result for the
// agent, in order, with nothing between them.
std::string executionResultsMessage(const std::vector<std::shared_ptr<flow::actions::Action>>& finished);

}  // namespace tolva::tui
