// The conversation: hybrid mode's home. The prompt sends what the user typed to the agent; the
// agent's answers are printed above the live area, its plan followed, and its actions previewed,
// approved, run and reported back. Update and View both go by the turn's stage.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "markdown/renderer.h"
#include "term/commands.h"
#include "term/operation.h"
#include "tui/choice.h"
#include "tui/conversation/agent.h"
#include "tui/conversation/prompt_keys.h"
#include "tui/conversation/turn.h"
#include "tui/history.h"
#include "tui/shared.h"
#include "tui/spinners.h"
#include "widgets/spinner.h"
#include "widgets/textarea.h"

namespace tolva::tui {

// The prompt's input may have changed: the application model opens, filters or closes the
// command palette by what the input now starts with.
struct promptInputMsg {};

class conversationScreen {
 public:
  // `bell`: ring when an action waits for approval.
  conversationScreen(SharedAttr& attr, bool bell);

  term::Cmd Init();
  // Keys, the turn's answers, the spinners' and the cursor's clocks.
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

  // The window has a new size; `width` is the usable width.
  term::Cmd Resize(int width, int height);
  // The turn on screen, printed again after the screen was cleared (the user's message, the
  // answer, the preview of what waits for approval); empty when no turn was started.
  std::string turnInProgress() const;

  // The input alone, as it stands under the command palette.
  std::string inputView() const { return textarea_.View(); }
  std::string input() const { return textarea_.Value(); }
  void clearInput();
  // What stands in for the input while work outside a turn runs (a listing): the spinner and
  // `text`. startWaiting picks a new spinner and starts its clock.
  term::Cmd startWaiting();
  std::string waitingView(std::string_view text) const;
  // A command chosen from the palette runs under `op`: esc ends it while no turn runs.
  void runsCommand(term::Operation op) { command_ = std::move(op); }

  // Who answers; the service's agent unless replaced (tests script their own).
  void setAgent(askAgentFunc ask) { ask_ = std::move(ask); }
  turnStage turn() const { return turn_.stage(); }
  bool approvalWaiting() const { return turn_.stage() == turnStage::AwaitingApproval; }
  // A turn's request or action runs and the spinner stands in for the input.
  bool spinnerShown() const { return turn_.stage() == turnStage::Thinking || turn_.stage() == turnStage::Executing; }
  const std::vector<std::string>& messages() const { return messages_; }
  std::string lastMessage() const { return messages_.empty() ? "" : messages_.back(); }
  const std::optional<flow::Plan>& plan() const { return turn_.plan; }
  widgets::TextArea& textarea() { return textarea_; }
  // Fits the input box to what is typed in it.
  void adjustTextareaHeight();
  // The conversation's history: loaded before the run, saved after it.
  tui::History& history() { return history_; }
  const tui::History& history() const { return history_; }
  // The session id the conversation talks to, once the service made one.
  std::string sessionID() const { return session_->id(); }
  // The text as Markdown; the text itself when rendering fails, an error without a renderer.
  base::Result<std::string> tryRenderMarkdown(const std::string& text) const;
  // Prints `text` above the live area and keeps it among the conversation's lines.
  void print(std::string text, std::vector<term::Cmd>& out);
  // After the loop has ended: ends what the conversation still runs (an approved command and its
  // process group) and waits up to `limit` for it to be gone.
  void endRunningWork(std::chrono::milliseconds limit);

 private:
  // The Markdown renderer, its lines at most `wrap` cells wide.
  void makeRenderer(int wrap);
  term::Cmd updateIdle(const term::KeyMsg& key);
  term::Cmd updateBusy(const term::KeyMsg& key);
  term::Cmd countQuit(const term::KeyMsg& key);
  term::Cmd typed(term::Cmd cmd);
  term::Cmd sendUserMessage();
  term::Cmd askTheAgent(const std::string& text);
  void agentLine(const std::string& text, std::vector<term::Cmd>& out);
  void syncSession();
  term::Cmd onModelResponse(const fetchModelResponseMsg& msg);
  term::Cmd onConsumeAction(const consumeActionMsg& msg);
  term::Cmd onOptionChosen(const optionChosenMsg& msg);
  term::Cmd onActionExecuting(const actionExecutingMsg& msg);
  term::Cmd onActionExecuted(const actionExecutedMsg& msg);
  term::Cmd cancelRunning();
  // The spinners' clocks, for a stage that shows them.
  std::vector<term::Cmd> spin();
  std::string helpLine() const;
  std::string debugLine() const;

  SharedAttr* attr_;
  bool bell_;
  int width_ = 0;  // the usable width, from the latest resize
  promptKeyMap keys_;
  widgets::TextArea textarea_;
  choiceView approval_;
  std::optional<markdown::Renderer> mdRenderer_;
  int wrap_ = 0;  // the renderer's line width
  std::optional<planView> planWidget_;
  widgets::Spinner spinner_;
  std::string output_;  // the running action's output so far
  std::vector<std::string> messages_;
  size_t turnStart_ = 0;  // the user's latest message in messages_: where the turn on screen starts
  tui::History history_;
  int ctrlCCount_ = 0;
  int ctrlDCount_ = 0;
  conversationTurn turn_;
  term::Operation command_;
  std::shared_ptr<conversationSession> session_ = std::make_shared<conversationSession>();
  askAgentFunc ask_;
};

}  // namespace tolva::tui
