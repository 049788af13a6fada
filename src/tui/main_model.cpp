#include "tui/main_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "auth/storage.h"
#include "base/log.h"
#include "flow/service.h"
#include "flow/task_states.h"
#include "local/local.h"
#include "styling/join.h"
#include "term/key.h"
#include "theme/render.h"
#include "tui/banner.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

void LogReceived(const term::Msg& msg) {
  if (!log::Enabled(log::Level::Debug)) return;
  std::string type = msg.TypeName();
  log::Debug("Message received in main model", type, type);
}

}  // namespace

std::unique_ptr<MainModel> InitialModel(bool hybrid, SharedAttr& attr, taskTableDeps deps, interfaceOptions options) {
  InitAllSpinners(attr.Theme);
  return std::make_unique<MainModel>(hybrid, attr, std::move(deps), options);
}

MainModel::MainModel(bool hybrid, SharedAttr& attr, taskTableDeps deps, interfaceOptions options)
    : hybrid_(hybrid),
      attr_(&attr),
      deps_(std::move(deps)),
      front_(hybrid ? screenInFront::Prompt : screenInFront::SessionTable),
      palette_(attr, hybrid),
      conversation_(attr, options.bell),
      signInWindow_(attr, deps_.openBrowser),
      animation_(attr) {
  deps_.bell = options.bell;
  deps_.overConversation = hybrid;
  buildScreens();
}

// The session table and the new-session view are made here only: at start, and again once the
// window's size is known, as the table lays its columns out for the width.
void MainModel::buildScreens() {
  std::optional<taskTableView> before = std::move(taskTable_);
  taskTable_.emplace(NewTaskTableView(*attr_, deps_));
  // A listing already on its way (Init starts one): the new table waits for it, and esc stops it.
  if (before) taskTable_->takeOver(*before);
  newTaskView_.emplace(NewNewTaskView(*attr_, newTaskDeps{.runner = deps_.runner, .openBrowser = deps_.openBrowser}));
}

term::Cmd MainModel::Init() {
  std::vector<term::Cmd> cmds;
  if (!hybrid_) {
    // The first frame already says the sessions are on their way, not that they are missing.
    cmds.push_back(taskTable_->askForListing());
  } else {
    cmds.push_back(conversation_.Init());
  }
  cmds.push_back(Yield<refreshMsg>());
  return term::Batch(std::move(cmds));
}

// The table lists the sessions; in hybrid mode the spinner stands in for the prompt (or the table)
// meanwhile, and esc there gives the listing up.
term::Cmd MainModel::fetchTasks() {
  term::Cmd listing = taskTable_->startListing();
  if (!hybrid_) return listing;
  front_.push(screenInFront::Spinner);
  conversation_.runsCommand({});
  return term::Batch(conversation_.startWaiting(), std::move(listing));
}

// The listing's answer reaches the table whatever is in front; the table drops a late one. The
// awaited one ends the spinner, and in hybrid mode sessions open the table over the prompt.
term::Cmd MainModel::listed(const sessionsListedMsg& msg) {
  bool awaited = taskTable_->awaitsListing(msg.operation);
  term::Cmd cmd = taskTable_->Update(msg);
  if (awaited && hybrid_ && msg.shows()) front_.push(screenInFront::SessionTable);
  return cmd;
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
  front_.pop(screenInFront::Palette);
  palette_.ResetCursor();
  if (chosen.cmd == nothingCommand()) {
    return [] { return term::Msg(term::NamedKey("enter")); };
  }
  if (front_.has(screenInFront::SessionTable)) {
    taskTable_->clearSearch();
  } else {
    conversation_.clearInput();
  }
  term::Operation op = term::NewOperation();
  conversation_.runsCommand(op);
  return chosen.cmd->Render(op.context(), attr_->Theme, attr_->Width);
}

term::Cmd MainModel::handleWindowSize(const term::WindowSizeMsg& size) {
  int w = static_cast<int>(std::min(size.Width, 200) * 0.9);
  log::Debug("Message received in main model", "WindowSizeMsg", fmt::format("{}x{}", size.Width, size.Height),
             "calculated width", w);
  term::Cmd inputCmd = conversation_.Resize(w, size.Height);
  attr_->Width = w;
  attr_->WindowWidth = size.Width;
  attr_->Height = size.Height;
  std::vector<term::Cmd> extra;
  bool firstSize = !knowWindowSize_;
  if (firstSize) {
    buildScreens();
    knowWindowSize_ = true;
    if (!hybrid_) extra.push_back(taskTable_->startRefresher());
  }
  taskTable_->Update(term::WindowSizeMsg{w, size.Height});
  newTaskView_->Update(term::WindowSizeMsg{w, size.Height});
  std::vector<term::Cmd> seq = {term::ClearScreen()};
  if (!hybrid_ || firstSize) {
    seq.push_back(term::Println(genWelcomeBanner(attr_->Version, local::GitAvailable(), attr_->Theme, w) + "\n"));
  } else if (std::string turn = conversation_.turnInProgress(); !turn.empty()) {
    // The conversation is in the scrollback with the banner above it; what the clear took off
    // the screen is the turn in progress (the user's message, the answer, the preview of what
    // waits for approval), and that goes back, so a question never loses its context.
    seq.push_back(term::Println(std::move(turn) + "\n"));
  }
  seq.push_back(inputCmd);
  extra.insert(extra.begin(), term::Sequence(std::move(seq)));
  return term::Batch(std::move(extra));
}

term::Cmd MainModel::handleRefresh() {
  taskTable_->Update(refreshMsg{});
  term::Cmd next = term::Tick(std::chrono::seconds(1), [](auto) { return term::Msg(refreshMsg{}); });
  if (hybrid_) return next;
  return term::Batch(std::move(next), readStatusFacts());
}

term::Cmd MainModel::Update(const term::Msg& msg) {
  LogReceived(msg);

  // Handled whatever is in front.
  if (msg.is<oauthLogInMsg>()) {
    term::Cmd start = signInWindow_.Start();
    if (signInWindow_.open()) front_.push(screenInFront::LoginWindow);
    return start;
  }
  if (msg.is<oauthLogoutMsg>()) return signOut();
  if (msg.is<refreshMsg>()) return handleRefresh();
  if (const auto* facts = msg.as<statusFactsMsg>()) {
    status_ = facts->facts;
    return nullptr;
  }
  if (const auto* size = msg.as<term::WindowSizeMsg>()) return handleWindowSize(*size);
  if (msg.is<backgroundRefreshMsg>() || msg.is<backgroundRowsMsg>()) return taskTable_->Update(msg);
  if (const auto* answer = msg.as<sessionsListedMsg>()) return settle(listed(*answer));
  if (const auto* changed = msg.as<paletteInputMsg>()) {
    followPaletteInput(*changed);
    return nullptr;
  }
  // The animation's clock, and the message that starts it, whatever is in front but the sign-in.
  if (msg.is<renderTolvaFramesMsg>() && front_.top() != screenInFront::LoginWindow) {
    term::Cmd cmd = animation_.Update(msg);
    if (animation_.playing()) front_.push(screenInFront::Animation);
    return cmd;
  }
  if (msg.is<signedInMsg>()) return signedIn();
  return settle(routeAt(front_.size() - 1, msg));
}

// The spinner of a hybrid listing closes once no listing is awaited any more: its answer came, or
// the table gave it up.
term::Cmd MainModel::settle(term::Cmd cmd) {
  if (!taskTable_->listing()) front_.pop(screenInFront::Spinner);
  return cmd;
}

term::Cmd MainModel::routeAt(size_t level, const term::Msg& msg) {
  switch (front_.at(level)) {
    case screenInFront::LoginWindow:
      return routeLogin(msg);
    case screenInFront::Animation:
      if (msg.is<term::KeyMsg>()) return routeAnimation(msg);
      break;
    case screenInFront::Palette:
      return routePalette(level, msg);
    case screenInFront::Spinner:
      return routeSpinner(level, msg);
    case screenInFront::NewTaskView:
      return routeNewTaskView(msg);
    case screenInFront::SessionTable:
      return routeTable(msg);
    case screenInFront::Prompt:
      return routePrompt(msg);
  }
  // What lies under a screen that let the message pass.
  return level > 0 ? routeAt(level - 1, msg) : nullptr;
}

term::Cmd MainModel::routeLogin(const term::Msg& msg) {
  term::Cmd cmd = signInWindow_.Update(msg);
  if (!signInWindow_.open()) front_.pop(screenInFront::LoginWindow);
  return cmd;
}

term::Cmd MainModel::routeAnimation(const term::Msg& msg) {
  term::Cmd cmd = animation_.Update(msg);
  if (!animation_.playing()) front_.pop(screenInFront::Animation);
  return cmd;
}

// The palette takes the choice and the keys that move or choose in it; esc and ctrl+c close it
// and go on as ordinary keys, and typing reaches the input it filters: the table's search box
// or the prompt.
term::Cmd MainModel::routePalette(size_t level, const term::Msg& msg) {
  if (const auto* chosen = msg.as<slashCmdChosenMsg>()) return handleChosen(*chosen);
  const auto* key = msg.as<term::KeyMsg>();
  if (key && (key->Is("enter") || key->Is("up") || key->Is("down"))) return palette_.Update(msg);
  if (key && (key->Is("ctrl+c") || key->Is("esc"))) {
    front_.pop(screenInFront::Palette);
  } else if (key && front_.at(level - 1) == screenInFront::SessionTable) {
    // The rows are hidden under the palette: ctrl+d has no session to act on.
    if (key->Is("ctrl+d")) return nullptr;
    return taskTable_->Update(msg);
  }
  return routeAt(level - 1, msg);
}

// While a listing runs in hybrid mode only the keys that cancel or quit act: esc gives the
// listing up, ctrl+c and ctrl+d count towards quitting as they do under it.
term::Cmd MainModel::routeSpinner(size_t level, const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) {
    if (msg.is<widgets::SpinnerTickMsg>()) return conversation_.Update(msg);
    return routeAt(level - 1, msg);
  }
  if (key->Is("esc")) {
    taskTable_->stopListing();
    // Over the table, esc also goes back to the conversation, as it does from the table.
    return front_.at(level - 1) == screenInFront::SessionTable ? routeAt(level - 1, msg) : nullptr;
  }
  if (key->Is("ctrl+c") || key->Is("ctrl+d")) return routeAt(level - 1, msg);
  return nullptr;
}

void MainModel::followPaletteInput(const paletteInputMsg& changed) {
  bool open = front_.top() == screenInFront::Palette;
  screenInFront under = open ? front_.at(front_.size() - 2) : front_.top();
  std::string value;
  if (under == screenInFront::SessionTable) {
    value = taskTable_->searchValue();
  } else if (under == screenInFront::Prompt) {
    value = conversation_.input();
  } else {
    return;
  }
  if (changed.erased) {
    if (!open) return;
    if (!slashCmdsView::TriggerOnInput(value)) front_.pop(screenInFront::Palette);
    palette_.OnInputChange(value);
  } else if (open) {
    palette_.OnInputChange(value);
  } else if (slashCmdsView::TriggerOnInput(value)) {
    front_.push(screenInFront::Palette);
  }
}

term::Cmd MainModel::routeTable(const term::Msg& msg) {
  if (msg.is<hideTaskTableMsg>()) {
    front_.pop(screenInFront::SessionTable);
    return nullptr;
  }
  if (msg.is<enterNewTaskViewMsg>()) {
    front_.push(screenInFront::NewTaskView);
    return newTaskView_->Enter();
  }
  if (msg.is<restartTolvaMsg>()) {
    shouldRestart_ = true;
    return term::Quit();
  }
  if (msg.is<fetchTasksMsg>()) return fetchTasks();
  return taskTable_->Update(msg);
}

term::Cmd MainModel::routePrompt(const term::Msg& msg) {
  if (msg.is<fetchTasksMsg>()) return fetchTasks();
  if (msg.is<enterNewTaskViewMsg>()) {
    front_.push(screenInFront::NewTaskView);
    return newTaskView_->Enter();
  }
  return conversation_.Update(msg);
}

term::Cmd MainModel::routeNewTaskView(const term::Msg& msg) {
  if (msg.is<leaveNewTaskViewMsg>()) {
    front_.pop(screenInFront::NewTaskView);
    return nullptr;
  }
  return newTaskView_->Update(msg);
}

std::string MainModel::viewAt(size_t level) const {
  switch (front_.at(level)) {
    case screenInFront::NewTaskView:
      return newTaskView_->View();
    case screenInFront::Spinner:
      return conversation_.waitingView(kExecutingText);
    case screenInFront::Palette: {
      // Under the palette only the input it filters shows.
      bool table = front_.at(level - 1) == screenInFront::SessionTable;
      return styling::JoinVertical(styling::Left, table ? taskTable_->ViewUnderPalette() : conversation_.inputView(),
                                   palette_.View());
    }
    case screenInFront::LoginWindow:
      return signInWindow_.View();
    case screenInFront::Animation:
      return animation_.View();
    case screenInFront::SessionTable:
      // The viewer takes the whole alternate screen; a status line under it would push its
      // title off the top.
      if (hybrid_ || attr_->InAltScreen) return taskTable_->View();
      return styling::JoinVertical(styling::Left, taskTable_->View(), statusLineView(status_, attr_->Theme, attr_->Width));
    case screenInFront::Prompt:
      return conversation_.View();
  }
  return "";
}

std::string MainModel::View() const { return viewAt(front_.size() - 1); }

}  // namespace tolva::tui
