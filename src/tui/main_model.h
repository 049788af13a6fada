// The application model: the one model the program runs. It owns every screen, keeps the stack
// of what is in front, and routes each message to the screen on top. In table mode the session
// table is home; in hybrid mode the conversation is, and the session table opens over it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "term/model.h"
#include "term/operation.h"
#include "tui/animation_screen.h"
#include "tui/conversation/conversation_screen.h"
#include "tui/newtask/new_task_view.h"
#include "tui/palette.h"
#include "tui/screen_in_front.h"
#include "tui/shared.h"
#include "tui/signin.h"
#include "tui/status_line.h"
#include "tui/table/table_view.h"

namespace tolva::tui {

// What the interface is started with, read once by whoever starts it.
struct interfaceOptions {
  // Ring the terminal's bell when a session the table showed going ends, and when an action
  // waits for approval.
  bool bell = true;
};

class MainModel : public term::Model {
 public:
  MainModel(bool hybrid, SharedAttr& attr, taskTableDeps deps = {}, interfaceOptions options = {});

  term::Cmd Init() override;
  term::Cmd Update(const term::Msg& msg) override;
  std::string View() const override;

  bool hybrid() const { return hybrid_; }
  screenInFront front() const { return front_.top(); }
  conversationScreen& conversation() { return conversation_; }
  const conversationScreen& conversation() const { return conversation_; }
  taskTableView* taskTable() { return taskTable_ ? &*taskTable_ : nullptr; }
  tui::newTaskView* newTaskView() { return newTaskView_ ? &*newTaskView_ : nullptr; }
  // After the loop has ended: ends what the model still runs (an approved command and its
  // process group) and waits up to `limit` for it to be gone.
  void endRunningWork(std::chrono::milliseconds limit) { conversation_.endRunningWork(limit); }

  // The conversation's history: loaded before the run, saved after it.
  tui::History& history() { return conversation_.history(); }
  const tui::History& history() const { return conversation_.history(); }
  // The program is to start again when the loop ends (after a sign-out or the animation).
  bool shouldRestart() const { return shouldRestart_; }
  // What sign-in reaches outside the program through; tests set fakes before the first message.
  const signInDeps& signIn() const { return signInWindow_.deps(); }
  void setSignIn(signInDeps deps) { signInWindow_.setDeps(std::move(deps)); }
  const signInWindow& signInScreen() const { return signInWindow_; }
  const tolvaAnimation& animation() const { return animation_; }

 private:
  term::Cmd fetchTasks();
  term::Cmd listed(const sessionsListedMsg& msg);
  term::Cmd settle(term::Cmd cmd);
  term::Cmd handleWindowSize(const term::WindowSizeMsg& size);
  term::Cmd handleRefresh();
  term::Cmd handleChosen(const slashCmdChosenMsg& chosen);
  term::Cmd signOut();
  term::Cmd signedIn();
  void buildScreens();
  // The screen at `level` of the stack takes the message; screens that let it pass hand it to
  // the one under them.
  term::Cmd routeAt(size_t level, const term::Msg& msg);
  term::Cmd routeLogin(const term::Msg& msg);
  term::Cmd routeAnimation(const term::Msg& msg);
  term::Cmd routePalette(size_t level, const term::Msg& msg);
  term::Cmd routeSpinner(size_t level, const term::Msg& msg);
  term::Cmd routeTable(const term::Msg& msg);
  term::Cmd routePrompt(const term::Msg& msg);
  term::Cmd routeNewTaskView(const term::Msg& msg);
  // Opens, filters or closes the palette by the input under it.
  void followPaletteInput(const paletteInputMsg& changed);
  std::string viewAt(size_t level) const;

  bool hybrid_;
  SharedAttr* attr_;
  taskTableDeps deps_;
  frontStack front_;
  slashCmdsView palette_;
  conversationScreen conversation_;
  std::optional<taskTableView> taskTable_;
  std::optional<tui::newTaskView> newTaskView_;
  signInWindow signInWindow_;
  tolvaAnimation animation_;
  statusFacts status_;
  bool shouldRestart_ = false;
  bool knowWindowSize_ = false;
};

// A new application model for the mode.
std::unique_ptr<MainModel> InitialModel(bool hybrid, SharedAttr& attr, taskTableDeps deps = {},
                                        interfaceOptions options = {});

}  // namespace tolva::tui
