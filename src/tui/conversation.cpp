/*
 * Carries a conversation with the agent from a sent text to an answer, an action preview and a
 * running action. The free functions build commands that do the slow work and return messages,
 * while conversationTurn records the current stage and numbers each command it starts. Every
 * message carries its command's number back, and awaits uses it to drop those that come too late.
 * Both askAgent and the command around it watch the context, so a cancelled request ends with the
 * cancellation text.
 */
#include "tui/conversation.h"

#include <condition_variable>
#include <thread>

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
  // Stored before any waiting, so after a cancelled or timed-out first turn the next text
  // continues this session instead of creating another.
  session.set(created->TaskID);
  if (ctx.waitFor(timing.firstWait)) return Says(kCancelledByUserText);
  // The limit starts after the first wait, so the longest polling time comes on top of it.
  auto deadline = std::chrono::steady_clock::now() + timing.pollLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto activities = flow::ListActivities(ctx, created->TaskID, config);
    // A failed listing is not reported here; it counts as no answer yet and is tried again until
    // the deadline.
    if (activities && !activities->ActivitySteps.empty()) return flow::actions::ToAgentResponse(*activities);
    if (ctx.waitFor(timing.pollInterval)) return Says(kCancelledByUserText);
  }
  return Says(kTimedOutText);
}

// Sends a follow-up text and answers with what the session holds from the last user activity
// onwards.
AgentResponse Continue(const base::Context& ctx, const std::string& text, const flow::RequestConfig& config,
                       const std::string& task_id) {
  flow::UserActivity activity;
  activity.UserContext = flow::UserContext{local::SystemBrief()};
  activity.FeedbackGiven = flow::FeedbackGiven{text};
  if (auto sent = flow::Interact(ctx, task_id, activity, config); !sent) return Fails(sent.error());
  auto activities = flow::ListActivities(ctx, task_id, config);
  if (!activities) return Fails(activities.error());
  const auto& steps = activities->ActivitySteps;
  // Searches backwards for the newest user step so that earlier turns are not shown again. With
  // five steps and user steps at 0 and 3, steps 3 and 4 are converted.
  for (size_t i = steps.size(); i-- > 0;) {
    if (steps[i].UserActivity) {
      return flow::actions::activityStepsToAgentResponse({steps.begin() + static_cast<long>(i), steps.end()});
    }
  }
  return Says(kNothingReturnedText);
}

// What the waiting command and the worker share: the answer, once there is one.
struct pendingAnswer {
  // Guards answer; the worker sets it and the waiting command reads it only while holding this
  // lock.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<AgentResponse> answer;
};

}  // namespace

// An empty session id means that no session exists yet, which is the only thing that separates a
// first message from a follow-up.
AgentResponse askAgent(const base::Context& ctx, const std::string& text, const flow::RequestConfig& config,
                       conversationSession& session, const conversationTiming& timing) {
  std::string id = session.id();
  if (id.empty()) return StartSession(ctx, text, config, session, timing);
  return Continue(ctx, text, config, id);
}

const char* turnStageName(turnStage stage) {
  switch (stage) {
    case turnStage::Idle: return "Idle";
    case turnStage::Thinking: return "Thinking";
    case turnStage::Previewing: return "Previewing";
    case turnStage::AwaitingApproval: return "AwaitingApproval";
    case turnStage::Executing: return "Executing";
  }
  return "";
}

// Runs the blocking ask on a detached thread and waits for its answer, a cancelled request or the
// end of the program, whichever comes first. The step is handed back untouched for awaits to
// check.
term::Cmd fetchModelResponse(askAgentFunc ask, flow::RequestConfig config, std::shared_ptr<conversationSession> session,
                             std::string text, base::Context ctx, std::optional<flow::Plan> plan, uint64_t step) {
  return [ask = std::move(ask), config = std::move(config), session = std::move(session), text = std::move(text),
          ctx = std::move(ctx), plan = std::move(plan), step]() -> term::Msg {
    auto pending = std::make_shared<pendingAnswer>();
    // The worker owns copies of everything it reads, so it may outlive this command.
    std::thread([pending, ask, config, session, text, ctx] {
      AgentResponse answer = ask(ctx, text, config, *session);
      std::lock_guard lock(pending->mu);
      pending->answer = std::move(answer);
      pending->cv.notify_all();
    }).detach();

    // Takes the lock although it changes nothing: without it, a cancellation between the waiter's
    // check and its sleep would notify nobody and be lost.
    auto wake = [pending] {
      std::lock_guard lock(pending->mu);
      pending->cv.notify_all();
    };
    const base::Context& program = term::CommandContext();
    // Registered before this thread takes the lock, because wake locks the same mutex and would
    // deadlock if it ran here while the lock was held.
    auto onCancel = ctx.onDone(wake);
    auto onQuit = program.onDone(wake);
    std::unique_lock lock(pending->mu);
    pending->cv.wait(lock, [&] { return pending->answer || ctx.done() || program.done(); });
    fetchModelResponseMsg msg;
    msg.step = step;
    // A cancelled request wins over the answer it provoked (the worker's call fails at once
    // with "context canceled" and may get here first).
    if (ctx.done() || !pending->answer) {
      msg.speak = kCancelledByUserText;
      // The plan passed in goes back unchanged, so a cancelled request does not lose it.
      msg.plan = plan;
    } else {
      msg.speak = std::move(pending->answer->Speak);
      msg.failed = pending->answer->Failed;
      msg.plan = std::move(pending->answer->Plan);
      msg.actions = std::move(pending->answer->Actions);
    }
    lock.unlock();
    LogSending("fetchModelResponseMsg");
    return msg;
  };
}

// The theme is copied into the command, so the preview does not depend on the caller's object
// still existing when it runs.
term::Cmd consumeAction(std::shared_ptr<flow::actions::Action> action, const theme::Theme& theme, int width, uint64_t step) {
  return [action = std::move(action), theme, width, step]() -> term::Msg {
    consumeActionMsg msg{action->RenderExecutePreview(theme, width), action->NeedConfirmation(), action, step};
    LogSending("consumeActionMsg");
    return msg;
  };
}

term::Cmd executeAction(std::shared_ptr<flow::actions::Action> action, base::Context ctx, uint64_t step) {
  return [action = std::move(action), ctx = std::move(ctx), step]() -> term::Msg {
    auto writer = action->Execute(ctx, flow::actions::kExecuteTimeout);
    LogSending("actionExecutingMsg");
    return actionExecutingMsg{std::move(writer), step};
  };
}

// Waits for output newer than `seen` and returns the writer for the next look. With no change, a
// message still goes out after kActionIdleWake.
term::Cmd watchAction(std::shared_ptr<flow::actions::ActionExecutionWriter> writer, uint64_t seen, uint64_t step) {
  return [writer = std::move(writer), seen, step]() -> term::Msg {
    auto start = std::chrono::steady_clock::now();
    uint64_t now = writer->WaitForChange(seen, start + kActionIdleWake);
    // Output is arriving: let a frame's worth gather, unless the action ends first.
    if (now != seen) writer->WaitUntilDone(start + kActionFrame);
    return actionExecutingMsg{writer, step};
  };
}

// Joins the results in the order of the list under one heading; an empty list gives the heading
// alone.
std::string executionResultsMessage(const std::vector<std::shared_ptr<flow::actions::Action>>& finished) {
  std::string out = kResultsHeading;
  for (const auto& action : finished) out += action->GetExecutionResultForModel();
  return out;
}

void conversationTurn::enter(turnStage stage) {
  if (stage == stage_) return;
  stage_ = stage;
  log::Info("Conversation turn", "stage", turnStageName(stage));
}

// Raising step_ makes messages of earlier commands stale: if the last step was 4, this request
// gets 5 and a late message carrying 4 is dropped by awaits.
term::Cmd conversationTurn::think(askAgentFunc ask, flow::RequestConfig config,
                                  std::shared_ptr<conversationSession> session, std::string text, base::Context ctx,
                                  std::optional<flow::Plan> plan) {
  enter(turnStage::Thinking);
  return fetchModelResponse(std::move(ask), std::move(config), std::move(session), std::move(text), std::move(ctx),
                            std::move(plan), ++step_);
}

term::Cmd conversationTurn::preview(std::shared_ptr<flow::actions::Action> action, const theme::Theme& theme,
                                    int width) {
  enter(turnStage::Previewing);
  return consumeAction(std::move(action), theme, width, ++step_);
}

term::Cmd conversationTurn::execute(std::shared_ptr<flow::actions::Action> action, base::Context ctx) {
  enter(turnStage::Executing);
  return executeAction(std::move(action), std::move(ctx), ++step_);
}

// Both checks are needed: enter changes the stage without raising step_, so a message with the
// current number can still belong to a stage that was left.
bool conversationTurn::awaits(uint64_t step, turnStage expected, const char* type) const {
  if (step == step_ && stage_ == expected) return true;
  log::Debug("Dropping a late conversation message", "type", type, "step", step, "stage", turnStageName(stage_));
  return false;
}

}  // namespace tolva::tui
