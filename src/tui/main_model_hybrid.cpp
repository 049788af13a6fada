// Hybrid mode: the prompt sends what the user typed to the agent, and the agent's answers are
// printed, their plans followed and their actions previewed, approved, run and reported back.

#include <fmt/format.h>

#include "base/log.h"
#include "styling/ansi.h"
#include "term/operation.h"
#include "theme/render.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

// Cuts white space from both ends. Text made of nothing else comes back empty, which
// sendUserMessage takes as nothing to send. For "  ls -l \n", b is 2 and e is 6, so five
// characters from index 2 are kept: "ls -l".
std::string TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(kSpace);
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

void MainModel::setAgent(askAgentFunc ask) { ask_ = std::move(ask); }

std::string MainModel::lastMessage() const { return messages_.empty() ? "" : messages_.back(); }

// The error result means only that there is no renderer. A renderer that fails still yields a
// success, holding the stripped plain text, so agentLine prints it in the same way as rendered
// markdown.
base::Result<std::string> MainModel::tryRenderMarkdown(const std::string& text) const {
  if (!mdRenderer_) return std::unexpected(base::Error("no renderer"));
  auto rendered = mdRenderer_->Render(text);
  if (!rendered) {
    log::Warn("Failed to render markdown, showing the text as it is", "err", rendered.error());
    // The agent's text: none of its escape sequences reach the terminal.
    return styling::StripTerminalControls(text);
  }
  return *rendered;
}

void MainModel::agentLine(const std::string& text, std::vector<term::Cmd>& out) {
  auto rendered = tryRenderMarkdown(text);
  if (rendered) {
    printMessage(fmt::format("🦑: {}", *rendered), out);
  } else {
    // Reached only without a renderer; the text has then passed through no stripping yet, so it is
    // done here.
    printMessage(theme::RenderTolvaMessage(styling::StripTerminalControls(text), attr_->Theme, textarea_.Width()), out);
  }
}

// The session id the worker may have stored reaches the shared state here, on the loop.
void MainModel::syncSession() {
  std::string id = session_->id();
  // An empty id is skipped, so a session that has none yet does not wipe the TaskID already set.
  if (!id.empty() && id != attr_->RequestConfig.TaskID) attr_->RequestConfig.TaskID = id;
}

// Replaces cancelFunc_, so cancelRunning and endRunningWork reach only the operation started last.
// Callers hand the returned context to the work they start; work given another context would not
// stop with it.
base::Context MainModel::startOperation(const std::string& spinner) {
  toggleSpinner(true, spinner);
  auto ctx = term::NewOperation().context();
  cancelFunc_ = [ctx] { ctx.cancel(); };
  return ctx;
}

// Uses the function given to setAgent, or askAgent when none is set. The plan as it stands now
// goes along with the question, so callers update plan_ first.
term::Cmd MainModel::askTheAgent(const std::string& text, const base::Context& ctx) {
  askAgentFunc ask = ask_ ? ask_ : [](const base::Context& c, const std::string& t, const flow::RequestConfig& config,
                                       conversationSession& session) { return askAgent(c, t, config, session); };
  return turn_.think(std::move(ask), attr_->RequestConfig, session_, text, ctx, plan_);
}

term::Cmd MainModel::runAction(const std::shared_ptr<flow::actions::Action>& action) {
  base::Context ctx = startOperation(kExecutingText);
  return turn_.execute(action, ctx);
}

term::Cmd MainModel::sendUserMessage() {
  std::string value = TrimSpace(textarea_.Value());
  if (value.empty()) return nullptr;
  // Taken before the push, so it is the index of the user's own message: with three messages so
  // far it is 3, where the new one lands.
  turnStart_ = messages_.size();
  messages_.push_back(theme::RenderUserMessage(value, attr_->Theme, textarea_.Width()));
  textarea_.Reset();
  adjustTextareaHeight();
  history_.append(value);
  base::Context ctx = startOperation(kThinkingText);
  return term::Sequence(term::Println(lastMessage() + "\n"), planWidget_->spinner.Tick(), spinner_.Tick(),
                        askTheAgent(value, ctx));
}

// The queue must not be empty; both callers check that. Actions leave it from the front, so they
// are previewed and run one at a time in the order the agent gave them.
void MainModel::prepareNextAction(std::vector<term::Cmd>& out) {
  activeAction_ = pendingActions_.front();
  pendingActions_.erase(pendingActions_.begin());
  out.push_back(turn_.preview(activeAction_, attr_->Theme, textarea_.Width()));
}

term::Cmd MainModel::onModelResponse(const fetchModelResponseMsg& msg) {
  // Comes before the check below, so even an answer that is no longer awaited passes on the
  // session id.
  syncSession();
  // A late answer has to stop here: the spinner and cancelFunc_ cleared below may by then belong
  // to a newer operation.
  if (!turn_.awaits(msg.step, turnStage::Thinking, "fetchModelResponseMsg")) return nullptr;
  cancelFunc_ = nullptr;
  toggleSpinner(false, "");
  turn_.end();

  if (msg.failed) {
    // The service, not the agent: shown as an error, and the plan stays as it was.
    std::vector<term::Cmd> out;
    printMessage(theme::RenderError(msg.speak, attr_->Theme, attr_->Width), out);
    return term::Sequence(std::move(out));
  }
  std::string speak = msg.speak;
  bool newPlan = false;
  if (msg.plan && !msg.plan->Steps.empty()) {
    // Compared before plan_ is overwritten. Only a plan that differs from the current one is added
    // to the printed text.
    newPlan = !plan_ || !plan_->IsEqual(msg.plan);
    if (newPlan) speak += "\n" + msg.plan->String();
    plan_ = msg.plan;
    planWidget_->plan = msg.plan;
  } else {
    plan_.reset();
  }

  std::vector<term::Cmd> out;
  if (!speak.empty()) agentLine(speak, out);
  pendingActions_ = msg.actions;
  // The results sent back later cover the actions of this answer only.
  finishedActions_.clear();
  if (!pendingActions_.empty()) {
    // With actions, the first is previewed. A new plan without actions is accepted on the user's
    // behalf and the agent asked again at once. A plan that is unchanged and has no actions ends
    // the turn, which keeps the two from answering each other without end.
    prepareNextAction(out);
  } else if (newPlan) {
    base::Context ctx = startOperation(kThinkingText);
    out.push_back(spinner_.Tick());
    out.push_back(askTheAgent(kAcceptPlanText, ctx));
  }
  return term::Sequence(std::move(out));
}

term::Cmd MainModel::onConsumeAction(const consumeActionMsg& msg) {
  if (!turn_.awaits(msg.step, turnStage::Previewing, "consumeActionMsg")) return nullptr;
  // What runs is what was previewed, whatever happens meanwhile.
  activeAction_ = msg.action;
  std::vector<term::Cmd> out;
  if (!msg.preview.empty()) printMessage(msg.preview, out);
  if (plan_ && plan_->Completed()) {
    agentLine(plan_->String(), out);
    plan_.reset();
    planWidget_->plan.reset();
  }
  if (!msg.needConfirmation) {
    out.push_back(runAction(msg.action));
    // runAction has already switched the spinner on when the ticks are taken. They are put ahead
    // of the action: preview, run becomes preview, tick, tick, run.
    out.insert(out.end() - 1, {spinner_.Tick(), planWidget_->spinner.Tick()});
  } else {
    approvalBoxOpen_ = true;
    turn_.awaitApproval();
    if (bell_) out.push_back(term::Bell());
  }
  return term::Sequence(std::move(out));
}

term::Cmd MainModel::onOptionChosen(const optionChosenMsg& msg) {
  approvalBoxOpen_ = false;
  acceptActionChoiceBox_.cursor = 0;
  // The box is closed and its cursor put back whatever the stage, but a choice runs or sends
  // something only while an approval is awaited.
  if (turn_.stage() != turnStage::AwaitingApproval) return nullptr;
  if (msg.choice == choiceYes) {
    // Made ahead of the return because C++ does not fix the order in which arguments are
    // evaluated, and the spinner is to be switched on before its tick is taken.
    term::Cmd run = runAction(activeAction_);
    return term::Sequence(spinner_.Tick(), planWidget_->spinner.Tick(), std::move(run));
  }
  if (msg.choice == choiceNo) {
    base::Context ctx = startOperation(kThinkingText);
    // A no also drops the actions still queued behind the rejected one.
    pendingActions_.clear();
    return term::Sequence(spinner_.Tick(), planWidget_->spinner.Tick(), askTheAgent(kRejectedText, ctx));
  }
  // Left with esc: nothing runs and nothing is sent, and the user is told so, since the preview
  // above reads as if it might have run.
  turn_.end();
  std::vector<term::Cmd> out;
  printMessage(theme::RenderHelp(kSkippedText, attr_->Theme, attr_->Width), out);
  return term::Sequence(std::move(out));
}

// Handles one look at the running action's output. Until the writer is done, it keeps the output
// so far and returns a watch that waits for the next change; once done, it sends the whole output
// on under the same step, which onActionExecuted checks.
term::Cmd MainModel::onActionExecuting(const actionExecutingMsg& msg) {
  if (!turn_.awaits(msg.step, turnStage::Executing, "actionExecutingMsg")) return nullptr;
  runningWriter_ = msg.writer;
  // Count first: a change that lands while the output is copied wakes the next wait at once.
  uint64_t seen = msg.writer->Changes();
  auto state = msg.writer->Read();
  if (state.Done) {
    activeActionOutputBuf_.clear();
    runningWriter_.reset();
    return [result = std::move(state.Output), step = msg.step]() -> term::Msg {
      log::Debug("Sending message", "actionExecutedMsg", "actionExecutedMsg");
      return actionExecutedMsg{result, step};
    };
  }
  activeActionOutputBuf_ = std::move(state.Output);
  return watchAction(msg.writer, seen, msg.step);
}

term::Cmd MainModel::onActionExecuted(const actionExecutedMsg& msg) {
  if (!turn_.awaits(msg.step, turnStage::Executing, "actionExecutedMsg")) return nullptr;
  toggleSpinner(false, "");
  cancelFunc_ = nullptr;
  std::vector<term::Cmd> out;
  if (!msg.result.empty()) printMessage(theme::RenderActionOutput(msg.result, attr_->Theme, attr_->Width), out);
  if (activeAction_) finishedActions_.push_back(activeAction_);
  // The agent hears back once per answer, not once per action: with three actions, the first two
  // ends lead to the next preview, and the third sends the results of all three in one message.
  if (!pendingActions_.empty()) {
    prepareNextAction(out);
  } else {
    base::Context ctx = startOperation(kThinkingText);
    out.push_back(planWidget_->spinner.Tick());
    out.push_back(spinner_.Tick());
    out.push_back(askTheAgent(executionResultsMessage(finishedActions_), ctx));
  }
  return term::Sequence(std::move(out));
}

// Cancels the context and prints the plan as it stands. The stage, the spinner and cancelFunc_ are
// left alone; the handlers of the awaited step clear them when its message arrives.
term::Cmd MainModel::cancelRunning() {
  log::Debug("Message received in main model", "KeyEsc", "esc");
  if (!cancelFunc_) return nullptr;
  std::vector<term::Cmd> out;
  if (plan_) agentLine("\n" + plan_->String(), out);
  cancelFunc_();
  return term::Sequence(std::move(out));
}

void MainModel::endRunningWork(std::chrono::milliseconds limit) {
  // Cancelling comes before the wait, or a long command would use up the whole limit. Without a
  // running writer there is nothing to wait for.
  if (cancelFunc_) cancelFunc_();
  // An approved command ends with its whole process group; its writer is done once it has.
  if (runningWriter_) runningWriter_->WaitUntilDone(std::chrono::steady_clock::now() + limit);
}

}  // namespace tolva::tui
