#include "tui/main_model.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/log.h"
#include "dottolva/config.h"
#include "flow/task_states.h"
#include "flow/service.h"
#include "fs/path.h"
#include "local/local.h"
#include "styling/join.h"
#include "term/operation.h"
#include "term/key.h"
#include "theme/render.h"
#include "auth/storage.h"
#include "tui/banner.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

// Whether the interface rings the terminal's bell when a session ends or an approval waits.
constexpr std::string_view kBellKey = "display_config.bell";

void LogReceived(const term::Msg& msg) {
  if (!log::Enabled(log::Level::Debug)) return;
  std::string type = msg.TypeName();
  log::Debug("Message received in main model", type, type);
}

}  // namespace

std::unique_ptr<MainModel> InitialModel(bool hybrid, SharedAttr& attr, taskTableDeps deps) {
  return std::make_unique<MainModel>(hybrid, attr, std::move(deps));
}

MainModel::MainModel(bool hybrid, SharedAttr& attr, taskTableDeps deps)
    : hybrid_(hybrid), attr_(&attr), deps_(std::move(deps)), signInWindow_(attr, deps_.openBrowser), animation_(attr) {
  SetHybridMode(hybrid);
  SetSharedAttr(attr);
  InitAllSpinners(attr.Theme);

  textarea_ = NewPromptArea("What's on your mind?", 2, attr.Theme);
  (void)textarea_.Focus();

  makeRenderer(markdown::RendererOptions{}.WordWrap);

  acceptActionChoiceBox_ = choiceView("Approve the proposed operation?", {"Yes", "No"});
  slashCmd_.emplace(NewSlashCmdsView());
  planWidget_.emplace(NewPlanWidget(mdRenderer_ ? &*mdRenderer_ : nullptr, attr.Theme, textarea_.Width()));
  spinner_ = RandomSpinner();
  bell_ = dottolva::ConfigStore().GetBool(kBellKey).value_or(true);
  deps_.bell = bell_;
  deps_.overConversation = hybrid;
  buildScreens();
}

void MainModel::makeRenderer(int wrap) {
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

// The session table and the new-session view are made here only: at start, and again once the
// window's size is known, as the table lays its columns out for the width.
void MainModel::buildScreens() {
  std::optional<taskTableView> before = std::move(taskTable_);
  taskTable_.emplace(NewTaskTableView(&*slashCmd_, *attr_, deps_));
  // A listing already on its way (Init starts one): the new table waits for it, and esc stops it.
  if (before) taskTable_->takeOver(*before);
  newTaskView_.emplace(NewNewTaskView(*attr_, newTaskDeps{.runner = deps_.runner, .openBrowser = deps_.openBrowser}));
}

term::Cmd MainModel::Init() {
  std::vector<term::Cmd> cmds = {spinner_.Tick(), planWidget_->Init()};
  if (!hybrid_) {
    // The first frame already says the sessions are on their way, not that they are missing.
    cmds.push_back(taskTable_->askForListing());
  } else {
    cmds.push_back(textarea_.Focus());
    cmds.push_back(textarea_.BlinkCmd());
  }
  cmds.push_back(Yield<refreshMsg>());
  return term::Batch(std::move(cmds));
}

void MainModel::realInit() {
  welcomeBanner_ = genWelcomeBanner();
  buildScreens();
}

void MainModel::toggleSpinner(bool on, const std::string& text) {
  if (!on) {
    spinnerActive_ = false;
    return;
  }
  spinnerActive_ = true;
  spinnerText_ = text;
  spinner_ = RandomSpinner();
}

void MainModel::adjustTextareaHeight() {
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

void MainModel::printMessage(std::string text, std::vector<term::Cmd>& out) {
  messages_.push_back(text);
  out.push_back(term::Println(std::move(text) + "\n"));
}

// The table lists the sessions; in hybrid mode the spinner stands in for the input meanwhile,
// and esc there gives the listing up.
term::Cmd MainModel::fetchTasks() {
  term::Cmd listing = taskTable_->startListing();
  if (hybrid_) {
    toggleSpinner(true, kExecutingText);
    cancelFunc_ = [this] { taskTable_->stopListing(); };
  }
  return term::Batch(spinner_.Tick(), std::move(listing));
}

void MainModel::listingEnded() {
  if (hybrid_ && !taskTable_->listing() && turn_.stage() == turnStage::Idle) {
    toggleSpinner(false, "");
    cancelFunc_ = nullptr;
  }
}

// After a sign-in in table mode the sessions are listed with the new client and the animation
// plays; in hybrid mode the prompt simply comes back.
term::Cmd MainModel::signedIn() {
  if (hybrid_) return nullptr;
  slashCmdPtr animation = signIn().animation ? signIn().animation : tolvaCommand();
  return term::Sequence(Yield<fetchTasksMsg>(), animation->Render(term::NewOperation().context(), attr_->Theme, attr_->Width));
}

// Forgets the sign-in and starts the program again, signed out.
term::Cmd MainModel::signOut() {
  attr_->RequestConfig.Client = nullptr;
  taskTable_->setRows({});
  shouldRestart_ = true;
  // The secret store may ask the user (a keyring prompt): off the loop, before the quit.
  term::Cmd forget = [remove = signIn().forgetToken]() -> term::Msg {
    remove ? remove() : auth::RemoveSavedToken();
    return {};
  };
  return term::Sequence(std::move(forget), term::Quit());
}

term::Cmd MainModel::handleChosen(const slashCmdChosenMsg& chosen) {
  log::Debug("Message received in main model", "slashCmdChosenMsg", chosen.cmd->Title());
  attr_->SlashCmdActive = false;
  slashCmd_->ResetCursor();
  if (chosen.cmd == nothingCommand()) {
    return [] { return term::Msg(term::NamedKey("enter")); };
  }
  if (!hybrid_ || taskTableOpen_) {
    taskTable_->clearSearch();
  } else {
    textarea_.Reset();
  }
  auto ctx = term::NewOperation().context();
  cancelFunc_ = [ctx] { ctx.cancel(); };
  return chosen.cmd->Render(ctx, attr_->Theme, attr_->Width);
}

term::Cmd MainModel::handleWindowSize(const term::WindowSizeMsg& size) {
  int w = static_cast<int>(std::min(size.Width, 200) * 0.9);
  log::Debug("Message received in main model", "WindowSizeMsg", fmt::format("{}x{}", size.Width, size.Height),
             "calculated width", w);
  term::Cmd textareaCmd = textarea_.Update(term::WindowSizeMsg{w, size.Height});
  attr_->Width = w;
  attr_->Height = size.Height;
  std::vector<term::Cmd> extra;
  bool firstSize = !knowWindowSize_;
  if (!knowWindowSize_) {
    realInit();
    knowWindowSize_ = true;
    if (!hybrid_) extra.push_back(taskTable_->startRefresher());
  }
  textarea_.SetWidth(w);
  // The plan's box and the agent's text follow the window like the input box: laid out for a
  // wider window they would wrap on the terminal, mid-word. The agent's lines start with its
  // mark ("🦑: ", four cells).
  planWidget_->width = w;
  if (mdRenderer_ && wrap_ != w - 4) makeRenderer(w - 4);
  taskTable_->Update(term::WindowSizeMsg{w, size.Height});
  if (newTaskView_) newTaskView_->Update(term::WindowSizeMsg{w, size.Height});
  welcomeBanner_ = genWelcomeBanner();
  std::vector<term::Cmd> seq = {term::ClearScreen()};
  if (!hybrid_ || firstSize) {
    seq.push_back(term::Println(welcomeBanner_ + "\n"));
  } else if (turnStart_ < messages_.size()) {
    // The conversation is in the scrollback with the banner above it; what the clear took off
    // the screen is the turn in progress (the user's message, the answer, the preview of what
    // waits for approval), and that goes back, so a question never loses its context.
    std::string turn;
    for (size_t i = turnStart_; i < messages_.size(); ++i) turn += (i > turnStart_ ? "\n\n" : "") + messages_[i];
    seq.push_back(term::Println(std::move(turn) + "\n"));
  }
  seq.push_back(textareaCmd);
  extra.insert(extra.begin(), term::Sequence(std::move(seq)));
  return term::Batch(std::move(extra));
}

term::Cmd MainModel::handleRefresh() {
  if (taskTable_) taskTable_->Update(refreshMsg{});
  return term::Tick(std::chrono::seconds(1), [](auto) { return term::Msg(refreshMsg{}); });
}

term::Cmd MainModel::Update(const term::Msg& msg) {
  LogReceived(msg);

  // 1. Handled in every state.
  if (msg.is<oauthLogInMsg>()) return signInWindow_.Start();
  if (msg.is<oauthLogoutMsg>()) return signOut();
  if (msg.is<refreshMsg>()) return handleRefresh();
  if (const auto* size = msg.as<term::WindowSizeMsg>()) return handleWindowSize(*size);
  if (msg.is<backgroundRefreshMsg>() || msg.is<backgroundRowsMsg>()) return taskTable_->Update(msg);
  // The listing's answer reaches the table whatever is in front; the table drops a late one.
  if (const auto* listed = msg.as<sessionsListedMsg>()) {
    bool awaited = taskTable_->awaitsListing(listed->operation);
    term::Cmd cmd = taskTable_->Update(msg);
    if (awaited) {
      listingEnded();
      if (listed->shows()) taskTableOpen_ = true;
    }
    return cmd;
  }

  // The animation's clock, and the message that starts it, whatever is in front but the sign-in.
  if (msg.is<renderTolvaFramesMsg>() && !signInWindow_.open()) return animation_.Update(msg);
  if (msg.is<signedInMsg>()) return signedIn();

  frontFlags front = flags();
  switch (updateFront(front)) {
    case screenInFront::LoginWindow:
      return signInWindow_.Update(msg);
    case screenInFront::Animation:
      if (msg.is<term::KeyMsg>()) return animation_.Update(msg);
      break;
    case screenInFront::Palette: {
      bool passOn = false;
      term::Cmd cmd = routePalette(msg, passOn);
      if (!passOn) return cmd;
      break;
    }
    default:
      break;
  }
  // What lies under an animation or a palette that let the message pass.
  front.loginWindow = front.animation = front.palette = false;

  // While something runs in hybrid mode (a turn, a listing) the spinner hides the input and the
  // table: a key typed then would act blind, and enter would start a second turn beside the
  // first. Only the keys that cancel or quit act.
  if (const auto* key = msg.as<term::KeyMsg>();
      key && spinnerActive_ && !key->Is("esc") && !key->Is("ctrl+c") && !key->Is("ctrl+d")) {
    return nullptr;
  }

  switch (updateFront(front)) {
    case screenInFront::ApprovalBox:
      if (msg.is<term::KeyMsg>()) return acceptActionChoiceBox_.Update(msg);
      if (const auto* chosen = msg.as<optionChosenMsg>()) return onOptionChosen(*chosen);
      return nullptr;
    case screenInFront::NewTaskView:
      return routeNewTaskView(msg);
    case screenInFront::SessionTable:
      return routeTable(msg);
    default:
      return routeHybrid(msg);
  }
}

frontFlags MainModel::flags() const {
  return frontFlags{.hybrid = hybrid_,
                    .loginWindow = signInWindow_.open(),
                    .animation = animation_.playing(),
                    .palette = attr_->SlashCmdActive,
                    .approvalBox = approvalBoxOpen_,
                    .newTaskView = newTaskViewOpen_,
                    .spinner = spinnerActive_,
                    .taskTable = taskTableOpen_};
}

// The palette takes the choice and the keys that move or choose in it; esc and ctrl+c close it
// and go on as ordinary keys, and typing reaches the search box it filters, or the prompt.
term::Cmd MainModel::routePalette(const term::Msg& msg, bool& passOn) {
  passOn = false;
  if (const auto* chosen = msg.as<slashCmdChosenMsg>()) return handleChosen(*chosen);
  if (const auto* key = msg.as<term::KeyMsg>()) {
    if (key->Is("enter") || key->Is("up") || key->Is("down")) return slashCmd_->Update(msg);
    if (key->Is("ctrl+c") || key->Is("esc")) {
      attr_->SlashCmdActive = false;
    } else if (!hybrid_ || taskTableOpen_) {
      return taskTable_->Update(msg);
    }
  }
  passOn = true;
  return nullptr;
}

term::Cmd MainModel::routeTable(const term::Msg& msg) {
  if (msg.is<hideTaskTableMsg>()) {
    if (hybrid_) taskTableOpen_ = false;
    listingEnded();
    return nullptr;
  }
  if (msg.is<enterNewTaskViewMsg>()) return enterNewTaskView();
  if (msg.is<restartTolvaMsg>()) {
    shouldRestart_ = true;
    return term::Quit();
  }
  if (msg.is<fetchTasksMsg>()) return fetchTasks();
  return taskTable_->Update(msg);
}

term::Cmd MainModel::routeHybrid(const term::Msg& msg) {
  if (msg.is<fetchTasksMsg>()) return fetchTasks();
  if (msg.is<enterNewTaskViewMsg>()) return enterNewTaskView();
  if (const auto* key = msg.as<term::KeyMsg>()) return hybridKey(*key);
  if (msg.is<widgets::SpinnerTickMsg>()) {
    term::Cmd a = spinner_.Update(msg);
    term::Cmd b = planWidget_->Update(msg);
    return term::Batch(a, b);
  }
  if (msg.is<widgets::CursorBlinkMsg>()) return textarea_.Update(msg);
  if (const auto* answer = msg.as<fetchModelResponseMsg>()) return onModelResponse(*answer);
  if (const auto* prepared = msg.as<consumeActionMsg>()) return onConsumeAction(*prepared);
  if (const auto* progress = msg.as<actionExecutingMsg>()) return onActionExecuting(*progress);
  if (const auto* executed = msg.as<actionExecutedMsg>()) return onActionExecuted(*executed);
  return nullptr;
}

term::Cmd MainModel::hybridKey(const term::KeyMsg& key) {
  if (key.Is("ctrl+c")) {
    if (++ctrlCCount_ >= 2) return term::Quit();
    textarea_.Reset();
    adjustTextareaHeight();
    return nullptr;
  }
  if (key.Is("ctrl+d")) {
    if (++ctrlDCount_ >= 2) return term::Quit();
    return nullptr;
  }
  if (key.Is("alt+enter")) {
    ctrlCCount_ = ctrlDCount_ = 0;
    textarea_.InsertString("\n");
    adjustTextareaHeight();
    return nullptr;
  }
  if (key.Is("enter")) {
    ctrlCCount_ = ctrlDCount_ = 0;
    return sendUserMessage();
  }
  if (key.Is("esc")) return cancelRunning();
  if (key.Is("backspace")) {
    term::Cmd cmd = textarea_.Update(key);
    adjustTextareaHeight();
    if (attr_->SlashCmdActive) {
      attr_->SlashCmdActive = slashCmdsView::TriggerOnInput(textarea_.Value());
      slashCmd_->OnInputChange(textarea_.Value());
    }
    return cmd;
  }
  if (key.Is("up") && textarea_.OnFirstLine() && history_.pos > 0) {
    --history_.pos;
    textarea_.SetValue(history_.messages()[static_cast<size_t>(history_.pos)]);
    adjustTextareaHeight();
    return nullptr;
  }
  if (key.Is("down") && textarea_.OnLastLine() && history_.pos < static_cast<int>(history_.messages().size()) - 1) {
    ++history_.pos;
    textarea_.SetValue(history_.messages()[static_cast<size_t>(history_.pos)]);
    adjustTextareaHeight();
    return nullptr;
  }
  if (key.Is("up") || key.Is("down")) return textarea_.Update(key);
  term::Cmd cmd = textarea_.Update(key);
  std::string value = textarea_.Value();
  if (attr_->SlashCmdActive) {
    slashCmd_->OnInputChange(value);
  } else if (slashCmdsView::TriggerOnInput(value)) {
    attr_->SlashCmdActive = true;
  }
  adjustTextareaHeight();
  ctrlCCount_ = ctrlDCount_ = 0;
  return cmd;
}

std::string MainModel::helpLine() const {
  return HelpLine(" /: commands | ↑/↓: history | alt+enter: newline | ctrl+c (x2): quit", attr_->Theme, attr_->Width);
}

std::string MainModel::debugLine() const {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // The worker that creates the session stores its id before the first answer arrives.
  std::string id = session_->id();
  if (id.empty()) id = attr_->RequestConfig.TaskID;
  return theme::RenderHelp(fmt::format(" [debug] task id: {}, time: {}", id, stamp), attr_->Theme, attr_->Width);
}

std::string MainModel::statusLine() const {
  std::string branch = attr_->Theme.RepoBranchStyle.Render("(" + local::BranchName() + ")");
  std::string line = fmt::format(" Working in: {}\t{} {}", fs::GetShortCwd(), local::RepoFullName(), branch);
  return theme::RenderTolvaLogoColor(OneScreenLine(line, attr_->Width), attr_->Theme, attr_->Width);
}

std::string MainModel::View() const {
  switch (viewFront(flags())) {
    case screenInFront::NewTaskView:
      return newTaskView_->View();
    case screenInFront::Spinner: {
      std::string spin = spinner_.View() + fmt::format("  {}\n", spinnerText_);
      return styling::JoinVertical(styling::Left, theme::RenderActionOutput(activeActionOutputBuf_, attr_->Theme, attr_->Width),
                                   planWidget_->View(), spin, helpLine(), debugLine());
    }
    case screenInFront::ApprovalBox:
      if (plan_) return planWidget_->View() + "\n" + acceptActionChoiceBox_.View();
      return acceptActionChoiceBox_.View();
    case screenInFront::Palette:
      return styling::JoinVertical(styling::Left, hybrid_ ? textarea_.View() : taskTable_->View(), slashCmd_->View());
    case screenInFront::LoginWindow:
      return signInWindow_.View();
    case screenInFront::Animation:
      return animation_.View();
    case screenInFront::SessionTable:
      // The viewer takes the whole alternate screen; a status line under it would push its
      // title off the top.
      if (hybrid_ || attr_->InAltScreen) return taskTable_->View();
      return styling::JoinVertical(styling::Left, taskTable_->View(), statusLine());
    case screenInFront::Prompt:
      return styling::JoinVertical(styling::Left, textarea_.View(), helpLine(), debugLine());
  }
  return "";
}

}  // namespace tolva::tui
