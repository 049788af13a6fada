// Hybrid mode: the prompt sends what the user typed to the agent, and the agent's answers are
// printed, their plans followed and their actions previewed, approved, run and reported back.

#include <fmt/format.h>

#include "base/log.h"
#include "theme/render.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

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

base::Result<std::string> MainModel::tryRenderMarkdown(const std::string& text) const {
  if (!mdRenderer_) return std::unexpected(base::Error("no renderer"));
  auto rendered = mdRenderer_->Render(text);
  if (!rendered) {
    log::Warn("Failed to render markdown, showing the text as it is", "err", rendered.error());
    return text;
  }
  return *rendered;
}

void MainModel::agentLine(const std::string& text, std::vector<term::Cmd>& out) {
  auto rendered = tryRenderMarkdown(text);
  if (rendered) {
    printMessage(fmt::format("🦑: {}", *rendered), out);
  } else {
    printMessage(theme::RenderTolvaMessage(text, attr_->Theme, textarea_.Width()), out);
  }
}

// The session id the worker may have stored reaches the shared state here, on the loop.
void MainModel::syncSession() {
  std::string id = session_->id();
  if (!id.empty() && id != attr_->RequestConfig.TaskID) attr_->RequestConfig.TaskID = id;
}

base::Context MainModel::startOperation(const std::string& spinner) {
  toggleSpinner(true, spinner);
  auto ctx = base::Context::WithCancel(base::Context::Background());
  cancelFunc_ = [ctx] { ctx.cancel(); };
  return ctx;
}

term::Cmd MainModel::askTheAgent(const std::string& text, const base::Context& ctx) {
  askAgentFunc ask = ask_ ? ask_ : [](const base::Context& c, const std::string& t, const flow::RequestConfig& config,
                                       conversationSession& session) { return askAgent(c, t, config, session); };
  return fetchModelResponse(std::move(ask), attr_->RequestConfig, session_, text, ctx, plan_);
}

term::Cmd MainModel::sendUserMessage() {
  std::string value = TrimSpace(textarea_.Value());
  if (value.empty()) return nullptr;
  messages_.push_back(theme::RenderUserMessage(value, attr_->Theme, textarea_.Width()));
  textarea_.Reset();
  adjustTextareaHeight();
  History.append(value);
  base::Context ctx = startOperation(kThinkingText);
  return term::Sequence(term::Println(lastMessage() + "\n"), planWidget_->spinner.Tick(), spinner_.Tick(),
                        askTheAgent(value, ctx));
}

void MainModel::prepareNextAction(std::vector<term::Cmd>& out) {
  activeAction_ = pendingActions_.front();
  pendingActions_.erase(pendingActions_.begin());
  out.push_back(consumeAction(activeAction_, attr_->Theme, textarea_.Width()));
}

term::Cmd MainModel::onModelResponse(const fetchModelResponseMsg& msg) {
  syncSession();
  cancelFunc_ = nullptr;
  toggleSpinner(false, "");

  std::string speak = msg.speak;
  bool newPlan = false;
  if (msg.plan && !msg.plan->Steps.empty()) {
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
  finishedActions_.clear();
  if (!pendingActions_.empty()) {
    prepareNextAction(out);
  } else if (newPlan) {
    base::Context ctx = startOperation(kThinkingText);
    out.push_back(spinner_.Tick());
    out.push_back(askTheAgent(kAcceptPlanText, ctx));
  }
  return term::Sequence(std::move(out));
}

term::Cmd MainModel::onConsumeAction(const consumeActionMsg& msg) {
  std::vector<term::Cmd> out;
  if (!msg.preview.empty()) printMessage(msg.preview, out);
  if (plan_ && plan_->Completed()) {
    agentLine(plan_->String(), out);
    plan_.reset();
    planWidget_->plan.reset();
  }
  if (!msg.needConfirmation) {
    base::Context ctx = startOperation(kExecutingText);
    out.push_back(spinner_.Tick());
    out.push_back(planWidget_->spinner.Tick());
    out.push_back(executeAction(msg.action, ctx));
  } else {
    acceptActionChoiceBoxActive = true;
  }
  return term::Sequence(std::move(out));
}

term::Cmd MainModel::onOptionChosen(const optionChosenMsg& msg) {
  acceptActionChoiceBoxActive = false;
  acceptActionChoiceBox_.cursor = 0;
  if (msg.choice == choiceYes) {
    base::Context ctx = startOperation(kExecutingText);
    return term::Sequence(spinner_.Tick(), planWidget_->spinner.Tick(), executeAction(activeAction_, ctx));
  }
  if (msg.choice == choiceNo) {
    base::Context ctx = startOperation(kThinkingText);
    pendingActions_.clear();
    return term::Sequence(spinner_.Tick(), planWidget_->spinner.Tick(), askTheAgent(kRejectedText, ctx));
  }
  return nullptr;
}

term::Cmd MainModel::onActionExecuting(const actionExecutingMsg& msg) {
  // Count first: a change that lands while the output is copied wakes the next wait at once.
  uint64_t seen = msg.writer->Changes();
  auto state = msg.writer->Read();
  if (state.Done) {
    activeActionOutputBuf_.clear();
    return [result = std::move(state.Output)]() -> term::Msg {
      log::Debug("Sending message", "actionExecutedMsg", "actionExecutedMsg");
      return actionExecutedMsg{result};
    };
  }
  activeActionOutputBuf_ = std::move(state.Output);
  return watchAction(msg.writer, seen);
}

term::Cmd MainModel::onActionExecuted(const actionExecutedMsg& msg) {
  toggleSpinner(false, "");
  cancelFunc_ = nullptr;
  std::vector<term::Cmd> out;
  if (!msg.result.empty()) printMessage(theme::RenderActionOutput(msg.result, attr_->Theme, attr_->Width), out);
  if (activeAction_) finishedActions_.push_back(activeAction_);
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

term::Cmd MainModel::cancelRunning() {
  log::Debug("Message received in main model", "KeyEsc", "esc");
  if (!cancelFunc_) return nullptr;
  std::vector<term::Cmd> out;
  if (plan_) agentLine("\n" + plan_->String(), out);
  cancelFunc_();
  return term::Sequence(std::move(out));
}

}  // namespace tolva::tui
