/*
 * Supplies the commands that carry one turn of the conversation with the agent. fetchModelResponse
 * runs the ask function and reports its answer; consumeAction prepares an action's preview,
 * executeAction starts it and yields its writer, and watchAction waits on that writer for output.
 * Each command captures what it needs and returns a message carrying the op it was given, so the
 * receiver can tell which operation the message belongs to. executionResultsMessage joins the
 * results of finished actions into one text for the model.
 */
#include "tui/conversation/agent.h"

#include "base/log.h"
#include "flow/service.h"
#include "local/local.h"

namespace tolva::tui {
namespace {

namespace log = base::log;
using flow::actions::AgentResponse;

void LogSending(const char* type) { log::Debug("Sending message", type, type); }

AgentResponse Says(std::string text) {
  AgentResponse r;
  r.Speak = std::move(text);
  return r;
}

// The service failed: the text is its error, not the agent speaking.
AgentResponse Fails(const base::Error& err) {
  AgentResponse r = Says(err.message());
  r.Failed = true;
  return r;
}

// The first message: a new session, then its first answer once the agent has written anything.
AgentResponse StartSession(const base::Context& ctx, const std::string& text, const flow::RequestConfig& config,
                           conversationSession& session, const conversationTiming& timing) {
  auto created = flow::CreateCliTask(ctx, text, config);
  if (!created) return Fails(created.error());
  // Stored before any waiting: after a cancel or timeout below, the next askAgent finds this id
  // and continues the session instead of creating a second one.
  session.set(created->TaskID);
  if (ctx.waitFor(timing.firstWait)) return Says(kCancelledByUserText);
  // Counted from after the first wait, and tested only before a request, so the total time can
  // exceed pollLimit.
  auto deadline = std::chrono::steady_clock::now() + timing.pollLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto activities = flow::ListActivities(ctx, created->TaskID, config);
    // A failed listing counts as an empty one: polling goes on until the deadline.
    if (activities && !activities->ActivitySteps.empty()) return flow::actions::ToAgentResponse(*activities);
    if (ctx.waitFor(timing.pollInterval)) return Says(kCancelledByUserText);
  }
  return Says(kTimedOutText);
}

AgentResponse Continue(const base::Context& ctx, const std::string& text, const flow::RequestConfig& config,
                       const std::string& task_id) {
  flow::UserActivity activity;
  activity.UserContext = flow::UserContext{local::SystemBrief()};
  activity.FeedbackGiven = flow::FeedbackGiven{text};
  if (auto sent = flow::Interact(ctx, task_id, activity, config); !sent) return Fails(sent.error());
  auto activities = flow::ListActivities(ctx, task_id, config);
  if (!activities) return Fails(activities.error());
  const auto& steps = activities->ActivitySteps;
  // Searches backwards for the latest user step and answers with everything from it on: of five
  // steps with user steps at 0 and 3, steps 3 and 4 are used. Testing i before decrementing it
  // ends the loop at zero without wrapping.
  for (size_t i = steps.size(); i-- > 0;) {
    if (steps[i].UserActivity) {
      return flow::actions::activityStepsToAgentResponse({steps.begin() + static_cast<long>(i), steps.end()});
    }
  }
  return Says(kNothingReturnedText);
}

}  // namespace

AgentResponse askAgent(const base::Context& ctx, const std::string& text, const flow::RequestConfig& config,
                       conversationSession& session, const conversationTiming& timing) {
  std::string id = session.id();
  if (id.empty()) return StartSession(ctx, text, config, session, timing);
  return Continue(ctx, text, config, id);
}

term::Cmd fetchModelResponse(askAgentFunc ask, flow::RequestConfig config, std::shared_ptr<conversationSession> session,
                             std::string text, base::Context ctx, uint64_t op) {
  return [ask = std::move(ask), config = std::move(config), session = std::move(session), text = std::move(text),
          ctx = std::move(ctx), op]() -> term::Msg {
    AgentResponse answer = ask(ctx, text, config, *session);
    fetchModelResponseMsg msg;
    msg.op = op;
    msg.speak = std::move(answer.Speak);
    msg.failed = answer.Failed;
    msg.plan = std::move(answer.Plan);
    msg.actions = std::move(answer.Actions);
    LogSending("fetchModelResponseMsg");
    return msg;
  };
}

fetchModelResponseMsg cancelledAnswer(std::optional<flow::Plan> plan, uint64_t op) {
  fetchModelResponseMsg msg;
  msg.op = op;
  msg.speak = kCancelledByUserText;
  msg.plan = std::move(plan);
  return msg;
}

// The theme is captured by value, so the command does not depend on the caller's object when it
// runs later.
term::Cmd consumeAction(std::shared_ptr<flow::actions::Action> action, const theme::Theme& theme, int width, uint64_t op) {
  return [action = std::move(action), theme, width, op]() -> term::Msg {
    consumeActionMsg msg{action->RenderExecutePreview(theme, width), action->NeedConfirmation(), action, op};
    LogSending("consumeActionMsg");
    return msg;
  };
}

term::Cmd executeAction(std::shared_ptr<flow::actions::Action> action, base::Context ctx, uint64_t op) {
  return [action = std::move(action), ctx = std::move(ctx), op]() -> term::Msg {
    auto writer = action->Execute(ctx, flow::actions::kExecuteTimeout);
    LogSending("actionExecutingMsg");
    return actionExecutingMsg{std::move(writer), op};
  };
}

term::Cmd watchAction(std::shared_ptr<flow::actions::ActionExecutionWriter> writer, uint64_t seen, uint64_t op) {
  return [writer = std::move(writer), seen, op]() -> term::Msg {
    // Both deadlines count from start. A change that comes after kActionFrame has passed is
    // therefore reported without further gathering, and when nothing changes the message still
    // goes out after kActionIdleWake.
    auto start = std::chrono::steady_clock::now();
    uint64_t now = writer->WaitForChange(seen, start + kActionIdleWake);
    // Output is arriving: let a frame's worth gather, unless the action ends first.
    if (now != seen) writer->WaitUntilDone(start + kActionFrame);
    return actionExecutingMsg{writer, op};
  };
}

// Results follow the heading in list order with nothing added between them; an empty list gives
// the heading alone.
std::string executionResultsMessage(const std::vector<std::shared_ptr<flow::actions::Action>>& finished) {
  std::string out = kResultsHeading;
  for (const auto& action : finished) out += action->GetExecutionResultForModel();
  return out;
}

}  // namespace tolva::tui
