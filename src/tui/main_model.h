// The application model: the one model the program runs. It owns every screen and routes each
// message to the screen in front. In table mode the session table is home; in hybrid mode a
// prompt is, and the session table opens over it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/plan.h"
#include "markdown/renderer.h"
#include "term/model.h"
#include "tui/choice.h"
#include "tui/conversation.h"
#include "tui/history.h"
#include "tui/new_task_view.h"
#include "tui/palette.h"
#include "tui/screen_in_front.h"
#include "tui/shared.h"
#include "tui/signin.h"
#include "tui/spinners.h"
#include "tui/table/table_view.h"
#include "tui/animation_screen.h"
#include "tui/tolva_frames.h"
#include "widgets/spinner.h"
#include "widgets/textarea.h"

namespace tolva::tui {

class MainModel : public term::Model {
 public:
  MainModel(bool hybrid, SharedAttr& attr, taskTableDeps deps = {});

  term::Cmd Init() override;
  term::Cmd Update(const term::Msg& msg) override;
  std::string View() const override;

  // Fits the input box to what is typed in it.
  void adjustTextareaHeight();

  bool hybrid() const { return hybrid_; }
  // The conversation lines printed so far.
  const std::vector<std::string>& messages() const { return messages_; }
  taskTableView* taskTable() { return taskTable_ ? &*taskTable_ : nullptr; }
  const std::string& welcomeBanner() const { return welcomeBanner_; }
  widgets::TextArea& textarea() { return textarea_; }
  const std::optional<flow::Plan>& plan() const { return plan_; }
  std::string lastMessage() const;
  // Who answers the conversation; the service's agent unless replaced (tests script their own).
  void setAgent(askAgentFunc ask);
  // The text as Markdown; the text itself when rendering fails, an error without a renderer.
  base::Result<std::string> tryRenderMarkdown(const std::string& text) const;
  tui::newTaskView* newTaskView() { return newTaskView_ ? &*newTaskView_ : nullptr; }
  // Where the conversation is.
  turnStage turn() const { return turn_.stage(); }
  // After the loop has ended: ends what the model still runs (an approved command and its
  // process group) and waits up to `limit` for it to be gone.
  void endRunningWork(std::chrono::milliseconds limit);

  // The conversation's history: loaded before the run, saved after it.
  tui::History& history() { return history_; }
  const tui::History& history() const { return history_; }
  // The program is to start again when the loop ends (after a sign-out or the animation).
  bool shouldRestart() const { return shouldRestart_; }
  // What sign-in reaches outside the program through; tests set fakes before the first message.
  const signInDeps& signIn() const { return signInWindow_.deps(); }
  void setSignIn(signInDeps deps) { signInWindow_.setDeps(std::move(deps)); }
  const signInWindow& signInScreen() const { return signInWindow_; }
  const tolvaAnimation& animation() const { return animation_; }
  // An action waits for the user's yes or no.
  bool approvalWaiting() const { return approvalBoxOpen_; }
  // Something runs in hybrid mode and the spinner stands in for the input.
  bool spinnerShown() const { return spinnerActive_; }
  bool newTaskViewOpen() const { return newTaskViewOpen_; }

 private:
  void realInit();
  void toggleSpinner(bool on, const std::string& text);
  term::Cmd fetchTasks();
  term::Cmd handleWindowSize(const term::WindowSizeMsg& size);
  term::Cmd handleRefresh();
  term::Cmd handleChosen(const slashCmdChosenMsg& chosen);
  term::Cmd signOut();
  // The listing the table waited for has ended: in hybrid mode its spinner goes.
  void listingEnded();
  term::Cmd signedIn();
  // The flags of what is open, for the routing of screen_in_front.h.
  frontFlags flags() const;
  term::Cmd routePalette(const term::Msg& msg, bool& passOn);
  term::Cmd routeTable(const term::Msg& msg);
  term::Cmd routeHybrid(const term::Msg& msg);
  void buildScreens();
  // The Markdown renderer, its lines at most `wrap` cells wide.
  void makeRenderer(int wrap);
  term::Cmd enterNewTaskView();
  term::Cmd routeNewTaskView(const term::Msg& msg);
  term::Cmd hybridKey(const term::KeyMsg& key);
  std::string statusLine() const;
  std::string helpLine() const;
  std::string debugLine() const;
  void printMessage(std::string text, std::vector<term::Cmd>& out);

  // The conversation (main_model_hybrid.cpp).
  term::Cmd sendUserMessage();
  term::Cmd askTheAgent(const std::string& text, const base::Context& ctx);
  term::Cmd runAction(const std::shared_ptr<flow::actions::Action>& action);
  base::Context startOperation(const std::string& spinner);
  void agentLine(const std::string& text, std::vector<term::Cmd>& out);
  void prepareNextAction(std::vector<term::Cmd>& out);
  void syncSession();
  term::Cmd onModelResponse(const fetchModelResponseMsg& msg);
  term::Cmd onConsumeAction(const consumeActionMsg& msg);
  term::Cmd onOptionChosen(const optionChosenMsg& msg);
  term::Cmd onActionExecuting(const actionExecutingMsg& msg);
  term::Cmd onActionExecuted(const actionExecutedMsg& msg);
  term::Cmd cancelRunning();

  bool hybrid_;
  SharedAttr* attr_;
  taskTableDeps deps_;
  std::string welcomeBanner_;
  widgets::TextArea textarea_;
  choiceView acceptActionChoiceBox_;
  std::optional<slashCmdsView> slashCmd_;
  std::optional<markdown::Renderer> mdRenderer_;
  int wrap_ = 0;  // the renderer's line width
  std::optional<planView> planWidget_;
  widgets::Spinner spinner_;
  std::function<void()> cancelFunc_;
  std::optional<taskTableView> taskTable_;
  std::optional<tui::newTaskView> newTaskView_;
  std::vector<std::string> messages_;
  size_t turnStart_ = 0;  // the user's latest message in messages_: where the turn on screen starts
  signInWindow signInWindow_;
  tolvaAnimation animation_;
  tui::History history_;
  bool shouldRestart_ = false;
  bool knowWindowSize_ = false;
  bool approvalBoxOpen_ = false;
  bool spinnerActive_ = false;
  std::string spinnerText_;
  bool taskTableOpen_ = false;  // hybrid mode: the session table is open over the prompt
  bool newTaskViewOpen_ = false;
  int ctrlDCount_ = 0;
  int ctrlCCount_ = 0;
  bool bell_ = true;  // ring when a session ends or an approval waits

  std::shared_ptr<flow::actions::Action> activeAction_;
  std::string activeActionOutputBuf_;
  std::vector<std::shared_ptr<flow::actions::Action>> pendingActions_;
  std::vector<std::shared_ptr<flow::actions::Action>> finishedActions_;
  std::optional<flow::Plan> plan_;
  conversationTurn turn_;
  std::shared_ptr<flow::actions::ActionExecutionWriter> runningWriter_;
  std::shared_ptr<conversationSession> session_ = std::make_shared<conversationSession>();
  askAgentFunc ask_;
};

// A new application model for the mode, made the process-wide owner of `attr`.
std::unique_ptr<MainModel> InitialModel(bool hybrid, SharedAttr& attr, taskTableDeps deps = {});

}  // namespace tolva::tui
