#include "tui/conversation/conversation_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "base/log.h"
#include "styling/ansi.h"
#include "styling/join.h"
#include "term/key.h"
#include "theme/render.h"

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

term::Cmd InputChanged(term::Cmd cmd, bool erased) {
  return term::Batch(std::move(cmd), [erased] { return term::Msg(paletteInputMsg{erased}); });
}

}  // namespace

conversationScreen::conversationScreen(SharedAttr& attr, bool bell)
    : attr_(&attr), bell_(bell), textarea_(NewPromptArea("What's on your mind?", 2, attr.Theme)) {
  (void)textarea_.Focus();
  makeRenderer(markdown::RendererOptions{}.WordWrap);
  approval_ = choiceView("Approve the proposed operation?", {"Yes", "No"});
  planWidget_.emplace(NewPlanWidget(mdRenderer_ ? &*mdRenderer_ : nullptr, attr.Theme, textarea_.Width()));
}

void conversationScreen::makeRenderer(int wrap) {
  markdown::RendererOptions options;
  options.Style = markdown::StyleChoice::Auto;
  options.PreserveNewLines = true;
  options.WordWrap = wrap;
  if (auto r = markdown::Renderer::New(options)) {
    // In place: the plan's widget keeps pointing at it.
    mdRenderer_ = std::move(*r);
    wrap_ = wrap;
  } else {
    log::Warn("Failed to initialize renderer, starting without it", "err", r.error());
  }
}

term::Cmd conversationScreen::Init() {
  spinner_ = RandomSpinner();
  return term::Batch(spinner_.Tick(), planWidget_->Init(), textarea_.Focus(), textarea_.BlinkCmd());
}

term::Cmd conversationScreen::Resize(int width, int height) {
  width_ = width;
  term::Cmd cmd = textarea_.Update(term::WindowSizeMsg{width, height});
  textarea_.SetWidth(width);
  // The plan's box and the agent's text follow the window like the input box: laid out for a
  // wider window they would wrap on the terminal, mid-word. The agent's lines start with its
  // mark ("🦑: ", four cells).
  planWidget_->width = width;
  if (mdRenderer_ && wrap_ != width - 4) makeRenderer(width - 4);
  return cmd;
}

std::string conversationScreen::turnInProgress() const {
  std::string turn;
  for (size_t i = turnStart_; i < messages_.size(); ++i) turn += (i > turnStart_ ? "\n\n" : "") + messages_[i];
  return turn;
}

void conversationScreen::clearInput() { textarea_.Reset(); }

term::Cmd conversationScreen::startWaiting() {
  spinner_ = RandomSpinner();
  return spinner_.Tick();
}

void conversationScreen::adjustTextareaHeight() {
  int w = textarea_.Width();
  int column = 0, breaks = 0;
  std::string value = textarea_.Value();
  for (size_t i = 0; i < value.size() && breaks < 25;) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    if (value[i] == '\n' || column + 1 >= w) {
      ++breaks;
      column = 0;
    } else {
      ++column;
    }
    i += n;
  }
  // As many rows as the input has lines, so none is hidden; beyond the most the box scrolls.
  int want = std::clamp(breaks + 1, 2, 25);
  if (want != textarea_.Height()) textarea_.SetHeight(std::min(want, textarea_.MaxHeight > 0 ? textarea_.MaxHeight : want));
}

void conversationScreen::print(std::string text, std::vector<term::Cmd>& out) {
  messages_.push_back(text);
  out.push_back(term::Println(std::move(text) + "\n"));
}

base::Result<std::string> conversationScreen::tryRenderMarkdown(const std::string& text) const {
  if (!mdRenderer_) return std::unexpected(base::Error("no renderer"));
  auto rendered = mdRenderer_->Render(text);
  if (!rendered) {
    log::Warn("Failed to render markdown, showing the text as it is", "err", rendered.error());
    // The agent's text: none of its escape sequences reach the terminal.
    return styling::StripTerminalControls(text);
  }
  return *rendered;
}

void conversationScreen::agentLine(const std::string& text, std::vector<term::Cmd>& out) {
  auto rendered = tryRenderMarkdown(text);
  if (rendered) {
    print(fmt::format("🦑: {}", *rendered), out);
  } else {
    print(theme::RenderTolvaMessage(styling::StripTerminalControls(text), attr_->Theme, textarea_.Width()), out);
  }
}

// The session id the worker may have stored reaches the shared state here, on the loop.
void conversationScreen::syncSession() {
  std::string id = session_->id();
  if (!id.empty() && id != attr_->RequestConfig.TaskID) attr_->RequestConfig.TaskID = id;
}

std::vector<term::Cmd> conversationScreen::spin() { return {spinner_.Tick(), planWidget_->spinner.Tick()}; }

term::Cmd conversationScreen::Update(const term::Msg& msg) {
  // While the user decides, the approval box takes the keys and the answer; the clocks of the
  // spinners and the cursor, both hidden, stop.
  if (turn_.stage() == turnStage::AwaitingApproval) {
    if (msg.is<term::KeyMsg>()) return approval_.Update(msg);
    if (const auto* chosen = msg.as<optionChosenMsg>()) return onOptionChosen(*chosen);
    return nullptr;
  }
  if (const auto* key = msg.as<term::KeyMsg>()) {
    bool busy = turn_.stage() == turnStage::Thinking || turn_.stage() == turnStage::Executing;
    return busy ? updateBusy(*key) : updateIdle(*key);
  }
  if (msg.is<widgets::SpinnerTickMsg>()) return term::Batch(spinner_.Update(msg), planWidget_->Update(msg));
  if (msg.is<widgets::CursorBlinkMsg>()) return textarea_.Update(msg);
  if (const auto* answer = msg.as<fetchModelResponseMsg>()) return onModelResponse(*answer);
  if (const auto* prepared = msg.as<consumeActionMsg>()) return onConsumeAction(*prepared);
  if (const auto* progress = msg.as<actionExecutingMsg>()) return onActionExecuting(*progress);
  if (const auto* executed = msg.as<actionExecutedMsg>()) return onActionExecuted(*executed);
  return nullptr;
}

term::Cmd conversationScreen::countQuit(const term::KeyMsg& key) {
  if (keys_.Quit.Matches(key)) {
    if (++ctrlCCount_ >= 2) return term::Quit();
    textarea_.Reset();
    adjustTextareaHeight();
    return nullptr;
  }
  if (++ctrlDCount_ >= 2) return term::Quit();
  return nullptr;
}

term::Cmd conversationScreen::typed(term::Cmd cmd) {
  adjustTextareaHeight();
  ctrlCCount_ = ctrlDCount_ = 0;
  return cmd;
}

term::Cmd conversationScreen::updateIdle(const term::KeyMsg& key) {
  if (keys_.Quit.Matches(key) || keys_.Exit.Matches(key)) return countQuit(key);
  if (keys_.Newline.Matches(key)) {
    textarea_.InsertString("\n");
    return typed(nullptr);
  }
  if (keys_.Send.Matches(key)) {
    ctrlCCount_ = ctrlDCount_ = 0;
    return sendUserMessage();
  }
  if (keys_.Cancel.Matches(key)) return cancelRunning();
  if (keys_.Erase.Matches(key)) {
    term::Cmd cmd = textarea_.Update(key);
    adjustTextareaHeight();
    return InputChanged(std::move(cmd), true);
  }
  const std::vector<std::string>& past = history_.messages();
  if (keys_.HistoryUp.Matches(key) && textarea_.OnFirstLine() && history_.pos > 0) {
    textarea_.SetValue(past[static_cast<size_t>(--history_.pos)]);
    adjustTextareaHeight();
    return nullptr;
  }
  if (keys_.HistoryDown.Matches(key) && textarea_.OnLastLine() && history_.pos < static_cast<int>(past.size()) - 1) {
    textarea_.SetValue(past[static_cast<size_t>(++history_.pos)]);
    adjustTextareaHeight();
    return nullptr;
  }
  if (keys_.HistoryUp.Matches(key) || keys_.HistoryDown.Matches(key)) return textarea_.Update(key);
  return InputChanged(typed(textarea_.Update(key)), false);
}

// While a request or an action runs the spinner hides the input: a key typed then would act
// blind, and enter would start a second turn beside the first. Only the keys that cancel or
// quit act.
term::Cmd conversationScreen::updateBusy(const term::KeyMsg& key) {
  if (keys_.Cancel.Matches(key)) return cancelRunning();
  if (keys_.Quit.Matches(key) || keys_.Exit.Matches(key)) return countQuit(key);
  return nullptr;
}

term::Cmd conversationScreen::askTheAgent(const std::string& text) {
  askAgentFunc ask = ask_ ? ask_ : [](const base::Context& c, const std::string& t, const flow::RequestConfig& config,
                                       conversationSession& session) { return askAgent(c, t, config, session); };
  spinner_ = RandomSpinner();
  return turn_.think(std::move(ask), attr_->RequestConfig, session_, text);
}

term::Cmd conversationScreen::sendUserMessage() {
  std::string value = TrimSpace(textarea_.Value());
  if (value.empty()) return nullptr;
  turnStart_ = messages_.size();
  messages_.push_back(theme::RenderUserMessage(value, attr_->Theme, textarea_.Width()));
  textarea_.Reset();
  adjustTextareaHeight();
  history_.append(value);
  // A turn of its own: esc now ends the turn's work, not a command chosen before it.
  command_ = term::Operation();
  term::Cmd ask = askTheAgent(value);
  return term::Sequence(term::Println(lastMessage() + "\n"), planWidget_->spinner.Tick(), spinner_.Tick(), std::move(ask));
}

term::Cmd conversationScreen::onModelResponse(const fetchModelResponseMsg& msg) {
  syncSession();
  if (!turn_.awaits(msg.op, turnStage::Thinking, "fetchModelResponseMsg")) return nullptr;
  turn_.end();

  std::vector<term::Cmd> out;
  if (msg.failed) {
    // The service, not the agent: shown as an error, and the plan stays as it was.
    print(theme::RenderError(msg.speak, attr_->Theme, width_), out);
    return term::Sequence(std::move(out));
  }
  std::string speak = msg.speak;
  bool newPlan = false;
  if (msg.plan && !msg.plan->Steps.empty()) {
    newPlan = !turn_.plan || !turn_.plan->IsEqual(msg.plan);
    if (newPlan) speak += "\n" + msg.plan->String();
    turn_.plan = msg.plan;
    planWidget_->plan = msg.plan;
  } else {
    turn_.plan.reset();
  }

  if (!speak.empty()) agentLine(speak, out);
  turn_.pending = msg.actions;
  turn_.finished.clear();
  if (!turn_.pending.empty()) {
    out.push_back(turn_.previewNext(attr_->Theme, textarea_.Width()));
  } else if (newPlan) {
    term::Cmd ask = askTheAgent(kAcceptPlanText);
    out.push_back(spinner_.Tick());
    out.push_back(std::move(ask));
  }
  return term::Sequence(std::move(out));
}

term::Cmd conversationScreen::onConsumeAction(const consumeActionMsg& msg) {
  if (!turn_.awaits(msg.op, turnStage::Previewing, "consumeActionMsg")) return nullptr;
  // What runs is what was previewed, whatever happens meanwhile.
  turn_.active = msg.action;
  std::vector<term::Cmd> out;
  if (!msg.preview.empty()) print(msg.preview, out);
  if (turn_.plan && turn_.plan->Completed()) {
    agentLine(turn_.plan->String(), out);
    turn_.plan.reset();
    planWidget_->plan.reset();
  }
  if (!msg.needConfirmation) {
    spinner_ = RandomSpinner();
    std::vector<term::Cmd> ticks = spin();
    out.insert(out.end(), ticks.begin(), ticks.end());
    out.push_back(turn_.execute());
  } else {
    turn_.awaitApproval();
    if (bell_) out.push_back(term::Bell());
  }
  return term::Sequence(std::move(out));
}

term::Cmd conversationScreen::onOptionChosen(const optionChosenMsg& msg) {
  approval_.cursor = 0;
  if (turn_.stage() != turnStage::AwaitingApproval) return nullptr;
  if (msg.choice == choiceYes) {
    spinner_ = RandomSpinner();
    std::vector<term::Cmd> out = spin();
    out.push_back(turn_.execute());
    return term::Sequence(std::move(out));
  }
  if (msg.choice == choiceNo) {
    turn_.pending.clear();
    term::Cmd ask = askTheAgent(kRejectedText);
    std::vector<term::Cmd> out = spin();
    out.push_back(std::move(ask));
    return term::Sequence(std::move(out));
  }
  // Left with esc: nothing runs and nothing is sent, and the user is told so, since the preview
  // above reads as if it might have run.
  turn_.end();
  std::vector<term::Cmd> out;
  print(theme::RenderHelp(kSkippedText, attr_->Theme, width_), out);
  return term::Sequence(std::move(out));
}

term::Cmd conversationScreen::onActionExecuting(const actionExecutingMsg& msg) {
  if (!turn_.awaits(msg.op, turnStage::Executing, "actionExecutingMsg")) return nullptr;
  turn_.writer = msg.writer;
  // Count first: a change that lands while the output is copied wakes the next wait at once.
  uint64_t seen = msg.writer->Changes();
  auto state = msg.writer->Read();
  if (state.Done) {
    output_.clear();
    turn_.writer.reset();
    return [result = std::move(state.Output), op = msg.op]() -> term::Msg {
      log::Debug("Sending message", "actionExecutedMsg", "actionExecutedMsg");
      return actionExecutedMsg{result, op};
    };
  }
  output_ = std::move(state.Output);
  return watchAction(msg.writer, seen, msg.op);
}

term::Cmd conversationScreen::onActionExecuted(const actionExecutedMsg& msg) {
  if (!turn_.awaits(msg.op, turnStage::Executing, "actionExecutedMsg")) return nullptr;
  std::vector<term::Cmd> out;
  if (!msg.result.empty()) print(theme::RenderActionOutput(msg.result, attr_->Theme, width_), out);
  if (turn_.active) turn_.finished.push_back(turn_.active);
  if (!turn_.pending.empty()) {
    out.push_back(turn_.previewNext(attr_->Theme, textarea_.Width()));
  } else {
    term::Cmd ask = askTheAgent(executionResultsMessage(turn_.finished));
    out.push_back(planWidget_->spinner.Tick());
    out.push_back(spinner_.Tick());
    out.push_back(std::move(ask));
  }
  return term::Sequence(std::move(out));
}

// esc: ends the turn's request or action, or else the command last chosen from the palette. A
// request given up is answered at once with the cancellation; its late answer is dropped.
term::Cmd conversationScreen::cancelRunning() {
  log::Debug("Message received in main model", "KeyEsc", "esc");
  bool busy = turn_.stage() == turnStage::Thinking || turn_.stage() == turnStage::Executing;
  if (!busy && command_.id() == 0) return nullptr;
  std::vector<term::Cmd> out;
  if (turn_.plan) agentLine("\n" + turn_.plan->String(), out);
  if (!busy) {
    command_.cancel();
    return term::Sequence(std::move(out));
  }
  turn_.operation().cancel();
  if (turn_.stage() == turnStage::Thinking) out.push_back(onModelResponse(cancelledAnswer(turn_.plan, turn_.operation().id())));
  return term::Sequence(std::move(out));
}

void conversationScreen::endRunningWork(std::chrono::milliseconds limit) {
  turn_.operation().cancel();
  command_.cancel();
  // An approved command ends with its whole process group; its writer is done once it has.
  if (turn_.writer) turn_.writer->WaitUntilDone(std::chrono::steady_clock::now() + limit);
}

std::string conversationScreen::helpLine() const { return HelpLine(keys_.HelpLineText(), attr_->Theme, width_); }

std::string conversationScreen::debugLine() const {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // The worker that creates the session stores its id before the first answer arrives.
  std::string id = session_->id();
  if (id.empty()) id = attr_->RequestConfig.TaskID;
  return theme::RenderHelp(fmt::format(" [debug] task id: {}, time: {}", id, stamp), attr_->Theme, width_);
}

std::string conversationScreen::waitingView(std::string_view text) const {
  std::string spin = spinner_.View() + fmt::format("  {}\n", text);
  return styling::JoinVertical(styling::Left, theme::RenderActionOutput(output_, attr_->Theme, width_),
                               planWidget_->View(), spin, helpLine(), debugLine());
}

std::string conversationScreen::View() const {
  switch (turn_.stage()) {
    case turnStage::Thinking:
      return waitingView(kThinkingText);
    case turnStage::Executing:
      return waitingView(kExecutingText);
    case turnStage::AwaitingApproval:
      if (turn_.plan) return planWidget_->View() + "\n" + approval_.View(*attr_);
      return approval_.View(*attr_);
    case turnStage::Idle:
    case turnStage::Previewing:
      break;
  }
  return styling::JoinVertical(styling::Left, textarea_.View(), helpLine(), debugLine());
}

}  // namespace tolva::tui
