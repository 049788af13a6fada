#include "tui/task_table_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "styling/profile.h"
#include "testing/fake_http.h"
#include "testing/fake_runner.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"

namespace tolva::tui {
namespace {

using tolva::testing::FakeHttpClient;
using tolva::testing::FakeRunner;
using tolva::testing::Headless;
using tolva::testing::ScreenModel;

taskTableRow Row(std::string id, std::string repo, std::string description) {
  flow::Task t;
  t.ID = std::move(id);
  t.SourceID = repo.empty() ? "" : "github/" + repo;
  t.Description = std::move(description);
  t.Title = t.Description;
  t.TaskStatus = flow::TaskStatus{"COMPLETED"};
  return NewTaskTableRow(t);
}

class TaskTableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    attr_ = ScreenTestAttr(http_);
    attr_.Width = 100;
    attr_.Height = 30;
    SetSharedAttr(attr_);
  }

  void TearDown() override {
    screen_.reset();
    ClearSharedAttr();
  }

  taskTableView& View(std::vector<taskTableRow> rows) {
    screen_.reset();
    model_.reset();
    view_.emplace(NewTaskTableView(&palette_, attr_, taskTableDeps{&runner_, [this](std::string_view url) {
                                                                     opened_.emplace_back(url);
                                                                     return browserResult_;
                                                                   },
                                                                   [](const std::string&) { return std::string("acme/a"); }}));
    view_->setRows(std::move(rows));
    model_.emplace(*view_);
    screen_.emplace(*model_);
    return *view_;
  }

  SharedAttr attr_;
  std::shared_ptr<FakeHttpClient> http_ = std::make_shared<FakeHttpClient>();
  FakeRunner runner_;
  slashCmdsView palette_{attr_, false};
  std::vector<std::string> opened_;
  base::Status browserResult_;
  std::optional<taskTableView> view_;
  std::optional<ScreenModel<taskTableView>> model_;
  std::optional<Headless> screen_;
};

TEST_F(TaskTableViewTest, GroupsByRepositoryAndEnterPicksTheSessionShown) {
  auto& v = View({Row("a1", "acme/a", "first"), Row("b1", "acme/b", "second"), Row("a2", "acme/a", "third")});
  EXPECT_EQ(v.rowIndexToDataIdx, (std::vector<int>{-1, 0, 2, -1, 1}));
  ASSERT_EQ(v.taskTable.Rows().size(), 5u);
  EXPECT_EQ(v.taskTable.Rows()[0][1], "  # acme/a");
  EXPECT_EQ(v.taskTable.Rows()[3][1], "  # acme/b");

  // The cursor starts on the first session, not on its header.
  EXPECT_EQ(v.taskTable.Cursor(), 1);
  screen_->Keys("down", "enter");
  EXPECT_EQ(v.stage, taskTableTaskSelected);
  EXPECT_EQ(v.selectedTaskRow.ID, "a2") << "the second A row is the third session of the list";
  EXPECT_NE(screen_->View().find("a2...  third  acme/a"), std::string::npos) << screen_->View();
  EXPECT_TRUE(http_->Requests().empty());
}

TEST_F(TaskTableViewTest, MovesStepOverHeaderRows) {
  // rows: 0 #a, 1 a1, 2 a2, 3 #b, 4 b1, 5 #c, 6 c1
  auto& v = View({Row("a1", "acme/a", "1"), Row("b1", "acme/b", "2"), Row("a2", "acme/a", "3"), Row("c1", "acme/c", "4")});
  const struct {
    const char* key;
    int cursor;
  } steps[] = {{"up", 1}, {"down", 2}, {"down", 4}, {"down", 6}, {"down", 6}, {"up", 4}, {"up", 2},
               {"home", 1}, {"end", 6}, {"pgup", 1}, {"pgdown", 6}};
  for (const auto& s : steps) {
    screen_->Key(s.key);
    EXPECT_EQ(v.taskTable.Cursor(), s.cursor) << s.key;
  }
  EXPECT_EQ(v.taskTable.Offset(), 0) << "the first session's header is in sight";
}

TEST_F(TaskTableViewTest, OneRepositoryOrNoneMeansNoHeaders) {
  auto& v = View({Row("x1", "", "one"), Row("x2", "", "two")});
  EXPECT_EQ(v.rowIndexToDataIdx, (std::vector<int>{0, 1}));
  EXPECT_EQ(v.taskTable.Rows()[0][2], "unknown");
  v.setRows({Row("x1", "", "one"), Row("y1", "acme/y", "two")});
  EXPECT_EQ(v.taskTable.Rows()[0][1], "  # unknown");
}

TEST_F(TaskTableViewTest, AFilterLeavingOneSessionMakesEnterAndDeleteActOnIt) {
  auto& v = View({Row("a1", "acme/a", "first"), Row("b1", "acme/b", "second"), Row("a2", "acme/a", "third")});
  http_->On("POST", "/tasks:delete", 200, "{}");
  screen_->Type("second");
  ASSERT_EQ(v.taskTable.Rows().size(), 1u);
  EXPECT_EQ(v.rowIndexToDataIdx, std::vector<int>{1});
  screen_->Keys("ctrl+d", "y");
  EXPECT_EQ(http_->Requests(), std::vector<std::string>{"POST http://svc/v1/rindle/tasks:delete"});
  EXPECT_EQ(screen_->Delivered().back(), "fetchTasksMsg") << "the list is reloaded after a delete";
  screen_->Key("enter");
  EXPECT_EQ(v.selectedTaskRow.ID, "b1");
}

TEST_F(TaskTableViewTest, CtrlDAsksBeforeDeletingAndOnlyYDeletes) {
  auto& v = View({Row("a1", "acme/a", "first"), Row("a2", "acme/a", "second")});
  http_->On("POST", "/tasks:delete", 200, "{}");
  screen_->Key("down");
  const struct {
    const char* answer;
    bool deletes;
  } cases[] = {{"n", false}, {"esc", false}, {"y", true}};
  for (const auto& c : cases) {
    screen_->Key("ctrl+d");
    ASSERT_TRUE(v.pendingDelete()) << c.answer;
    EXPECT_NE(screen_->View().find("Delete session a2 \"second\"? (y/n)"), std::string::npos) << screen_->View();
    EXPECT_EQ(screen_->View().find("ctrl+d: delete"), std::string::npos) << "the question takes the help line's place";
    screen_->Key("x");  // neither answer: the question stays, the search box stays empty
    EXPECT_TRUE(v.pendingDelete());
    EXPECT_EQ(v.search.Value(), "");
    screen_->Key(c.answer);
    EXPECT_FALSE(v.pendingDelete());
    EXPECT_EQ(http_->Requests().size(), c.deletes ? 1u : 0u) << c.answer;
  }
  EXPECT_NE(screen_->View().find("ctrl+d: delete"), std::string::npos);
}

// Rows the user cannot see are never acted on while the list is being fetched (under the
// palette, the application model keeps enter and ctrl+d from the table).
TEST_F(TaskTableViewTest, EnterAndCtrlDDoNothingWhileTheRowsAreNotDrawn) {
  auto& v = View({Row("a1", "acme/a", "first")});
  v.fetchingTasks = true;
  screen_->Keys("enter", "ctrl+d");
  EXPECT_EQ(v.stage, taskTableList);
  EXPECT_FALSE(v.pendingDelete());
}

TEST_F(TaskTableViewTest, AReloadKeepsTheFilterAndTheCursorOnTheSameSession) {
  auto& v = View({Row("a1", "acme/a", "alpha"), Row("b1", "acme/a", "beta one"), Row("b2", "acme/a", "beta two")});
  screen_->Type("beta");
  screen_->Key("down");  // on b2
  // The service answers in another order, with a new session in front.
  v.setRows({Row("n1", "acme/a", "new"), Row("b2", "acme/a", "beta two"), Row("a1", "acme/a", "alpha"),
             Row("b1", "acme/a", "beta one")});
  std::string view = screen_->View();
  EXPECT_EQ(view.find("alpha"), std::string::npos) << "the filter still holds\n" << view;
  EXPECT_EQ(view.find("new"), std::string::npos) << view;
  screen_->Key("enter");
  EXPECT_EQ(v.selectedTaskRow.ID, "b2") << "the cursor stayed on its session";
}

TEST_F(TaskTableViewTest, FilterTermsSplitAtSingleSpaces) {
  auto& v = View({Row("1", "r/r", "Fix the parser"), Row("2", "r/r", "Login page"), Row("3", "r/r", "Other thing"),
                  Row("4", "r/r", "Émile's notes")});
  struct Case {
    const char* text;
    std::vector<int> want;
  } cases[] = {
      {"fix login", {0, 1}},
      {"fix ", {0, 1, 2, 3}},  // the empty term after the space matches everything
      {"FIX", {0}},
      {"émile", {3}},
      {"nothing here", {}},
      {"", {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    v.onFilterValue(c.text);
    EXPECT_EQ(v.rowIndexToDataIdx, c.want) << c.text;
  }
  v.onFilterValue("nothing");
  EXPECT_NE(screen_->View().find("Description"), std::string::npos) << "the titles stay when nothing matches";
}

TEST_F(TaskTableViewTest, LabelCutsDescriptionsAfter64Bytes) {
  std::string d64(64, 'd');
  EXPECT_EQ(toSelectedRowLabel(Row("abcdef", "o/n", d64)), "abcd...  " + d64 + "  o/n  unknown  Completed");
  EXPECT_EQ(toSelectedRowLabel(Row("ab", "", d64 + "e")), "ab...  " + d64 + "...  unknown  unknown  Completed");
}

TEST_F(TaskTableViewTest, LayoutFollowsTheScreen) {
  struct Case {
    int width, height, tableHeight;
    std::vector<int> columns;
  } cases[] = {
      {86, 20, 6, {5, 26, 12, 12, 15}},    // a = 80: 0.2 * 80 would give 16; the description gives way to the frames
      {156, 40, 26, {5, 60, 22, 22, 29}},  // a = 150: not 30; everything fits
      {20, 10, 6, {5, 7, 5, 5, 7}},        // nothing fits: each column keeps its least width
  };
  for (const auto& c : cases) {
    attr_.Width = c.width;
    attr_.Height = c.height;
    auto& v = View({Row("1", "r/r", "x")});
    std::vector<int> widths;
    for (const auto& col : v.taskTable.Columns()) widths.push_back(col.Width);
    EXPECT_EQ(widths, c.columns) << c.width;
    EXPECT_EQ(v.taskTable.Height(), c.tableHeight) << c.height;
    EXPECT_EQ(v.optionTable.Height(), c.tableHeight);
    EXPECT_EQ(v.taskTable.Columns()[0].Title, " ID  ");
  }
}

TEST_F(TaskTableViewTest, StagesAndTheWaysBack) {
  auto& v = View({Row("t1", "acme/a", "only")});
  screen_->Key("enter");
  ASSERT_EQ(v.stage, taskTableTaskSelected);
  EXPECT_NE(screen_->View().find("task:pull"), std::string::npos);
  EXPECT_NE(screen_->View().find("enter: select action | esc: go back"), std::string::npos);
  screen_->Key("enter");
  ASSERT_EQ(v.stage, taskTableActionSelected);
  EXPECT_NE(screen_->View().find("patch diff"), std::string::npos);
  screen_->Key("down");
  screen_->Key("esc");
  EXPECT_EQ(v.stage, taskTableTaskSelected);
  EXPECT_EQ(v.pullOptionsTable.Cursor(), 0) << "the cursor goes back to the first row";
  screen_->Keys("down", "ctrl+c");
  EXPECT_EQ(v.stage, taskTableList);
  EXPECT_EQ(v.optionTable.Cursor(), 0);
  EXPECT_FALSE(screen_->Quit());
  screen_->Key("ctrl+c");
  EXPECT_TRUE(screen_->Quit()) << "ctrl+c in the list quits";
}

TEST_F(TaskTableViewTest, OpenStartsTheBrowserOffTheLoopAndReportsAFailure) {
  auto& v = View({Row("t1", "acme/a", "only")});
  screen_->Keys("enter", "down", "enter");
  EXPECT_EQ(v.stage, taskTableTaskSelected);
  EXPECT_EQ(opened_, std::vector<std::string>{"http://web/session/t1"});
  EXPECT_TRUE(screen_->Printed().empty());
  browserResult_ = base::Fail("no browser");
  screen_->Key("enter");
  EXPECT_EQ(screen_->PrintedText(),
            "Failed to open browser: no browser. Please navigate to the URL http://web/session/t1 manually.");
}

TEST_F(TaskTableViewTest, ShowDiffOpensTheSideBySideViewerInTheAlternateScreen) {
  auto& v = View({Row("t1", "acme/a", "only")});
  http_->On("GET", "/tasks/t1/activities", 200,
            R"({"activitySteps":[{"id":"s1","agentActivity":{"taskCompleted":{"commit":{"patch":{"unidiff":"--- a/x.txt\n+++ b/x.txt\n@@ -1 +1 @@\n-a\n+b\n"}}}}}]})");
  screen_->Keys("enter", "enter", "enter");
  EXPECT_EQ(screen_->Events(), std::vector<std::string>{"enter-alt-screen"});
  ASSERT_EQ(v.stage, taskTableShowDiff);
  EXPECT_TRUE(attr_.InAltScreen);
  std::string view = screen_->View();
  EXPECT_NE(view.find("Remote Changes"), std::string::npos);
  EXPECT_NE(view.find("📄 x.txt"), std::string::npos);
  screen_->Key("esc");
  EXPECT_EQ(v.stage, taskTableTaskSelected);
  EXPECT_FALSE(attr_.InAltScreen);
  EXPECT_EQ(screen_->Events().back(), "exit-alt-screen");
}

std::string PatchAnswer(const std::string& file) {
  return R"({"activitySteps":[{"id":"s1","agentActivity":{"taskCompleted":{"commit":{"patch":{"unidiff":"--- a/)" + file +
         R"(\n+++ b/)" + file + R"(\n@@ -1 +1 @@\n-a\n+b\n"}}}}}]})";
}

TEST_F(TaskTableViewTest, EscWhileThePatchLoadsLeavesTheAlternateScreenAndALateAnswerIsDropped) {
  auto& v = View({Row("a1", "acme/a", "first"), Row("b1", "acme/a", "second")});
  http_->On("GET", "/tasks/b1/activities", 200, PatchAnswer("from-b.txt"));
  screen_->Keys("enter", "enter");
  // show diff for a1; its command is never run: the fetch is still on its way
  term::Cmd late = v.Update(tolva::testing::KeyNamed("enter"));
  ASSERT_TRUE(late);
  ASSERT_TRUE(attr_.InAltScreen);
  EXPECT_NE(screen_->View().find("Fetching the patch... Please wait  (esc to cancel)"), std::string::npos) << screen_->View();
  EXPECT_FALSE(v.Update(tolva::testing::KeyNamed("enter"))) << "a second enter while it loads starts nothing";
  screen_->Keys("esc", "esc");
  EXPECT_FALSE(attr_.InAltScreen);
  EXPECT_EQ(screen_->Events(), std::vector<std::string>{"exit-alt-screen"});
  EXPECT_EQ(v.stage, taskTableList);
  EXPECT_TRUE(v.loadingDiffFor().empty());

  screen_->Keys("down", "enter", "enter", "enter");  // show diff for b1
  ASSERT_EQ(v.stage, taskTableShowDiff);
  // a1's answer arrives now.
  screen_->Send(remoteDiffMsg{"a1", flow::ShowLocalDiffMsg{"--- a/from-a.txt\n+++ b/from-a.txt\n@@ -1 +1 @@\n-a\n+b\n", {}}});
  std::string view = screen_->View();
  EXPECT_NE(view.find("from-b.txt"), std::string::npos) << view;
  EXPECT_EQ(view.find("from-a.txt"), std::string::npos) << view;
  EXPECT_NE(view.find("session b1"), std::string::npos) << "the title names the session\n" << view;
}

TEST_F(TaskTableViewTest, PatchDiffAppliesAtTheTopLevelAndSaysHowItWent) {
  auto& v = View({Row("t1", "acme/a", "only")});
  const char* patch = "--- a/x.txt\n+++ b/x.txt\n@@ -1 +1 @@\n-a\n+b\n";
  http_->On("GET", "/tasks/t1/activities", 200,
            std::string(R"({"activitySteps":[{"id":"s1","agentActivity":{"taskCompleted":{"commit":{"patch":{"unidiff":")") +
                "--- a/x.txt\\n+++ b/x.txt\\n@@ -1 +1 @@\\n-a\\n+b\\n" + R"("}}}}}]})");
  // Checked first (counted, dry-run), applied only after a yes.
  for (int i = 0; i < 2; ++i) runner_.On({"git", "--no-optional-locks", "rev-parse", "--show-toplevel"}, FakeRunner::Ok("/tmp\n"));
  runner_.On({"git", "--no-optional-locks", "apply", "--numstat", "-z"}, FakeRunner::Ok(std::string("1\t1\tx.txt\0", 10)));
  runner_.On({"git", "--no-optional-locks", "apply", "--check"}, FakeRunner::Ok());
  runner_.On({"git", "--no-optional-locks", "apply"}, FakeRunner::Ok());
  screen_->Keys("enter", "enter", "down", "enter");
  EXPECT_EQ(v.stage, taskTableActionSelected);
  EXPECT_NE(screen_->View().find("Apply 1 file (+1 −1) to acme/a? (y/n)"), std::string::npos) << screen_->View();
  EXPECT_TRUE(screen_->Printed().empty()) << "nothing applied before the yes";
  screen_->Key("y");
  EXPECT_EQ(v.stage, taskTableActionSelected) << "the outcome is printed; the view stays";
  EXPECT_EQ(tolva::testing::TrimLines(screen_->PrintedText()).rfind("The diff is patched successfully.\n", 0), 0u)
      << screen_->PrintedText();
  auto calls = runner_.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[4].dir, "/tmp");
  EXPECT_EQ(calls[4].stdinData, patch);

  // A patch that does not apply: the file and the reason, and nothing else runs.
  runner_.On({"git", "--no-optional-locks", "rev-parse", "--show-toplevel"}, FakeRunner::Ok("/tmp\n"));
  runner_.On({"git", "--no-optional-locks", "apply", "--numstat", "-z"}, FakeRunner::Ok(std::string("1\t1\tx.txt\0", 10)));
  runner_.On({"git", "--no-optional-locks", "apply", "--check"},
             FakeRunner::Failed(1, "error: patch failed: x.txt:1\nerror: x.txt: patch does not apply\n"));
  screen_->Key("enter");
  EXPECT_NE(tolva::testing::TrimLines(screen_->PrintedText())
                .find("Patch does not apply to 'acme/a':\n  x.txt (hunk at line 1): patch does not apply\nNothing was changed."),
            std::string::npos)
      << screen_->PrintedText();
  EXPECT_EQ(runner_.Calls().size(), 8u);
}

TEST_F(TaskTableViewTest, PatchDiffShowsWhatLoadsAndEscStopsIt) {
  auto& v = View({Row("t1", "acme/a", "only")});
  screen_->Keys("enter", "enter", "down");
  term::Cmd fetch = v.Update(tolva::testing::KeyNamed("enter"));  // patch diff; never run
  ASSERT_TRUE(fetch);
  EXPECT_EQ(v.loadingPatchFor(), "t1");
  std::string view = screen_->View();
  EXPECT_NE(view.find("Fetching and checking the patch... Please wait  (esc to cancel)"), std::string::npos) << view;
  EXPECT_NE(view.find("Session ID: t1"), std::string::npos) << view;
  EXPECT_FALSE(v.Update(tolva::testing::KeyNamed("enter"))) << "a second enter while it loads starts nothing";
  screen_->Key("esc");
  EXPECT_EQ(v.stage, taskTableTaskSelected);
  EXPECT_TRUE(v.loadingPatchFor().empty());
  // The answer of the request given up is dropped, even once the user is back on the same menu.
  screen_->Key("enter");
  screen_->Send(patchReviewMsg{.sessionID = "t1", .text = "late outcome"});
  EXPECT_TRUE(screen_->Printed().empty()) << screen_->PrintedText();
}

TEST_F(TaskTableViewTest, EmptyTableTextsAndTheWaitingText) {
  auto& v = View({});
  EXPECT_TRUE(v.loaded());
  EXPECT_NE(screen_->View().find("The task table is empty. Create a new task using the /new command!"), std::string::npos);
  attr_.RequestConfig.Client = nullptr;
  EXPECT_NE(screen_->View().find("Tolva authentication is required. Please use the /login command to authenticate."),
            std::string::npos);
  ASSERT_TRUE(v.startFetching());
  EXPECT_FALSE(v.startFetching()) << "one spinner per listing";
  EXPECT_EQ(screen_->View(), "\n " + v.spinner.View() + " Fetching sessions... Please wait  (esc to cancel)\n");
  bool cancelled = false;
  v.cancelFunc = [&] { cancelled = true; };
  screen_->Key("esc");
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(v.fetchingTasks);
  EXPECT_EQ(screen_->Delivered().back(), "hideTaskTableMsg");
}

// A search that starts with "/" is the palette's: the rows are not filtered by it, and each
// change is announced for the application model to follow.
TEST_F(TaskTableViewTest, TypingASlashHandsTheInputToThePalette) {
  View({Row("1", "r/r", "x")});
  screen_->Type("/ne");
  EXPECT_NE(screen_->View().find(" x "), std::string::npos);
  screen_->Keys("backspace", "backspace", "backspace");
  size_t announced = std::ranges::count(screen_->Delivered(), std::string("paletteInputMsg"));
  EXPECT_EQ(announced, 6u);
}

}  // namespace
}  // namespace tolva::tui
