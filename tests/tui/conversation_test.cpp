// The conversation in hybrid mode, driven through the application model with a scripted agent
// and scripted actions.
#include <gtest/gtest.h>

#include <algorithm>

#include <condition_variable>
#include <deque>

#include "flow/actions/shell.h"
#include "styling/profile.h"
#include "styling/width.h"
#include "testing/fake_http.h"
#include "testing/headless.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

using flow::actions::ActionExecutionWriter;
using flow::actions::AgentResponse;
using tolva::testing::FakeHttpClient;
using tolva::testing::Headless;
using namespace std::chrono_literals;

// An agent that answers from a script, records what it was sent and with which session, and
// creates session "s1" on the first message.
class FakeAgent {
 public:
  // Fails the test when answers are left over. A turn that made fewer requests than the test
  // scripted would otherwise pass unnoticed, so every Answer has to be matched by a message the
  // conversation really sends.
  ~FakeAgent() {
    if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " scripted answers were never asked for";
  }

  // Answers are handed out first in, first out, one per message, whatever the message says. Queue
  // an answer before the step that makes the conversation ask for it.
  void Answer(AgentResponse r) { answers_.push_back(std::move(r)); }

  // The returned function captures this object, so the FakeAgent has to outlive every model it was
  // given to.
  askAgentFunc Func() {
    return [this](const base::Context&, const std::string& text, const flow::RequestConfig&, conversationSession& session) {
      // Recording the text, creating the session and taking the answer happen under one lock.
      // Whoever sees n texts in sent_ therefore knows that those n calls have also taken their
      // answers.
      std::lock_guard lock(mu_);
      // The id is recorded before a new session is set, so the first message shows up as "" and
      // the next one as "s1".
      sessions_.push_back(session.id());
      if (session.id().empty()) session.set("s1");
      sent_.push_back(text);
      AgentResponse r;
      if (answers_.empty()) {
        // An unscripted message fails the test but still returns an empty response, so the
        // conversation can go on and the other checks are reported too.
        ADD_FAILURE() << "the agent was sent an unscripted message: " << text;
      } else {
        r = std::move(answers_.front());
        answers_.pop_front();
      }
      cv_.notify_all();
      return r;
    };
  }

  // Waits (without a timeout of its own: the test's own limit applies) until `n` messages arrived.
  void WaitForCalls(size_t n) {
    std::unique_lock lock(mu_);
    // The predicate is tested before sleeping, so calls that arrived earlier count and a wait that
    // comes late returns at once.
    cv_.wait(lock, [&] { return sent_.size() >= n; });
  }

  // Returns a copy made under the lock, so a test can compare it at leisure while the agent
  // function may still be running elsewhere.
  std::vector<std::string> Sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }
  std::vector<std::string> Sessions() {
    std::lock_guard lock(mu_);
    return sessions_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<AgentResponse> answers_;
  std::vector<std::string> sent_, sessions_;
};

// An action with a fixed name that counts its runs instead of doing anything. Its preview, its
// output and its result for the model are three different texts built from the name, so a test can
// tell what was proposed, what was printed and what was sent back.
class FakeAction final : public flow::actions::Action {
 public:
  FakeAction(std::string name, bool confirm, std::shared_ptr<ActionExecutionWriter> writer = nullptr)
      : name_(std::move(name)), confirm_(confirm), writer_(std::move(writer)) {}

  std::string ActionType() const override { return "fake"; }
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds) override {
    ++runs;
    // Kept so that a test can ask after the run whether the action's context has been ended.
    context = ctx;
    // Without a writer the action is finished as soon as it starts. With one it stays open until
    // the test calls Finish on that writer, which is how a long-running action is played.
    return writer_ ? writer_ : ActionExecutionWriter::Finished("output of " + name_);
  }
  std::string GetExecutionResult() const override { return "output of " + name_; }
  std::string GetExecutionResultForModel() const override { return "[result of " + name_ + "]"; }
  bool NeedConfirmation() const override { return confirm_; }
  std::string RenderExecutePreview(const theme::Theme&, int) const override { return "About to " + name_; }
  std::string String() const override { return name_; }

  int runs = 0;
  base::Context context;  // what the action was run with

 private:
  std::string name_;
  bool confirm_;
  std::shared_ptr<ActionExecutionWriter> writer_;
};

flow::Plan PlanOf(std::vector<std::pair<std::string, std::string>> steps) {
  flow::Plan p;
  for (auto& [desc, status] : steps) {
    flow::PlanStep s;
    // Ids count from "1": the size is read before the step is added, so the first step sees 0 and
    // becomes "1", the second becomes "2".
    s.StepID = std::to_string(p.Steps.size() + 1);
    s.Description = desc;
    s.Status = status;
    p.Steps.push_back(s);
  }
  return p;
}

// Builds a successful response. Failed isn't set here, so a test of a service failure sets it on
// the returned value.
AgentResponse Says(std::string speak, std::optional<flow::Plan> plan = std::nullopt,
                   std::vector<std::shared_ptr<flow::actions::Action>> actions = {}) {
  return AgentResponse{std::move(speak), std::move(actions), std::move(plan)};
}

// Moves on by one character after each hit, so overlapping matches count as well: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kActive = flow::kPlanStepStatusActive;
constexpr const char* kDone = flow::kPlanStepStatusCompleted;

// Every test gets a fresh model with a scripted agent in place of the service, and a headless
// screen to drive it. The members are declared in the order they depend on each other: the model
// uses attr_ and agent_, the screen refers to the model, and destruction runs the other way round.
class ConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    styling::SetDefaultProfile(styling::Profile::Ascii);
    attr_.Theme = theme::DarkTheme();
    attr_.RequestConfig.Client = std::make_shared<FakeHttpClient>();
    model_ = InitialModel(true, attr_);
    // Set before the first key, so no message typed in a test can reach anything but the script.
    model_->conversation().setAgent(agent_.Func());
    // Headless needs the model at construction and can't be copied, so it is built in place here,
    // once the model exists.
    screen_.emplace(*model_);
    screen_->Init().Resize(120, 40);
  }
  void TearDown() override {
    // The screen holds a reference to the model, so it goes first, while the model is still alive.
    screen_.reset();
    ClearSharedAttr();
  }

  // Types the text and sends it, then lets the ticks that come before the request pass.
  void Send(const std::string& text) {
    screen_->Type(text).Key("enter");
    Settle();
  }
  // Moves the fake clock two seconds and fires the timers due by then; no real time passes.
  // Without it the ticks ahead of the request stay pending and the agent is never asked.
  void Settle() { screen_->Advance(2s); }

  SharedAttr attr_;
  FakeAgent agent_;
  std::unique_ptr<MainModel> model_;
  std::optional<Headless> screen_;
};

// Three spaces count as nothing: no request, no history entry, no spinner. No answer is scripted
// either, so a request would fail inside the agent too.
TEST_F(ConversationTest, BlankInputIsNeitherSentNorRecorded) {
  screen_->Type("   ").Key("enter");
  Settle();
  EXPECT_TRUE(agent_.Sent().empty());
  EXPECT_TRUE(model_->history().messages().empty());
  EXPECT_FALSE(model_->conversation().spinnerShown());
}

// The blanks around the first text are trimmed before it is sent and recorded, which makes both
// inputs the same "hello agent". The history skips the repeat, while the agent and the scrollback
// get both.
TEST_F(ConversationTest, TheSameTextTwiceIsSentTwiceButRecordedOnce) {
  agent_.Answer(Says("first answer"));
  agent_.Answer(Says("second answer"));
  Send("  hello agent ");
  Send("hello agent");
  EXPECT_EQ(agent_.Sent(), (std::vector<std::string>{"hello agent", "hello agent"}));
  EXPECT_EQ(model_->history().messages(), std::vector<std::string>{"hello agent"});
  // The first message created the session; the second one used it.
  EXPECT_EQ(agent_.Sessions(), (std::vector<std::string>{"", "s1"}));
  // The session id also lands in the test's own attr_, which shows that the model works on this
  // object and not on a copy.
  EXPECT_EQ(attr_.RequestConfig.TaskID, "s1");
  std::string printed = screen_->PrintedText();
  EXPECT_EQ(Count(printed, "hello agent"), 2u);
  EXPECT_NE(printed.find("🦑: "), std::string::npos);
  EXPECT_NE(printed.find("second answer"), std::string::npos);
  EXPECT_FALSE(model_->conversation().spinnerShown());
  EXPECT_NE(screen_->View().find("task id: s1"), std::string::npos);
}

// Whether a plan is new depends on its steps, not on their statuses. The second and third answers
// carry the same "read" and "write" with other statuses, so they are neither printed nor accepted
// again.
TEST_F(ConversationTest, APlanThatOnlyProgressedIsNeitherRepeatedNorAccepted) {
  agent_.Answer(Says("here is my plan", PlanOf({{"read", kActive}, {"write", ""}})));
  agent_.Answer(Says("", PlanOf({{"read", kDone}, {"write", kActive}})));  // answers the acceptance
  Send("plan");
  // One Send leads to two messages: a new plan without actions is accepted by the conversation
  // itself, and that takes the second answer.
  ASSERT_EQ(agent_.Sent(), (std::vector<std::string>{"plan", "Let's go with the plan."}));
  EXPECT_EQ(Count(screen_->PrintedText(), "Next steps"), 1u);
  agent_.Answer(Says("still going", PlanOf({{"read", kDone}, {"write", kDone}})));
  Send("status?");
  EXPECT_EQ(agent_.Sent().size(), 3u) << "an unchanged plan is not accepted again";
  EXPECT_EQ(Count(screen_->PrintedText(), "Next steps"), 1u);
  ASSERT_TRUE(model_->conversation().plan());
  // The stored plan still follows the answers, though nothing is printed: "write" went from no
  // status to active to completed.
  EXPECT_EQ(model_->conversation().plan()->Steps[1].Status, kDone);
}

// The first action runs unasked and its result is held back until the second has been approved and
// run. A plan that arrives together with actions isn't accepted by a message of its own, so the
// agent gets two messages in all.
TEST_F(ConversationTest, TwoActionsRunInTurnAndTheirResultsGoBackInOneMessage) {
  auto read = std::make_shared<FakeAction>("read a.txt", false);
  auto write = std::make_shared<FakeAction>("write b.txt", true);
  agent_.Answer(Says("on it", PlanOf({{"do it", kActive}}), {read, write}));
  agent_.Answer(Says("done"));
  Send("go");
  std::string printed = screen_->PrintedText();
  EXPECT_LT(printed.find("on it"), printed.find("Next steps"));
  EXPECT_LT(printed.find("Next steps"), printed.find("About to read a.txt"));
  EXPECT_EQ(read->runs, 1);
  // The second action waits for approval; nothing was sent meanwhile.
  EXPECT_TRUE(model_->conversation().approvalWaiting());
  EXPECT_NE(screen_->View().find("Approve the proposed operation?"), std::string::npos);
  EXPECT_NE(screen_->View().find("do it"), std::string::npos) << "the plan is drawn above the box";
  EXPECT_EQ(agent_.Sent().size(), 1u);
  EXPECT_EQ(std::ranges::count(screen_->Events(), std::string("bell")), 1) << "the write alone waits for approval";
  // The box opens with Yes selected, so Enter alone approves; "down" has to come first to choose
  // No.
  screen_->Key("enter");  // Yes
  Settle();
  EXPECT_EQ(write->runs, 1);
  ASSERT_EQ(agent_.Sent().size(), 2u);
  // The results follow the heading line in the order the actions ran, with no separator between
  // them.
  EXPECT_EQ(agent_.Sent()[1],
            "Here are the execution results of previous commands:\n[result of read a.txt][result of write b.txt]");
  // PrintedText returns a copy, so it is read again to see what the approval added.
  printed = screen_->PrintedText();
  EXPECT_LT(printed.find("output of read a.txt"), printed.find("About to write b.txt"));
  EXPECT_LT(printed.find("output of write b.txt"), printed.find("done"));
}

// A single No covers the whole proposal: the second action is neither run nor previewed, and the
// agent is told once.
TEST_F(ConversationTest, AnsweringNoRejectsAndDropsTheRemainingActions) {
  auto first = std::make_shared<FakeAction>("create x", true);
  auto second = std::make_shared<FakeAction>("run y", true);
  agent_.Answer(Says("", std::nullopt, {first, second}));
  agent_.Answer(Says("what instead?"));
  Send("make x");
  screen_->Keys("down", "enter");  // No
  Settle();
  EXPECT_EQ(agent_.Sent().back(), "The user rejected the proposal.");
  EXPECT_EQ(first->runs + second->runs, 0);
  EXPECT_EQ(screen_->PrintedText().find("About to run y"), std::string::npos);
  EXPECT_FALSE(model_->conversation().approvalWaiting());
}

// Esc differs from answering No: the agent hears nothing, so the count stays at the one message
// that brought the proposal, and the user is back at the prompt.
TEST_F(ConversationTest, LeavingTheApprovalBoxSendsNothingAndTheNextMessageStartsANewTurn) {
  auto action = std::make_shared<FakeAction>("create x", true);
  agent_.Answer(Says("", std::nullopt, {action}));
  Send("make x");
  screen_->Key("esc");
  Settle();
  EXPECT_EQ(agent_.Sent().size(), 1u);
  EXPECT_EQ(action->runs, 0);
  EXPECT_FALSE(model_->conversation().approvalWaiting());
  EXPECT_NE(screen_->PrintedText().find("Skipped: the proposed operation was not run."), std::string::npos)
      << "the preview above must not read as if it ran";
  EXPECT_NE(screen_->View().find("What's on your mind?"), std::string::npos) << screen_->View();
  agent_.Answer(Says("ok then"));
  Send("never mind");
  EXPECT_EQ(agent_.Sent().back(), "never mind");
  EXPECT_NE(screen_->PrintedText().find("ok then"), std::string::npos);
}

TEST_F(ConversationTest, EscWhileWaitingPrintsTheCancellationAndKeepsTheSession) {
  agent_.Answer(Says("too late"));
  // Hold comes after the typing and before Enter, so the commands kept are the ones that Enter
  // sets off.
  screen_->Type("hello").Hold().Key("enter");  // the request is on its way
  EXPECT_NE(screen_->View().find("Thinking... (Esc to cancel)"), std::string::npos);
  // Esc is handled while the request is still held. Release then runs what was kept for a turn
  // that is already cancelled.
  screen_->Key("esc").Release();
  Settle();
  EXPECT_NE(screen_->PrintedText().find("The request was cancelled by the user"), std::string::npos);
  EXPECT_EQ(screen_->PrintedText().find("too late"), std::string::npos) << "a late answer is dropped";
  // Waiting here also makes sure that "too late" has been taken from the script; otherwise the
  // next message could receive it instead of "welcome back".
  agent_.WaitForCalls(1);  // the worker still ran and created the session
  agent_.Answer(Says("welcome back"));
  Send("again");
  EXPECT_EQ(agent_.Sessions().back(), "s1");
  EXPECT_NE(screen_->PrintedText().find("welcome back"), std::string::npos);
}

// The finished plan is printed with the answer and again at the action's preview, which makes two.
// After that the model holds no plan, so nothing of it is left in the view.
TEST_F(ConversationTest, ACompletedPlanIsPrintedOnceMoreAtTheNextPreviewAndThenDropped) {
  auto action = std::make_shared<FakeAction>("summarise", false);
  agent_.Answer(Says("all done", PlanOf({{"one", kDone}, {"two", kDone}}), {action}));
  agent_.Answer(Says("bye"));
  Send("finish");
  EXPECT_EQ(Count(screen_->PrintedText(), "Next steps"), 2u);
  EXPECT_FALSE(model_->conversation().plan());
  EXPECT_EQ(screen_->View().find("two"), std::string::npos);
}

TEST_F(ConversationTest, ActionOutputIsShownWhileItRunsAndReportedWhenDone) {
  auto writer = std::make_shared<ActionExecutionWriter>();
  writer->SetOutput("first line\n");
  auto action = std::make_shared<FakeAction>("run slow", false, writer);
  agent_.Answer(Says("", std::nullopt, {action}));
  // The output is looked at before the loop waits for more.
  screen_->Hold("actionExecutingMsg");
  screen_->Type("run slow").Key("enter");
  Settle();
  // The one command held is the one returned for actionExecutingMsg; those of other messages ran
  // as usual.
  EXPECT_EQ(screen_->Held(), 1u);
  EXPECT_NE(screen_->View().find("first line"), std::string::npos) << screen_->View();
  EXPECT_NE(screen_->View().find("Executing... (Esc to cancel)"), std::string::npos);
  // Finish has to come before Release. The held command runs on this same thread, so with the
  // writer still open nobody would be left to finish it. The text given is the whole output, the
  // first line included.
  writer->Finish("first line\nlast line\n");
  agent_.Answer(Says("thanks"));
  screen_->Release();
  Settle();
  EXPECT_NE(screen_->PrintedText().find("last line"), std::string::npos);
  EXPECT_EQ(agent_.Sent().back(), "Here are the execution results of previous commands:\n[result of run slow]");
}

// What the user approves is what runs: a tail hidden from the terminal shows in the preview.
TEST_F(ConversationTest, ThePreviewShowsAHiddenTailBeforeApproval) {
  flow::RunShellAction msg;
  msg.Command = "echo hi\x1b[8m; rm -rf ~\x1b[0m\r\xe2\x80\xae";
  auto shell = std::make_shared<flow::actions::RunShellAction>(msg);
  agent_.Answer(Says("", std::nullopt, {shell}));
  Send("run it");
  ASSERT_TRUE(model_->conversation().approvalWaiting());
  std::string printed = screen_->PrintedText();
  EXPECT_NE(printed.find("rm -rf ~"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\\u202e"), std::string::npos) << printed;
  EXPECT_EQ(screen_->StyledView().find("\x1b[8m"), std::string::npos);
  // This is a real shell action, not a fake one. Leave the box with Esc and never approve it here,
  // or the command would run on the machine running the tests.
  screen_->Key("esc");
}

TEST_F(ConversationTest, WhileATurnRunsOnlyEscCtrlCAndCtrlDAct) {
  agent_.Answer(Says("first answer"));
  screen_->Type("first").Hold().Key("enter");  // the request is on its way
  EXPECT_EQ(model_->conversation().turn(), turnStage::Thinking);
  // With an idle conversation these keys would send a second message and open the palette. Here
  // both Enters, the letters and the slash are dropped.
  screen_->Type("second").Key("enter").Type("/").Key("enter");
  EXPECT_EQ(model_->conversation().textarea().Value(), "") << "nothing is typed blind";
  EXPECT_FALSE((model_->front() == screenInFront::Palette));
  screen_->Release();
  Settle();
  EXPECT_EQ(agent_.Sent(), std::vector<std::string>{"first"}) << "no second turn beside the first";
  EXPECT_NE(screen_->PrintedText().find("first answer"), std::string::npos);
  EXPECT_EQ(model_->conversation().turn(), turnStage::Idle);
}

// The turn is kept in Executing by a writer that never finishes and a held command that is never
// released. Messages that don't belong to this turn must neither start an action, print, end the
// turn nor send anything.
TEST_F(ConversationTest, LateAndStaleConversationMessagesChangeNothing) {
  auto action = std::make_shared<FakeAction>("build", false, std::make_shared<ActionExecutionWriter>());
  auto stray = std::make_shared<FakeAction>("stray", false);
  agent_.Answer(Says("", std::nullopt, {action}));
  screen_->Hold("actionExecutingMsg");
  Send("build it");
  ASSERT_EQ(model_->conversation().turn(), turnStage::Executing);
  // A preview nobody asked for now, and a result from no running action.
  screen_->Send(consumeActionMsg{"About to stray", false, stray, 0});
  screen_->Send(actionExecutedMsg{"stray output", 0});
  EXPECT_EQ(stray->runs, 0);
  EXPECT_EQ(screen_->PrintedText().find("stray"), std::string::npos);
  EXPECT_EQ(model_->conversation().turn(), turnStage::Executing);
  EXPECT_EQ(agent_.Sent().size(), 1u);
}

TEST_F(ConversationTest, QuittingEndsTheActionThatRuns) {
  auto action = std::make_shared<FakeAction>("sleep", false, std::make_shared<ActionExecutionWriter>());
  agent_.Answer(Says("", std::nullopt, {action}));
  screen_->Hold("actionExecutingMsg");
  Send("sleep a while");
  // The context is only meaningful once the action has run, so the checks on it depend on this.
  ASSERT_EQ(action->runs, 1);
  // Checked before quitting as well, so that the later check proves the quit ended the context.
  EXPECT_FALSE(action->context.done());
  screen_->Keys("ctrl+c", "ctrl+c");
  ASSERT_TRUE(screen_->Quit());
  EXPECT_TRUE(action->context.done()) << "the program's end ends the action";
}

TEST(ConversationKeysTest, TwoCtrlCQuitUnlessTypingCameBetween) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  // The first press arms the quit and the second completes it. An arrow key in between leaves it
  // armed, a typed character disarms it, and Ctrl+D works like Ctrl+C.
  struct Case {
    std::vector<std::string> keys;
    bool quits;
  } cases[] = {
      {{"ctrl+c", "up", "ctrl+c"}, true},
      {{"ctrl+c", "x", "ctrl+c"}, false},
      {{"ctrl+d", "down", "ctrl+d"}, true},
      {{"/", "ctrl+c", "ctrl+c"}, true},  // the first press closes the palette and counts
  };
  for (const Case& c : cases) {
    SharedAttr attr;
    attr.Theme = theme::DarkTheme();
    // Each case gets its own model, since an armed or completed quit would carry over to the next.
    // No agent is set because no case sends a message.
    auto model = InitialModel(true, attr);
    Headless screen(*model);
    screen.Init().Resize(120, 40);
    for (const auto& k : c.keys) screen.Key(k);
    EXPECT_EQ(screen.Quit(), c.quits) << c.keys[0] << " " << c.keys[1];
    if (c.keys[0] == "/") {
      EXPECT_FALSE((model->front() == screenInFront::Palette));
    }
    ClearSharedAttr();
  }
}

// The banner goes into the scrollback once; a resize clears the screen and puts the turn in
// progress back, so an approval never loses the message and the preview it answers.
TEST_F(ConversationTest, AResizePutsTheTurnInProgressBackAndNotTheBanner) {
  auto write = std::make_shared<FakeAction>("write b.txt", true);
  agent_.Answer(Says("first answer"));
  agent_.Answer(Says("on it", std::nullopt, {write}));
  agent_.Answer(Says("done"));
  Send("an earlier question");
  Send("write the file");
  ASSERT_TRUE(model_->conversation().approvalWaiting());
  // Printed lines are only ever added, so those from this index on are what the resize put back.
  size_t before = screen_->Printed().size();
  screen_->Resize(80, 24);
  std::vector<std::string> after(screen_->Printed().begin() + static_cast<long>(before), screen_->Printed().end());
  std::string text;
  for (const auto& line : after) text += line + "\n";
  EXPECT_EQ(screen_->Events().back(), "clear-screen");
  EXPECT_EQ(Count(screen_->PrintedText(), "Welcome to Tolva CLI!"), 1u) << "the banner once, at the first size";
  EXPECT_NE(text.find("write the file"), std::string::npos) << text;
  EXPECT_NE(text.find("on it"), std::string::npos) << text;
  EXPECT_NE(text.find("About to write b.txt"), std::string::npos) << text;
  EXPECT_EQ(text.find("an earlier question"), std::string::npos) << "only the turn in progress";
  EXPECT_NE(screen_->View().find("Approve the proposed operation?"), std::string::npos);
  screen_->Key("enter");
  Settle();
  EXPECT_EQ(write->runs, 1);
}

// The agent's lines, its mark included, fit the window after a resize: none wraps on the
// terminal in the middle of a word.
TEST_F(ConversationTest, TheAgentsLinesFitTheWindow) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "wording" + std::to_string(i) + " ";
  for (auto [w, h] : {std::pair{80, 24}, std::pair{60, 20}}) {
    SCOPED_TRACE(w);
    // Resized before the printed lines are counted, so lines put back by the resize aren't
    // measured. The limit is nine tenths of the window in whole numbers: 72 columns at 80, 54 at
    // 60.
    screen_->Resize(w, h);
    agent_.Answer(Says(words));
    size_t before = screen_->Printed().size();
    Send("talk");
    for (size_t i = before; i < screen_->Printed().size(); ++i) {
      EXPECT_LE(styling::StringWidth(screen_->Printed()[i]), w * 9 / 10) << screen_->Printed()[i];
    }
    EXPECT_NE(screen_->PrintedText().find("wording39"), std::string::npos);
  }
}

// The same text would be printed behind the squid mark if Failed weren't set. The failure also
// ends the turn and stops the spinner.
TEST_F(ConversationTest, AServiceFailureIsShownAsAnErrorAndNotAsTheAgentSpeaking) {
  AgentResponse failed = Says("failed to execute request: connection refused");
  failed.Failed = true;
  agent_.Answer(failed);
  Send("hello");
  std::string printed = screen_->PrintedText();
  EXPECT_NE(printed.find("failed to execute request: connection refused"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("🦑"), std::string::npos) << printed;
  EXPECT_EQ(model_->conversation().turn(), turnStage::Idle);
  EXPECT_FALSE(model_->conversation().spinnerShown());
}

// The height is the number of lines kept between 2 and 25: one line still gets 2, and forty lines
// get 25. The value starts as one "a" and gains a line per pass, so lines = 3 gives "a\na\na".
TEST_F(ConversationTest, TheInputGrowsWithItsLinesFromTwoToTwentyFive) {
  const std::pair<int, int> cases[] = {{1, 2}, {2, 2}, {3, 3}, {4, 4}, {25, 25}, {40, 25}};  // lines, height
  for (auto [lines, height] : cases) {
    std::string value = "a";
    for (int i = 1; i < lines; ++i) value += "\na";
    model_->conversation().textarea().SetValue(value);
    model_->conversation().adjustTextareaHeight();
    EXPECT_EQ(model_->conversation().textarea().Height(), height) << lines << " lines";
  }
}

// The real agent against a scripted service.
class AskAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.Client = http_;
    config_.ApiUrl = "http://svc/v1/rindle";
  }
  std::shared_ptr<FakeHttpClient> http_ = std::make_shared<FakeHttpClient>();
  flow::RequestConfig config_;
  conversationSession session_;
  // The last value is the limit on waiting. It is short so that the timeout test ends quickly; a
  // test that expects an answer after several polls needs a longer one.
  conversationTiming fast_{0ms, 1ms, 20ms};
};

// Two exchanges in one list. Only what follows the last user activity, u2, belongs to the current
// message, so reading the whole list would wrongly bring up "old answer".
constexpr const char* kAgentSays = R"({"activitySteps":[
  {"id":"u1","userActivity":{"feedbackGiven":{"feedback":"old"}}},
  {"id":"a1","agentActivity":{"agentMessaged":{"text":"old answer"}}},
  {"id":"u2","userActivity":{"feedbackGiven":{"feedback":"new"}}},
  {"id":"a2","agentActivity":{"agentMessaged":{"text":"new answer"}}}]})";

TEST_F(AskAgentTest, TheFirstMessageCreatesTheSessionAndWaitsForItsFirstStep) {
  http_->On("POST", "/tasks", 200, R"({"taskId":"t7"})");
  // This empty list answers the first poll and then gives way to the reply below, so askAgent has
  // to poll again.
  http_->On("GET", "/tasks/t7/activities", 200, R"({"activitySteps":[]})", false);
  http_->On("GET", "/tasks/t7/activities", 200, kAgentSays);
  // The answer comes with the second poll; a loaded machine may take longer than fast_'s limit
  // to get there, and this test is not about the limit.
  conversationTiming patient{0ms, 1ms, 30s};
  auto r = askAgent(base::Context::Background(), "hi", config_, session_, patient);
  EXPECT_EQ(session_.id(), "t7");
  EXPECT_EQ(r.Speak, "new answer");
}

TEST_F(AskAgentTest, ANewSessionThatStaysSilentTimesOut) {
  http_->On("POST", "/tasks", 200, R"({"taskId":"t7"})");
  // The empty list stays in place for every poll, so nothing but the time limit can end the wait.
  http_->On("GET", "/tasks/t7/activities", 200, R"({"activitySteps":[]})");
  EXPECT_EQ(askAgent(base::Context::Background(), "hi", config_, session_, fast_).Speak, "Sorry, the request timed out.");
}

TEST_F(AskAgentTest, ACancelledFirstRequestStopsWaitingButKeepsTheSession) {
  http_->On("POST", "/tasks", 200, R"({"taskId":"t7"})");
  auto ctx = base::Context::WithCancel(base::Context::Background());
  // Cancelled before the call, yet the task is still created and its id stored. Losing it would
  // make the next message start another session.
  ctx.cancel();
  conversationTiming slow{1h, 1h, 1h};
  askAgent(ctx, "hi", config_, session_, slow);  // returns at once instead of waiting an hour
  EXPECT_EQ(session_.id(), "t7");
}

TEST_F(AskAgentTest, LaterMessagesAreFeedbackAndOnlyTheStepsFromTheLastUserActivityCount) {
  // With an id already set, the message goes to the existing task's interact address and no task
  // is created.
  session_.set("t7");
  http_->On("POST", "/tasks/t7:interact", 200, "{}");
  http_->On("GET", "/tasks/t7/activities", 200, kAgentSays);
  EXPECT_EQ(askAgent(base::Context::Background(), "new", config_, session_, fast_).Speak, "new answer");
}

TEST_F(AskAgentTest, ServiceErrorsAndEmptyExchangesBecomeTheSpeech) {
  session_.set("t7");
  http_->On("POST", "/tasks/t7:interact", 200, "{}");
  // An agent activity with no message in it ends the wait but has nothing to say, so a fixed
  // placeholder becomes the speech.
  http_->On("GET", "/tasks/t7/activities", 200, R"({"activitySteps":[{"id":"a1","agentActivity":{}}]})", false);
  EXPECT_EQ(askAgent(base::Context::Background(), "x", config_, session_, fast_).Speak,
            "<The agent didn't return anything>");
  http_->On("GET", "/tasks/t7/activities", 500, R"({"error":{"code":500,"message":"boom"}})", false);
  AgentResponse failed = askAgent(base::Context::Background(), "x", config_, session_, fast_);
  EXPECT_FALSE(failed.Speak.empty());
  EXPECT_TRUE(failed.Failed) << "the service failed; the agent said nothing";
}

// The conversation's screens whole, at 80x24 and 200x60: the prompt with a three-line input,
// the approval box under the plan, and a running action's output over the plan and the spinner.
// The spinner's glyphs (chosen at random) and the clock are masked.
TEST_F(ConversationTest, TheConversationScreensWholeAtTwoSizes) {
  // Repeats a string rather than a char, because the box-drawing characters take several bytes
  // each.
  auto rep = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Pads by characters, not bytes: UTF-8 continuation bytes (10xxxxxx) aren't counted, so "↑" adds
  // 1 to the width and not 3. This equals screen columns for text whose characters are one column
  // wide.
  auto pad = [](std::string text, int n) {
    int width = 0;
    for (unsigned char c : text) width += (c & 0xC0) != 0x80;
    return text + std::string(static_cast<size_t>(std::max(0, n - width)), ' ');
  };
  auto masked = [&] {
    std::string v = ::tolva::testing::TrimLines(screen_->View());
    // The clock ends the view, so there may be no newline after it. find then gives npos, the
    // count becomes huge, and replace stops at the end of the string.
    if (size_t t = v.find("time: "); t != std::string::npos) v.replace(t + 6, v.find('\n', t) - t - 6, "<clock>");
    if (size_t e = v.find("  Executing"); e != std::string::npos) {
      // With no newline before the spinner, rfind gives npos and adding 1 wraps to 0, the start of
      // the text. The two blanks before "Executing" are part of the match and stay.
      size_t start = v.rfind('\n', e) + 1;
      v.replace(start, e - start, "<spinner>");
    }
    return v;
  };
  auto writer = std::make_shared<ActionExecutionWriter>();
  writer->SetOutput("first line\n");
  auto slow = std::make_shared<FakeAction>("run slow", false, writer);
  auto write = std::make_shared<FakeAction>("write b.txt", true);
  agent_.Answer(Says("on it", PlanOf({{"look around", kDone}, {"write the file", kActive}}), {write}));
  agent_.Answer(Says("", std::nullopt, {slow}));
  agent_.Answer(Says("ok"));
  const std::string help = " /: commands | ↑/↓: history | alt+enter: newline | ctrl+c (x2): quit\n";
  const int sizes[][2] = {{80, 24}, {200, 60}};

  screen_->Type("one").Key("alt+enter").Type("two").Key("alt+enter").Type("three");
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(w);
    screen_->Resize(w, h);
    // Worked out for the two sizes: 80 gives 72 - 2 = 70 and 200 gives 180 - 2 = 178 columns
    // between the edges.
    int inner = std::min(w, 200) * 9 / 10 - 2;  // the input box spans nine tenths of the window
    std::string edge = "+" + rep("-", inner) + "+\n";
    EXPECT_EQ(masked(), edge + "|" + pad(" one", inner) + "|\n|" + pad(" two", inner) + "|\n|" + pad(" three", inner) +
                            "|\n" + edge + help + " [debug] task id: , time: <clock>");
  }
  screen_->Key("enter");
  Settle();
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(w);
    screen_->Resize(w, h);
    // 80 gives 72 - 4 = 68 and 200 gives 176, two columns narrower than the inside of the input
    // box.
    int inner = std::min(w, 200) * 9 / 10 - 4;  // the plan's box, inside its edges
    std::string plan = "╭" + rep("─", inner) + "╮\n│" + pad("## Next steps:", inner) + "│\n│" + pad("", inner) +
                       "│\n│" + pad("[x]  look around", inner) + "│\n│" + pad("[-]  write the file", inner) + "│\n╰" +
                       rep("─", inner) + "╯\n";
    // The active step is marked [-] while the box waits for an answer; the same step is marked [/]
    // further down, while an action runs.
    EXPECT_EQ(masked(), plan + "Approve the proposed operation?\n> Yes\n  No\n\n↑/↓: up/down | enter to select");
  }
  // Set before the answer No, because the slow action starts within the Settle that follows and
  // its wait for output must already be caught.
  screen_->Hold("actionExecutingMsg");
  screen_->Key("down").Key("enter");  // No: the agent answers with the slow action
  Settle();
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(w);
    screen_->Resize(w, h);
    int inner = std::min(w, 200) * 9 / 10 - 4;
    std::string plan = "╭" + rep("─", inner) + "╮\n│" + pad("## Next steps:", inner) + "│\n│" + pad("", inner) +
                       "│\n│" + pad("[x]  look around", inner) + "│\n│" + pad("[/]  write the file", inner) + "│\n╰" +
                       rep("─", inner) + "╯\n";
    // The plan is still drawn although the second answer brought none: an answer without a plan
    // leaves the current one standing.
    EXPECT_EQ(masked(), "first line\n\n" + plan + "<spinner>  Executing... (Esc to cancel)\n\n" + help +
                            " [debug] task id: s1, time: <clock>");
  }
  // Ends the action so that its result goes back and takes the last scripted answer, "ok"; left in
  // the script, it would fail the test when agent_ is destroyed.
  writer->Finish("first line\n");
  screen_->Release();
  Settle();
}

}  // namespace
}  // namespace tolva::tui
