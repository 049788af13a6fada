/*
 * Runs the main model on a headless screen with a scripted HTTP client and checks what is drawn,
 * printed, requested and delivered. A listing test registers answers for GET /tasks, starts a
 * listing with a message, a key, the /remote command or the passing of five seconds, and then
 * looks at the view. Hold keeps an answer back so that the state in between can be seen, and
 * Release or ReleaseOne lets it through. One fixture has the session table as its base screen; the
 * other, derived from it, has the prompt there and opens the table over it.
 */
#include "tui/main_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "dottolva/config.h"

#include "styling/profile.h"
#include "testing/fake_http.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"

namespace tolva::tui {
namespace {

using tolva::testing::FakeHttpClient;
using tolva::testing::Headless;

// What TasksJSON needs to know of a session. A test that is not about a session's state leaves
// status out and gets an ended one.
struct ListedTask {
  std::string id, description, status = "COMPLETED";
};

// Builds the body of a /tasks answer, in the order given; an empty list gives {"tasks":[]}. The
// values are pasted in without escaping, so a quote or a backslash in one of them would break the
// JSON.
std::string TasksJSON(const std::vector<ListedTask>& tasks) {
  std::string out = R"({"tasks":[)";
  for (size_t i = 0; i < tasks.size(); ++i) {
    // The comma goes before an entry, not after it, so that the first has none and the last leaves
    // none behind. The std::string is needed because two C strings cannot be joined with +.
    out += (i ? "," : "") + std::string(R"({"id":")") + tasks[i].id + R"(","title":"t","description":")" +
           tasks[i].description + R"(","sourceId":"github/acme/app","taskStatus":")" + tasks[i].status + R"("})";
  }
  return out + "]}";
}

class MainModelTest : public ::testing::Test {
 protected:
  // The client goes into attr_ before the model is built from it, so the answers a test later
  // registers on http_ reach the model's requests.
  void SetUp() override {
    attr_ = ScreenTestAttr(http_);
    attr_.Version = "v9.9.9";
    model_ = InitialModel(false, attr_);
    screen_.emplace(*model_);
  }

  // The screen was built over *model_, so it goes before the model does.
  void TearDown() override {
    screen_.reset();
  }

  // The model works on this very object: tests read Width, Height and IsLoggedIn() from it after a
  // message. It has to outlive the model, hence its place above model_.
  SharedAttr attr_;
  std::shared_ptr<FakeHttpClient> http_ = std::make_shared<FakeHttpClient>();
  std::unique_ptr<MainModel> model_;
  // Optional, so that a test or a derived fixture can drop it, replace the model and build a new
  // screen over that.
  std::optional<Headless> screen_;
};

TEST_F(MainModelTest, StartsByListingTheSessionsAndPrintingTheBanner) {
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}, {"t2", "second session"}}), false);
  screen_->Init();
  screen_->Resize(300, 40);
  EXPECT_EQ(attr_.Width, 180);
  EXPECT_EQ(attr_.Height, 40);
  // Compared with the whole list, so a second clear or some other event would fail here as well.
  EXPECT_EQ(screen_->Events(), std::vector<std::string>{"clear-screen"});
  std::string printed = screen_->PrintedText();
  EXPECT_NE(printed.find("Welcome to Tolva CLI!"), std::string::npos);
  EXPECT_NE(printed.find("v9.9.9"), std::string::npos);
  EXPECT_TRUE(screen_->Printed().back().empty()) << "the banner is followed by an empty line";

  // The first listing ran at start; its rows went into the table that the first size rebuilt,
  // so they show from the next listing on.
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}, {"t2", "second session"}}), false);
  // Nothing is held here, so the listing has been answered by the time Send returns and the next
  // View can show its rows.
  screen_->Send(fetchTasksMsg{});
  std::string view = screen_->View();
  EXPECT_NE(view.find("first session"), std::string::npos) << view;
  EXPECT_NE(view.find("second session"), std::string::npos);
  EXPECT_NE(view.find("Working in: "), std::string::npos);
  EXPECT_NE(view.find("enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c: quit"), std::string::npos);
}

TEST_F(MainModelTest, EveryResizeClearsAndReprintsTheBannerButRebuildsOnlyOnce) {
  screen_->Resize(101, 30);
  // 90 and 72 below are nine tenths of 101 and 80, rounded down. That ratio does not hold at every
  // width: the test above expects 180 at 300 columns, not 270.
  EXPECT_EQ(attr_.Width, 90);
  // Set after the first Resize because that one rebuilds the table and would lose the rows. The
  // second Resize must keep them.
  model_->taskTable()->setRows({NewTaskTableRow(flow::Task{.ID = "kept", .Description = "kept row"})});
  screen_->Resize(80, 24);
  EXPECT_EQ(attr_.Width, 72);
  EXPECT_EQ(screen_->Events(), (std::vector<std::string>{"clear-screen", "clear-screen"}));
  size_t banners = 0;
  for (const auto& line : screen_->Printed()) banners += line.find("Welcome to Tolva CLI!") != std::string::npos;
  EXPECT_EQ(banners, 2u);
  EXPECT_NE(screen_->View().find("kept row"), std::string::npos) << "a later resize keeps the table";
  EXPECT_EQ(model_->taskTable()->sessionTable().Height(), 16);  // floor(0.6 * 24) + 2
}

TEST_F(MainModelTest, AFailedListingIsShownAndTheTableKeepsItsRows) {
  screen_->Resize(100, 30);
  http_->On("GET", "/tasks", 200, TasksJSON({{"old", "old row"}}), false);
  // The answers are used in the order they are registered: the rows go to the fetchTasksMsg, the
  // 503 to the ctrl+r after it.
  http_->On("GET", "/tasks", 503, R"({"error":{"message":"service down"}})", false);
  screen_->Send(fetchTasksMsg{});
  // Without the hold the failure would arrive at once and the waiting text could not be seen.
  screen_->Hold("fetchTasksMsg").Key("ctrl+r");
  EXPECT_NE(screen_->View().find("Fetching sessions"), std::string::npos) << screen_->View();
  screen_->Release();
  std::string view = screen_->View();
  EXPECT_NE(view.find("Failed to list tasks: api error: status 503: service down"), std::string::npos) << view;
  EXPECT_EQ(view.find("Fetching sessions"), std::string::npos) << view;
  EXPECT_NE(view.find("old row"), std::string::npos) << view;
}

// esc gives a listing up and ctrl+r starts the next; when the first one answers after all, its
// answer is dropped: the new listing keeps its waiting text, and esc still stops it.
TEST_F(MainModelTest, ALateAnswerOfAGivenUpListingLeavesTheNextOneAlone) {
  screen_->Resize(80, 24);
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}}));
  screen_->Send(fetchTasksMsg{});
  ASSERT_NE(screen_->View().find("first session"), std::string::npos) << screen_->View();
  // Draws the screen again on each call, so it tells the state at that moment. The text includes
  // the esc hint, which is part of what must come back for the second listing.
  auto waiting = [&] { return screen_->View().find("Fetching sessions... Please wait  (esc to cancel)") != std::string::npos; };

  screen_->Hold("fetchTasksMsg").Key("ctrl+r");  // the first listing, on its way
  ASSERT_EQ(screen_->Held(), 1u);
  EXPECT_TRUE(waiting()) << screen_->View();
  screen_->Key("esc");
  EXPECT_FALSE(waiting()) << "given up\n" << screen_->View();
  screen_->Key("ctrl+r");  // the second
  ASSERT_EQ(screen_->Held(), 2u);
  // Releases the older of the two held listings. If an answer were not matched to its own listing,
  // this one would end the second's waiting text.
  screen_->ReleaseOne();  // the first answers now
  EXPECT_TRUE(waiting()) << "the second listing still waits\n" << screen_->View();
  screen_->Key("esc");
  EXPECT_FALSE(waiting()) << screen_->View();
  EXPECT_NE(screen_->View().find("first session"), std::string::npos) << screen_->View();
  screen_->Release();  // the second answers: it was given up too
  EXPECT_FALSE(waiting()) << screen_->View();
  EXPECT_TRUE(screen_->PrintedText().find("Failed") == std::string::npos) << screen_->PrintedText();
}

// Init is not called, so no listing runs at the start and the first request counted here is the
// refresher's own.
TEST_F(MainModelTest, TheBackgroundRefresherReplacesRowsEveryFiveSeconds) {
  screen_->Resize(100, 30);
  http_->On("GET", "/tasks", 200, TasksJSON({{"b1", "from the background"}}), false);
  http_->On("GET", "/tasks", 500, "down", false);
  http_->On("GET", "/tasks", 200, TasksJSON({{"b2", "later rows"}}), false);
  // 4999 ms and then 1 ms more pin the interval to exactly five seconds: no request just before
  // it, one on it.
  screen_->Advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(http_->Requests().empty());
  screen_->Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(http_->Requests().size(), 1u);
  EXPECT_NE(screen_->View().find("from the background"), std::string::npos);
  // This tick gets the 500. The rows stay, and the request expected after the next five seconds
  // shows that a failure does not stop the refresher.
  screen_->Advance(std::chrono::seconds(5));
  EXPECT_EQ(http_->Requests().size(), 2u);
  EXPECT_NE(screen_->View().find("from the background"), std::string::npos) << "an error skips the tick";
  EXPECT_EQ(screen_->PrintedText().find("Failed"), std::string::npos) << "and says nothing";
  screen_->Advance(std::chrono::seconds(5));
  EXPECT_NE(screen_->View().find("later rows"), std::string::npos);
  EXPECT_EQ(screen_->PendingTimers(), 1u) << "one timer: the next background listing";
}

// A session that the table showed going and a later listing shows ended rings the bell, once;
// sessions that had ended before the table first saw them, and unchanged listings, do not.
TEST_F(MainModelTest, TheTableRingsOnceWhenASessionItShowedGoingEnds) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "bell on" : "bell off");
    // The screen goes first because it stands on the model that the next line replaces. attr_ and
    // http_ serve both passes; four ticks use up the four answers, so none is left for the second
    // pass.
    screen_.reset();
    model_ = InitialModel(false, attr_, {}, interfaceOptions{.bell = enabled});
    screen_.emplace(*model_);
    screen_->Resize(100, 30);
    // One listing per tick. At 5 s, s1 is going and s2 has already failed; at 10 s, s3 turns up
    // already completed; at 15 s, s1 has changed from going to completed, the one change that
    // rings; at 20 s, s3 is gone and the rest is unchanged.
    for (const auto& listing : {TasksJSON({{"s1", "d", "IN_PROGRESS"}, {"s2", "d", "FAILED"}}),
                                TasksJSON({{"s1", "d", "IN_PROGRESS"}, {"s2", "d", "FAILED"}, {"s3", "d", "COMPLETED"}}),
                                TasksJSON({{"s1", "d", "COMPLETED"}, {"s2", "d", "FAILED"}, {"s3", "d", "COMPLETED"}}),
                                TasksJSON({{"s1", "d", "COMPLETED"}, {"s2", "d", "FAILED"}})}) {
      http_->On("GET", "/tasks", 200, listing, false);
    }
    // Counts over all events since this pass's screen was built, so a total that stays at 1 after
    // the last tick means no second ring.
    auto bells = [&] { return std::ranges::count(screen_->Events(), std::string("bell")); };
    screen_->Advance(std::chrono::seconds(10));
    EXPECT_EQ(bells(), 0) << "nothing the table showed going has ended";
    screen_->Advance(std::chrono::seconds(5));
    EXPECT_EQ(bells(), enabled ? 1 : 0) << "s1 ended";
    screen_->Advance(std::chrono::seconds(5));
    EXPECT_EQ(bells(), enabled ? 1 : 0);
  }
}

TEST_F(MainModelTest, TheRefreshTickComesBackEverySecondWithoutPilingUp) {
  screen_->Send(refreshMsg{});
  EXPECT_EQ(screen_->PendingTimers(), 1u);
  screen_->Advance(std::chrono::seconds(10));
  EXPECT_EQ(screen_->PendingTimers(), 1u);
  size_t refreshes = 0;
  for (const auto& d : screen_->Delivered()) refreshes += d == "refreshMsg";
  // The one sent by hand and ten that came back, one for each second. Were each tick to start more
  // than one timer, both this count and the pending timers would grow.
  EXPECT_EQ(refreshes, 11u);
}

TEST_F(MainModelTest, HideInTableModeKeepsTheTableAndCtrlCQuits) {
  screen_->Resize(100, 30);
  model_->taskTable()->setRows({NewTaskTableRow(flow::Task{.ID = "x", .Description = "still here"})});
  screen_->Send(hideTaskTableMsg{});
  EXPECT_NE(screen_->View().find("still here"), std::string::npos);
  screen_->Key("ctrl+c");
  EXPECT_TRUE(screen_->Quit());
  // Tells a plain quit from one that asks to be started again, which ends the loop in the same
  // way.
  EXPECT_FALSE(model_->shouldRestart());
}

TEST_F(MainModelTest, TheBackgroundRefreshKeepsTheFilterAndTheSessionUnderTheCursor) {
  screen_->Resize(100, 30);
  http_->On("GET", "/tasks", 200, TasksJSON({{"a1", "alpha"}, {"b1", "beta one"}, {"b2", "beta two"}}), false);
  screen_->Send(fetchTasksMsg{});
  screen_->Type("beta");
  // The filter leaves b1 and b2 in that order, so this moves from b1 to b2.
  screen_->Key("down");
  // Five seconds on, the service answers in another order.
  http_->On("GET", "/tasks", 200, TasksJSON({{"n1", "new"}, {"b2", "beta two"}, {"a1", "alpha"}, {"b1", "beta one"}}), false);
  screen_->Advance(std::chrono::seconds(5));
  ASSERT_EQ(http_->Requests().size(), 2u);
  std::string view = screen_->View();
  EXPECT_EQ(view.find("alpha"), std::string::npos) << view;
  EXPECT_NE(view.find("beta two"), std::string::npos) << view;
  screen_->Key("enter");
  // After the refresh the filtered rows are b2, b1. A cursor kept by its position, the second row,
  // would now select b1; getting b2 shows that it follows the session's ID.
  EXPECT_EQ(model_->taskTable()->selectedRow().ID, "b2");
}

// The same fixture with InitialModel's first argument true: the prompt is the base screen, and the
// session table and the spinner come in front of it.
class HybridModelTest : public MainModelTest {
 protected:
  void SetUp() override {
    MainModelTest::SetUp();
    // The base SetUp has already built a screen over its own model, so that screen must go before
    // the model is replaced.
    screen_.reset();
    model_ = InitialModel(true, attr_);
    screen_.emplace(*model_);
    screen_->Init().Resize(100, 30);
  }
};

TEST_F(HybridModelTest, ReloadingTheSessionTableEndsItsWaitingText) {
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}}), false);
  screen_->Send(fetchTasksMsg{});
  ASSERT_NE(screen_->View().find("first session"), std::string::npos) << screen_->View();
  // The second answer has one more session, so its row on the screen proves that the reload was
  // drawn and not just that the waiting text went away.
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}, {"t2", "second session"}}), false);
  screen_->Key("ctrl+r");
  std::string view = screen_->View();
  EXPECT_EQ(view.find("Fetching sessions"), std::string::npos) << view;
  EXPECT_NE(view.find("second session"), std::string::npos) << view;
}

TEST_F(HybridModelTest, EscWhileRemoteListsTheSessionsBringsThePromptBack) {
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}}), false);
  screen_->Type("/remote");
  screen_->Hold("fetchTasksMsg").Key("enter");  // the listing is on its way
  ASSERT_EQ(model_->front(), screenInFront::Spinner);
  // The answer arrives after esc. It must not open the table over the prompt that esc brought
  // back.
  screen_->Key("esc").Release();
  EXPECT_EQ(model_->front(), screenInFront::Prompt);
  EXPECT_NE(screen_->View().find("What's on your mind?"), std::string::npos) << screen_->View();
  screen_->Type("x");
  // Just "x": nothing of the typed "/remote" is left in the prompt.
  EXPECT_EQ(model_->conversation().textarea().Value(), "x") << "the prompt takes keys again";
}

// Screens open over one another and close in the reverse order: the palette over the session
// table over the prompt. Each is drawn whole while it is in front, and closing it brings back
// the one under it as it was.
TEST_F(HybridModelTest, ThePaletteOverTheTableOverThePromptClosesInOrder) {
  // The debug line carries the wall clock, which may tick between two looks.
  auto screen = [&] {
    std::string v = ::tolva::testing::TrimLines(screen_->View());
    // Cuts from the clock to the end of the view, so whatever is drawn after it is not compared
    // either.
    if (size_t t = v.find(", time: "); t != std::string::npos) v.erase(t);
    return v;
  };
  // Kept whole, as is the table further down, so that closing a screen can be checked against the
  // exact text it covered.
  std::string prompt = screen();
  ASSERT_NE(prompt.find("What's on your mind?"), std::string::npos) << prompt;
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}}), false);
  screen_->Type("/remote");
  EXPECT_EQ(model_->front(), screenInFront::Palette);
  EXPECT_NE(screen().find("/remote         Manage all the remote Tolva sessions"), std::string::npos) << screen();
  screen_->Key("enter");
  ASSERT_EQ(model_->front(), screenInFront::SessionTable);
  std::string table = screen();
  EXPECT_NE(table.find("first session"), std::string::npos) << table;
  EXPECT_EQ(table.find("What's on your mind?"), std::string::npos) << table;

  screen_->Type("/");
  ASSERT_EQ(model_->front(), screenInFront::Palette);
  std::string palette = screen();
  EXPECT_EQ(palette.find("first session"), std::string::npos) << "the rows are under the palette: " << palette;
  EXPECT_NE(palette.find("Available commands"), std::string::npos) << palette;
  EXPECT_EQ(palette.find("What's on your mind?"), std::string::npos) << "the table's search, not the prompt";
  // On the table this key asks to delete the selected session. With the palette in front it must
  // not get through to the rows hidden below.
  screen_->Key("ctrl+d");
  EXPECT_NE(model_->taskTable()->stage(), taskTableConfirmDelete) << "no session is deleted blind";

  // Erasing the slash closes the palette and gives the table back; esc then leaves the table.
  screen_->Key("backspace");
  EXPECT_EQ(model_->front(), screenInFront::SessionTable);
  EXPECT_EQ(screen(), table);
  screen_->Key("esc");
  EXPECT_EQ(model_->front(), screenInFront::Prompt);
  EXPECT_EQ(screen(), prompt);
}

// Over the conversation too: a reload given up with esc does not answer for the next listing, and
// the spinner stays while that one runs.
TEST_F(HybridModelTest, ALateAnswerOfAGivenUpReloadLeavesTheNextListingsSpinner) {
  // Registered once without the last argument, this answer serves all three listings of the test.
  http_->On("GET", "/tasks", 200, TasksJSON({{"t1", "first session"}}));
  screen_->Send(fetchTasksMsg{});
  ASSERT_NE(screen_->View().find("first session"), std::string::npos) << screen_->View();
  screen_->Hold("fetchTasksMsg").Key("ctrl+r");  // the reload, on its way
  ASSERT_EQ(model_->front(), screenInFront::Spinner);
  screen_->Key("esc");
  EXPECT_EQ(model_->front(), screenInFront::Prompt) << "given up: the prompt is back";
  ASSERT_NE(screen_->View().find("What's on your mind?"), std::string::npos) << screen_->View();
  screen_->Type("/remote");
  screen_->Key("enter");  // the next listing
  ASSERT_EQ(screen_->Held(), 2u);
  ASSERT_EQ(model_->front(), screenInFront::Spinner);
  // The oldest held listing answers first, which is the reload given up above. Its answer must
  // neither open the table nor take away the spinner.
  screen_->ReleaseOne();  // the reload answers now
  EXPECT_EQ(model_->front(), screenInFront::Spinner) << "the next listing still runs";
  screen_->Release();
  EXPECT_NE(model_->front(), screenInFront::Spinner);
  EXPECT_NE(screen_->View().find("first session"), std::string::npos) << "its sessions open the table\n" << screen_->View();
}

// The secret store may ask the user before it forgets the token: never while the loop waits.
TEST_F(MainModelTest, SignOutForgetsTheTokenOffTheLoopThenQuitsForARestart) {
  // Atomic, so that the count holds even if the held work runs on another thread.
  std::atomic<int> forgotten = 0;
  // A copy with one function replaced, so the model's other sign-in functions stay as they were
  // when it is set back.
  signInDeps signIn = model_->signIn();
  signIn.forgetToken = [&] { ++forgotten; };
  model_->setSignIn(signIn);
  // Holds whatever work the message starts. The restart flag and the signed-out state must be
  // there at once, while forgetting the token and quitting wait for Release; quitting at once
  // could end the program with the token still stored.
  screen_->Hold().Send(oauthLogoutMsg{});
  EXPECT_EQ(forgotten, 0) << "Update itself does not touch the store";
  EXPECT_TRUE(model_->shouldRestart());
  EXPECT_FALSE(attr_.IsLoggedIn());
  EXPECT_FALSE(screen_->Quit());
  screen_->Release();
  EXPECT_EQ(forgotten, 1);
  EXPECT_TRUE(screen_->Quit());
}

TEST_F(MainModelTest, RestartMessageQuitsAndAsksForARestart) {
  screen_->Send(restartTolvaMsg{});
  EXPECT_TRUE(screen_->Quit());
  EXPECT_TRUE(model_->shouldRestart());
}

}  // namespace
}  // namespace tolva::tui
