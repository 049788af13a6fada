/*
 * Runs the session table on a headless screen, with a fake HTTP client, a fake git runner and a
 * recording browser opener in place of the outside world. A test sets the terminal size, builds
 * the table with View(), registers answers, sends keys and compares the drawn text, the stage, the
 * requests, the git calls or the printed lines. The table shares attr_ with the fixture: it takes
 * its width and client from there and records the alternate screen in it. Where a load has to stay
 * unfinished, a test holds its message back or keeps the command from Update without running it.
 */
#include "tui/table/table_view.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "styling/join.h"
#include "styling/ansi.h"
#include "styling/profile.h"
#include "testing/fake_http.h"
#include "testing/fake_runner.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"
#include "tui/table_testing.h"

namespace tolva::tui {
namespace {

using tolva::testing::FakeHttpClient;
using tolva::testing::FakeRunner;
using tolva::testing::Headless;
using tolva::testing::KeyNamed;
using tolva::testing::ScreenModel;
using tolva::testing::TrimLines;

struct Size {
  int width, height;
};

// Takes pairs of id and description and pastes them into the JSON unescaped, so neither may hold a
// quote or a backslash. Every task belongs to acme/a and is completed; an empty list gives
// {"tasks":[]}.
std::string TableTasksJSON(const std::vector<std::pair<std::string, std::string>>& tasks) {
  std::string out = R"({"tasks":[)";
  for (size_t i = 0; i < tasks.size(); ++i) {
    out += (i ? "," : "") + std::string(R"({"id":")") + tasks[i].first + R"(","title":"t","description":")" +
           tasks[i].second + R"(","sourceId":"github/acme/a","taskStatus":"COMPLETED"})";
  }
  return out + "]}";
}

// Holds one table and what it leans on. The screen works on the model, the model on the table, and
// the table on attr_ and the runner, by reference, so the members are declared in that order and
// go away in the reverse one. Tests can therefore look at the table directly after sending keys to
// the screen.
class TaskTableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the table's requests at http_, which its member initializer has already made. The 100
    // by 30 that follows serves the tests that do not call Terminal().
    attr_ = ScreenTestAttr(http_);
    attr_.Width = 100;
    attr_.Height = 30;
  }

  void TearDown() override { screen_.reset(); }

  // The table as the application lays it out in a terminal `width` x `height`.
  void Terminal(int width, int height) {
    // The table gets nine tenths of the terminal, and terminals wider than 200 count as 200: 60
    // gives 54, 80 gives 72, 200 and 300 both give 180.
    attr_.Width = static_cast<int>(std::min(width, 200) * 0.9);
    attr_.Height = height;
  }

  // Replaces the table, model and screen, so the list starts again with an empty search and the
  // cursor on the first session. A reference returned by an earlier call is dead afterwards. Rows
  // given here go straight in without a request, and even an empty list counts as loaded.
  taskTableView& View(std::vector<taskTableRow> rows) {
    // Screen and model let go before view_.emplace destroys the table they refer to.
    screen_.reset();
    model_.reset();
    // The opener notes the URL and reads browserResult_ when it is called, so a test may change
    // the result after the table is built. The last function names the repository of the working
    // directory: acme/a, whatever it is asked for.
    view_.emplace(NewTaskTableView(attr_, taskTableDeps{&runner_, [this](std::string_view url) {
                                                                     opened_.emplace_back(url);
                                                                     return browserResult_;
                                                                   },
                                                                   [](const std::string&) { return std::string("acme/a"); }}));
    view_->setRows(std::move(rows));
    model_.emplace(*view_);
    screen_.emplace(*model_);
    return *view_;
  }

  // The screen with the blanks at the ends of its lines left out.
  std::string Screen() const { return TrimLines(screen_->View()); }

  SharedAttr attr_;
  // Held by the fixture as well as by attr_.RequestConfig.Client. A test that replaces it has to
  // set both, or the answers it registers go to a client the table does not use.
  std::shared_ptr<FakeHttpClient> http_ = std::make_shared<FakeHttpClient>();
  FakeRunner runner_;
  std::vector<std::string> opened_;
  base::Status browserResult_;
  std::optional<taskTableView> view_;
  std::optional<ScreenModel<taskTableView>> model_;
  std::optional<Headless> screen_;
};

// The two acme/api sessions are not next to each other here. The drawn list gathers them under one
// header, so pressing down on a1f3c9 leads to a9e004, not to b72d10.
std::vector<taskTableRow> TwoRepositories() {
  return {Row("a1f3c9", "acme/api", "Fix the login redirect"), Row("b72d10", "acme/web", "Dark mode for settings"),
          Row("a9e004", "acme/api", "Rate limit the search endpoint")};
}

// What the user sees of the list: the search box, the sessions under a header per repository,
// the help line; the search narrowing it; and where the list is longer than its box, the
// cursor's place set into the box's edge.
TEST_F(TaskTableViewTest, TheListAsTheUserSeesIt) {
  // 80 columns leave the table 72 cells, and the box takes 68 of them. The 13 rows inside it hold
  // two headers, three sessions and eight blank rows.
  Terminal(80, 24);
  View(TwoRepositories());
  EXPECT_EQ(Screen(), R"( > Search sessions or type / to use commands
╭──────────────────────────────────────────────────────────────────╮
│╭─────╮╭────────────────────╮╭─────────╮╭─────────╮╭─────────────╮│
││ ID  ││    Description     ││  Repo   ││ Last ac…││   Status    ││
│╰─────╯╰────────────────────╯╰─────────╯╰─────────╯╰─────────────╯│
│          # acme/api                                              │
│ a1f3…  Fix the login redir…  acme/api   unknown    Completed     │
│ a9e0…  Rate limit the sear…  acme/api   unknown    Completed     │
│          # acme/web                                              │
│ b72d…  Dark mode for setti…  acme/web   unknown    Completed     │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
╰──────────────────────────────────────────────────────────────────╯
 enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c:…)");
  // The match ignores case: "rate" finds "Rate limit the search endpoint". With one session left
  // there is no repository header, and the rows set free stay blank so that the box keeps its
  // height.
  screen_->Type("rate");
  EXPECT_EQ(Screen(), R"( > rate
╭──────────────────────────────────────────────────────────────────╮
│╭─────╮╭────────────────────╮╭─────────╮╭─────────╮╭─────────────╮│
││ ID  ││    Description     ││  Repo   ││ Last ac…││   Status    ││
│╰─────╯╰────────────────────╯╰─────────╯╰─────────╯╰─────────────╯│
│ a9e0…  Rate limit the sear…  acme/api   unknown    Completed     │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
│                                                                  │
╰──────────────────────────────────────────────────────────────────╯
 enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c:…)");

  // Now 180 cells with a box of 176. The columns widen and the ids of six characters fit whole;
  // the three blank cells after the last column are room that is not used.
  Terminal(200, 60);
  View(TwoRepositories());
  EXPECT_EQ(Screen(), R"( > Search sessions or type / to use commands
╭──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╮
│╭──────╮╭─────────────────────────────────────────────────────────────────────╮╭──────────────────────────╮╭──────────────────────────╮╭──────────────────────────────────╮   │
││  ID  ││                             Description                             ││           Repo           ││       Last active        ││              Status              │   │
│╰──────╯╰─────────────────────────────────────────────────────────────────────╯╰──────────────────────────╯╰──────────────────────────╯╰──────────────────────────────────╯   │
│           # acme/api                                                                                                                                                         │
│ a1f3c9  Fix the login redirect                                                 acme/api                    unknown                     Completed                             │
│ a9e004  Rate limit the search endpoint                                         acme/api                    unknown                     Completed                             │
│           # acme/web                                                                                                                                                         │
│ b72d10  Dark mode for settings                                                 acme/web                    unknown                     Completed                             │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
│                                                                                                                                                                              │
╰──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╯
 enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c: quit | ?: help)") << "the help key fits on the help line";

  Terminal(80, 24);
  std::vector<taskTableRow> many;
  // Odd numbers go to acme/api and even ones to acme/web, ten each. Grouped, the order is s01, s03
  // up to s19, then s02, s04 up to s20, which with two headers makes 22 lines for a box of 13.
  for (int i = 1; i <= 20; ++i) {
    many.push_back(Row(fmt::format("s{:02}", i), i % 2 ? "acme/api" : "acme/web", fmt::format("session {}", i)));
  }
  View(many);
  // One page moves the cursor from the first session to the thirteenth: ten of acme/api and then
  // the third of acme/web, s06. The box shows the 13 lines that end there, so the first header and
  // s01 have scrolled off. The 13 of 20 in the border counts sessions, not headers.
  screen_->Key("pgdown");
  EXPECT_EQ(Screen(), R"( > Search sessions or type / to use commands
╭──────────────────────────────────────────────────────────────────╮
│╭─────╮╭────────────────────╮╭─────────╮╭─────────╮╭─────────────╮│
││ ID  ││    Description     ││  Repo   ││ Last ac…││   Status    ││
│╰─────╯╰────────────────────╯╰─────────╯╰─────────╯╰─────────────╯│
│ s03    session 3             acme/api   unknown    Completed     │
│ s05    session 5             acme/api   unknown    Completed     │
│ s07    session 7             acme/api   unknown    Completed     │
│ s09    session 9             acme/api   unknown    Completed     │
│ s11    session 11            acme/api   unknown    Completed     │
│ s13    session 13            acme/api   unknown    Completed     │
│ s15    session 15            acme/api   unknown    Completed     │
│ s17    session 17            acme/api   unknown    Completed     │
│ s19    session 19            acme/api   unknown    Completed     │
│          # acme/web                                              │
│ s02    session 2             acme/web   unknown    Completed     │
│ s04    session 4             acme/web   unknown    Completed     │
│ s06    session 6             acme/web   unknown    Completed     │
╰─────────────────────────────────────────────────────── 13 of 20 ─╯
 enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c:…)");
  screen_->Key("enter");
  EXPECT_EQ(view_->selectedRow().ID, "s06") << "enter acts on the session the cursor shows";
}

// Ids as the service makes them, 19 digits: shown whole where the description can make room and
// still show 20 cells; at 80 columns it could not, and the id is cut as before.
TEST_F(TaskTableViewTest, SessionIdsAreShownWholeWhereTheDescriptionCanMakeRoom) {
  // At 200 columns the id column grows from the 6 cells of short ids to 19. Of these 13 cells
  // three come from the unused room at the right edge and ten from the description, which goes
  // from 69 to 59. At 80 columns the description already stands at 20 cells and has nothing to
  // give.
  std::vector<taskTableRow> rows = {Row("8460215937402615813", "acme/widgets", "Add a spinner to the loading screen"),
                                    Row("1209384756102938475", "acme/widgets", "Print the version")};
  const struct {
    Size size;
    const char* screen;  // less the blank rows of the box
  } cases[] = {
      {{80, 24}, R"( > Search sessions or type / to use commands
╭──────────────────────────────────────────────────────────────────╮
│╭─────╮╭────────────────────╮╭─────────╮╭─────────╮╭─────────────╮│
││ ID  ││    Description     ││  Repo   ││ Last ac…││   Status    ││
│╰─────╯╰────────────────────╯╰─────────╯╰─────────╯╰─────────────╯│
│ 8460…  Add a spinner to th…  acme/wid…  unknown    Completed     │
│ 1209…  Print the version     acme/wid…  unknown    Completed     │
╰──────────────────────────────────────────────────────────────────╯
 enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c:…)"},
      {{200, 60}, R"( > Search sessions or type / to use commands
╭──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╮
│╭───────────────────╮╭───────────────────────────────────────────────────────────╮╭──────────────────────────╮╭──────────────────────────╮╭──────────────────────────────────╮│
││        ID         ││                        Description                        ││           Repo           ││       Last active        ││              Status              ││
│╰───────────────────╯╰───────────────────────────────────────────────────────────╯╰──────────────────────────╯╰──────────────────────────╯╰──────────────────────────────────╯│
│ 8460215937402615813  Add a spinner to the loading screen                          acme/widgets                unknown                     Completed                          │
│ 1209384756102938475  Print the version                                            acme/widgets                unknown                     Completed                          │
╰──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╯
 enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c: quit | ?: help)"},
      {{60, 20}, R"( > Search sessions or type / to use commands
╭────────────────────────────────────────────────╮
│╭─────╮╭──────────╮╭───────╮╭───────╮╭─────────╮│
││ ID  ││Descripti…││ Repo  ││  Last…││ Status  ││
│╰─────╯╰──────────╯╰───────╯╰───────╯╰─────────╯│
│ 8460…  Add a spi…  acme/w…  unknown  Completed │
│ 1209…  Print the…  acme/w…  unknown  Completed │
╰────────────────────────────────────────────────╯
 enter: select session | ctrl+r: refresh | ctrl+d…)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}x{}", c.size.width, c.size.height));
    Terminal(c.size.width, c.size.height);
    View(rows);
    std::string whole = Screen(), screen;
    for (std::string_view line : styling::SplitLines(whole)) {
      // Drops the rows that hold nothing but blanks and box edges. The search works on bytes, so
      // the set is the space and the three bytes of the edge character; the horizontal border
      // shares two of them but not the third, and its lines are kept. Each kept line gets a
      // newline, hence the one added to the expected text.
      if (line.find_first_not_of(" │") != std::string_view::npos) screen += std::string(line) + "\n";
    }
    EXPECT_EQ(screen, std::string(c.screen) + "\n");
  }
}

TEST_F(TaskTableViewTest, TheOptionScreensAsTheUserSeesThem) {
  Terminal(80, 24);
  View(TwoRepositories());
  // Down goes to the next session as drawn, a9e004 in the same group, and enter opens its actions.
  screen_->Keys("down", "enter");
  // The label is 69 cells long and the box has 68 inside, so its last part moves to a second line.
  // The id stands whole below the box, since the label shows its first four characters.
  EXPECT_EQ(Screen(), R"(╭────────────────────────────────────────────────────────────────────╮
│a9e0...  Rate limit the search endpoint  acme/api  unknown          │
│Completed                                                           │
╰────────────────────────────────────────────────────────────────────╯
 Session ID: a9e004

 task:pull         Pull the latest code into the working directory
 task:open         Open the task in the website using the default













 enter: select action | esc: go back | ?: help)");
  screen_->Key("enter");
  EXPECT_EQ(Screen(), R"(╭────────────────────────────────────────────────────────────────────╮
│a9e0...  Rate limit the search endpoint  acme/api  unknown          │
│Completed                                                           │
╰────────────────────────────────────────────────────────────────────╯
 Session ID: a9e004

 show diff         Show diff in the terminal
 patch diff        Patch diff to the local repo













 enter: select action | esc: go back | ?: help)");

  Terminal(200, 60);
  View(TwoRepositories());
  screen_->Keys("down", "enter");
  EXPECT_EQ(Screen(), R"(╭────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╮
│a9e0...  Rate limit the search endpoint  acme/api  unknown  Completed                                                                                                           │
╰────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╯
 Session ID: a9e004

 task:pull                                    Pull the latest code into the working directory
 task:open                                    Open the task in the website using the default browser



































 enter: select action | esc: go back | ?: help)");
  screen_->Key("enter");
  EXPECT_EQ(Screen(), R"(╭────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╮
│a9e0...  Rate limit the search endpoint  acme/api  unknown  Completed                                                                                                           │
╰────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────╯
 Session ID: a9e004

 show diff                                    Show diff in the terminal
 patch diff                                   Patch diff to the local repo



































 enter: select action | esc: go back | ?: help)");
  EXPECT_TRUE(http_->Requests().empty());
}

TEST_F(TaskTableViewTest, QuestionMarkOpensTheListsKeysAndAnyOfItsKeysClosesIt) {
  Terminal(80, 24);
  View(TwoRepositories());
  std::string list = Screen();
  screen_->Key("?");
  EXPECT_EQ(Screen(), R"( Keys of the session table

 ↑     previous session    enter      select session
 ↓     next session        ctrl+r     refresh
 pgup  a page up           ctrl+d     delete
 pgdn  a page down         backspace  erase a character of the search
 home  first session       esc        stop loading the sessions
 end   last session        ?          help
                           ctrl+c     quit

 Typing searches; a search starting with / opens the commands.

 ?/esc: close help)");
  EXPECT_TRUE(view_->helpOpen());
  // In the list these keys would move the cursor, open a session and fill the search box. That the
  // screen equals the earlier list after esc shows that the table was left in its list stage with
  // the search still empty.
  screen_->Keys("down", "enter", "x");
  EXPECT_EQ(Screen(), R"( Keys of the session table

 ↑     previous session    enter      select session
 ↓     next session        ctrl+r     refresh
 pgup  a page up           ctrl+d     delete
 pgdn  a page down         backspace  erase a character of the search
 home  first session       esc        stop loading the sessions
 end   last session        ?          help
                           ctrl+c     quit

 Typing searches; a search starting with / opens the commands.

 ?/esc: close help)") << "other keys do nothing while the help is open";
  screen_->Key("esc");
  EXPECT_EQ(Screen(), list);
}

// The cursor starts on a1, which the search for "second" hides. It has to move to the one row
// left, or enter and ctrl+d would have no visible session to act on.
TEST_F(TaskTableViewTest, AFilterLeavingOneSessionMakesEnterAndDeleteActOnIt) {
  auto& v = View({Row("a1", "acme/a", "first"), Row("b1", "acme/b", "second"), Row("a2", "acme/a", "third")});
  http_->On("POST", "/tasks:delete", 200, "{}");
  http_->On("GET", "/tasks", 200, TableTasksJSON({{"a1", "first"}, {"a2", "third"}}));
  screen_->Type("second");
  ASSERT_EQ(v.sessionTable().Rows().size(), 1u);
  screen_->Keys("ctrl+d", "y");
  EXPECT_EQ(http_->Requests(), (std::vector<std::string>{"POST http://svc/v1/rindle/tasks:delete", "GET http://svc/v1/rindle/tasks"}))
      << "the list is reloaded after a delete";
  // Six backspaces clear the six letters of "second". With the search empty the reloaded list is
  // a1 and a2, and enter takes the first.
  screen_->Keys("backspace", "backspace", "backspace", "backspace", "backspace", "backspace", "enter");
  EXPECT_EQ(v.selectedRow().ID, "a1");
}

// Walks the question through its answers: ctrl+d opens it, a key that is no answer leaves it open,
// n and esc close it without a request, and y sends the delete and then the reload.
TEST_F(TaskTableViewTest, CtrlDAsksBeforeDeletingAndOnlyYDeletes) {
  auto& v = View({Row("a1", "acme/a", "first"), Row("a2", "acme/a", "second")});
  http_->On("POST", "/tasks:delete", 200, "{}");
  http_->On("GET", "/tasks", 200, TableTasksJSON({{"a1", "first"}}));
  screen_->Key("down");
  // y comes last because its reload leaves a2 out of the list, and the cases before it need a2
  // under the cursor. The requests add up over the loop: none after n, none after esc, two after
  // y.
  const struct {
    const char* answer;
    bool deletes;
  } cases[] = {{"n", false}, {"esc", false}, {"y", true}};
  for (const auto& c : cases) {
    screen_->Key("ctrl+d");
    ASSERT_EQ(v.stage(), taskTableConfirmDelete) << c.answer;
    EXPECT_NE(screen_->View().find("Delete session a2 \"second\"? (y/n)"), std::string::npos) << screen_->View();
    EXPECT_EQ(screen_->View().find("ctrl+d: delete"), std::string::npos) << "the question takes the help line's place";
    screen_->Key("x");  // neither answer: the question stays, the search box stays empty
    EXPECT_EQ(v.stage(), taskTableConfirmDelete);
    EXPECT_EQ(v.searchValue(), "");
    screen_->Key(c.answer);
    EXPECT_EQ(v.stage(), taskTableList);
    EXPECT_EQ(http_->Requests().size(), c.deletes ? 2u : 0u) << c.answer;
  }
  EXPECT_NE(screen_->View().find("ctrl+d: delete"), std::string::npos);
}

// Rows the user cannot see are never acted on while the list is being fetched (under the
// palette, the application model keeps enter and ctrl+d from the table).
TEST_F(TaskTableViewTest, EnterAndCtrlDDoNothingWhileTheRowsAreNotDrawn) {
  auto& v = View({Row("a1", "acme/a", "first")});
  http_->On("GET", "/tasks", 200, TableTasksJSON({{"a1", "first"}}));
  // Holding fetchTasksMsg back stops the reload halfway, which would otherwise be finished before
  // the next key.
  screen_->Hold("fetchTasksMsg").Key("ctrl+r");
  ASSERT_EQ(v.stage(), taskTableFetching);
  // If they acted, the stage would become taskTableTaskSelected or taskTableConfirmDelete.
  screen_->Keys("enter", "ctrl+d");
  EXPECT_EQ(v.stage(), taskTableFetching);
  screen_->Release();
  ASSERT_EQ(v.stage(), taskTableList);
}

// Rows replaced under a typed search have to be filtered again, and the cursor has to be found by
// session, not by position.
TEST_F(TaskTableViewTest, AReloadKeepsTheFilterAndTheCursorOnTheSameSession) {
  auto& v = View({Row("a1", "acme/a", "alpha"), Row("b1", "acme/a", "beta one"), Row("b2", "acme/a", "beta two")});
  screen_->Type("beta");
  screen_->Key("down");  // on b2
  // The service answers in another order, with a new session in front.
  v.setRows({Row("n1", "acme/a", "new"), Row("b2", "acme/a", "beta two"), Row("a1", "acme/a", "alpha"),
             Row("b1", "acme/a", "beta one")});
  // The filtered list is now b2, b1, where it was b1, b2. A cursor kept by position would still be
  // on the second row, and enter would pick b1.
  std::string view = screen_->View();
  EXPECT_EQ(view.find("alpha"), std::string::npos) << "the filter still holds\n" << view;
  EXPECT_EQ(view.find("new"), std::string::npos) << view;
  screen_->Key("enter");
  EXPECT_EQ(v.selectedRow().ID, "b2") << "the cursor stayed on its session";
}

// The id is cut to four characters and gets its dots even when it is shorter, so ab becomes
// "ab...". A description of exactly 64 bytes stays whole; the 65th, the added e, is dropped and
// dots take its place. An empty repository and an activity time that Row() does not set read
// "unknown".
TEST_F(TaskTableViewTest, LabelCutsDescriptionsAfter64Bytes) {
  std::string d64(64, 'd');
  EXPECT_EQ(toSelectedRowLabel(Row("abcdef", "o/n", d64)), "abcd...  " + d64 + "  o/n  unknown  Completed");
  EXPECT_EQ(toSelectedRowLabel(Row("ab", "", d64 + "e")), "ab...  " + d64 + "...  unknown  unknown  Completed");
}

// Enter leads from the list to the session's actions and on to the pull options; esc and ctrl+c
// lead back a stage at a time. Both menus have their cursor moved off the first row before they
// are left, so that its reset can be seen.
TEST_F(TaskTableViewTest, StagesAndTheWaysBack) {
  auto& v = View({Row("t1", "acme/a", "only")});
  screen_->Key("enter");
  ASSERT_EQ(v.stage(), taskTableTaskSelected);
  screen_->Key("enter");
  ASSERT_EQ(v.stage(), taskTableActionSelected);
  screen_->Key("down");
  screen_->Key("esc");
  EXPECT_EQ(v.stage(), taskTableTaskSelected);
  EXPECT_EQ(v.pullOptionsTable().Cursor(), 0) << "the cursor goes back to the first row";
  screen_->Keys("down", "ctrl+c");
  EXPECT_EQ(v.stage(), taskTableList);
  EXPECT_EQ(v.optionTable().Cursor(), 0);
  EXPECT_FALSE(screen_->Quit());
  screen_->Key("ctrl+c");
  EXPECT_TRUE(screen_->Quit()) << "ctrl+c in the list quits";
}

// task:open is the second action. It runs from the menu and leaves the user there, and a
// successful start prints nothing.
TEST_F(TaskTableViewTest, OpenStartsTheBrowserOffTheLoopAndReportsAFailure) {
  auto& v = View({Row("t1", "acme/a", "only")});
  screen_->Keys("enter", "down", "enter");
  EXPECT_EQ(v.stage(), taskTableTaskSelected);
  EXPECT_EQ(opened_, std::vector<std::string>{"http://web/session/t1"});
  EXPECT_TRUE(screen_->Printed().empty());
  // The opener reads this at its next call. The cursor is still on task:open, so one enter runs it
  // again.
  browserResult_ = base::Fail("no browser");
  screen_->Key("enter");
  EXPECT_EQ(screen_->PrintedText(),
            "Failed to open browser: no browser. Please navigate to the URL http://web/session/t1 manually.");
}

// One completed activity whose patch changes a single line of `file`. In the raw string \n stays a
// backslash and an n, as JSON wants it, and becomes a newline when the answer is parsed. The name
// goes in unescaped.
std::string PatchAnswer(const std::string& file) {
  return R"({"activitySteps":[{"id":"s1","agentActivity":{"taskCompleted":{"commit":{"patch":{"unidiff":"--- a/)" + file +
         R"(\n+++ b/)" + file + R"(\n@@ -1 +1 @@\n-a\n+b\n"}}}}}]})";
}

TEST_F(TaskTableViewTest, ShowDiffOpensTheSideBySideViewerInTheAlternateScreen) {
  auto& v = View({Row("t1", "acme/a", "only")});
  http_->On("GET", "/tasks/t1/activities", 200, PatchAnswer("x.txt"));
  // Session, task:pull, show diff. The fake answers at once, so the table is past its loading text
  // when the keys have been handled.
  screen_->Keys("enter", "enter", "enter");
  EXPECT_EQ(screen_->Events(), std::vector<std::string>{"enter-alt-screen"});
  ASSERT_EQ(v.stage(), taskTableShowDiff);
  // The table records the switch in the shared attributes, besides the event sent to the terminal;
  // both have to change back on the way out.
  EXPECT_TRUE(attr_.InAltScreen);
  std::string view = screen_->View();
  EXPECT_NE(view.find("Remote Changes"), std::string::npos);
  EXPECT_NE(view.find("📄 x.txt"), std::string::npos);
  screen_->Key("esc");
  EXPECT_EQ(v.stage(), taskTableTaskSelected);
  EXPECT_FALSE(attr_.InAltScreen);
  EXPECT_EQ(screen_->Events().back(), "exit-alt-screen");
}

TEST_F(TaskTableViewTest, EscWhileThePatchLoadsLeavesTheAlternateScreenAndALateAnswerIsDropped) {
  auto& v = View({Row("a1", "acme/a", "first"), Row("b1", "acme/a", "second")});
  http_->On("GET", "/tasks/b1/activities", 200, PatchAnswer("from-b.txt"));
  screen_->Keys("enter", "enter");
  // show diff for a1; its command is kept for later: the fetch is still on its way
  term::Cmd late = v.Update(KeyNamed("enter"));
  // Update was called on the table and not through the screen, so its command has not run and no
  // event of it is recorded. That is why the list of events further down begins with the exit.
  ASSERT_TRUE(late);
  ASSERT_TRUE(attr_.InAltScreen);
  EXPECT_NE(screen_->View().find("Fetching the patch... Please wait  (esc to cancel)"), std::string::npos) << screen_->View();
  EXPECT_FALSE(v.Update(KeyNamed("enter"))) << "a second enter while it loads starts nothing";
  // The first esc gives up the load and leaves the alternate screen; the second goes from the
  // session's actions to the list.
  screen_->Keys("esc", "esc");
  EXPECT_FALSE(attr_.InAltScreen);
  EXPECT_EQ(screen_->Events(), std::vector<std::string>{"exit-alt-screen"});
  EXPECT_EQ(v.stage(), taskTableList);

  screen_->Keys("down", "enter", "enter", "enter");  // show diff for b1
  ASSERT_EQ(v.stage(), taskTableShowDiff);
  // late() runs the old command now and Send() delivers its message while the viewer shows b1. The
  // table must recognise it as part of a load given up, or it would disturb the patch on the
  // screen.
  screen_->Send(late());  // a1's answer arrives now
  std::string view = screen_->View();
  EXPECT_NE(view.find("from-b.txt"), std::string::npos) << view;
  EXPECT_EQ(view.find("from-a.txt"), std::string::npos) << view;
  EXPECT_NE(view.find("session b1"), std::string::npos) << "the title names the session\n" << view;
}

// The connected repositories, as the service lists them.
std::string TableSourcesJSON(const std::vector<std::string>& names) {
  std::string out = R"({"sources":[)";
  for (size_t i = 0; i < names.size(); ++i) {
    // Splits at the first slash: "acme/a" gives acme and a. A name without a slash would become
    // both owner and name, since npos + 1 wraps to 0.
    std::string owner = names[i].substr(0, names[i].find('/')), name = names[i].substr(names[i].find('/') + 1);
    out += (i ? "," : "") + fmt::format(R"({{"sourceId":"github/{}","sourceStatus":"SOURCE_STATUS_ACTIVE",)"
                                        R"("rindleSource":{{"githubSource":{{"repoOwner":"{}","repoName":"{}"}}}}}})",
                                        names[i], owner, name);
  }
  return out + "]}";
}

// The dry run's answers for a one-file patch that applies cleanly in /tmp.
void CleanDryRun(FakeRunner& runner) {
  runner.On({"git", "--no-optional-locks", "rev-parse", "--show-toplevel"}, FakeRunner::Ok("/tmp\n"));
  // With -z git ends an entry with a NUL byte, so the length is given: "1", tab, "1", tab and
  // "x.txt" make 9 bytes and the NUL is the tenth. Built without a length, the string would stop
  // before the NUL.
  runner.On({"git", "--no-optional-locks", "apply", "--numstat", "-z"}, FakeRunner::Ok(std::string("1\t1\tx.txt\0", 10)));
  runner.On({"git", "--no-optional-locks", "apply", "--check"}, FakeRunner::Ok());
}

TEST_F(TaskTableViewTest, PatchDiffAppliesAtTheTopLevelAndSaysHowItWent) {
  auto& v = View({Row("t1", "acme/a", "only")});
  const char* patch = "--- a/x.txt\n+++ b/x.txt\n@@ -1 +1 @@\n-a\n+b\n";
  http_->On("GET", "/tasks/t1/activities", 200, PatchAnswer("x.txt"));
  http_->On("GET", "/sources", 200, TableSourcesJSON({"acme/a"}));
  // Checked first (counted, dry-run), applied only after a yes.
  for (int i = 0; i < 2; ++i) runner_.On({"git", "--no-optional-locks", "rev-parse", "--show-toplevel"}, FakeRunner::Ok("/tmp\n"));
  runner_.On({"git", "--no-optional-locks", "apply", "--numstat", "-z"}, FakeRunner::Ok(std::string("1\t1\tx.txt\0", 10)));
  runner_.On({"git", "--no-optional-locks", "apply", "--check"}, FakeRunner::Ok());
  runner_.On({"git", "--no-optional-locks", "apply"}, FakeRunner::Ok());
  screen_->Keys("enter", "enter", "down", "enter");
  EXPECT_EQ(v.stage(), taskTableConfirmApply);
  // The counts come from the numstat answer, one line added and one removed in one file. The
  // question is reached because the session, the checkout and a connected repository are all
  // acme/a.
  EXPECT_NE(screen_->View().find("Apply 1 file (+1 −1) to acme/a? (y/n)"), std::string::npos) << screen_->View();
  EXPECT_NE(screen_->View().find("y: apply | n: go back"), std::string::npos) << screen_->View();
  EXPECT_TRUE(screen_->Printed().empty()) << "nothing applied before the yes";
  screen_->Key("y");
  EXPECT_EQ(v.stage(), taskTableActionSelected) << "the outcome is printed; the view stays";
  EXPECT_EQ(TrimLines(screen_->PrintedText()).rfind("The diff is patched successfully.\n", 0), 0u) << screen_->PrintedText();
  // Five calls: the top level twice, once for the check and once for the apply, then the count,
  // the dry run and the apply itself. The apply comes last, at index 4, runs at the top level and
  // reads the patch from its standard input.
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
  EXPECT_NE(TrimLines(screen_->PrintedText())
                .find("Patch does not apply to 'acme/a':\n  x.txt (hunk at line 1): patch does not apply\nNothing was changed."),
            std::string::npos)
      << screen_->PrintedText();
  // Three more calls after the five: top level, count and dry run. An apply would be the ninth.
  EXPECT_EQ(runner_.Calls().size(), 8u);
  EXPECT_EQ(v.stage(), taskTableActionSelected);
  size_t printed = screen_->Printed().size();

  // Outside a checkout: said so, without git's wrapper text.
  runner_.On({"git", "--no-optional-locks", "rev-parse", "--show-toplevel"},
             FakeRunner::Failed(128, "fatal: not a git repository (or any of the parent directories): .git"));
  screen_->Key("enter");
  std::vector<std::string> after(screen_->Printed().begin() + static_cast<long>(printed), screen_->Printed().end());
  std::string text;
  for (const auto& line : after) text += line + "\n";
  EXPECT_EQ(TrimLines(tolva::styling::Strip(text)),
            "Not inside a git checkout: patch diff applies to the checkout in the working directory.\n")
      << text;
  EXPECT_EQ(text.find("stdout:"), std::string::npos);
}

// The checkout in the working directory is acme/a's: a session of another repository, or of
// none, is refused the way `remote pull --apply` refuses it, before any question, and nothing is
// applied. The user stays on the pull options.
TEST_F(TaskTableViewTest, PatchDiffOfAnotherRepositorysSessionIsRefusedBeforeAsking) {
  const struct {
    Size size;
    const char* id;
    const char* repo;
    const char* refusal;  // as printed above the screen, wrapped to its width
  } cases[] = {
      {{80, 24}, "c0ffee42", "acme/legacy-api",
       "Repository mismatch: The session was created for 'acme/legacy-api',\n"
       "but you are in 'acme/a'.\n"
       "You must be in the same repository or a fork of it to apply patches."},
      {{80, 24}, "5e55101d", "",
       "Repository mismatch: The session was created for '', but you are in\n"
       "'acme/a'.\n"
       "You must be in the same repository or a fork of it to apply patches."},
      {{200, 60}, "c0ffee42", "acme/legacy-api",
       "Repository mismatch: The session was created for 'acme/legacy-api', but you are in 'acme/a'.\n"
       "You must be in the same repository or a fork of it to apply patches."},
      {{200, 60}, "5e55101d", "",
       "Repository mismatch: The session was created for '', but you are in 'acme/a'.\n"
       "You must be in the same repository or a fork of it to apply patches."},
  };
  for (const auto& c : cases) {
    Size size = c.size;
    SCOPED_TRACE(fmt::format("{} at {}x{}", c.id, size.width, size.height));
    Terminal(size.width, size.height);
    // A fresh client drops the answers and requests of the previous case. attr_ is pointed to it
    // as well, since that is where the table finds its client.
    http_ = std::make_shared<FakeHttpClient>();
    attr_.RequestConfig.Client = http_;
    // The case's session is in front, so the first enter picks it; the second row is one that
    // would fit the checkout.
    auto& v = View({Row(c.id, c.repo, "Upgrade flask to 3.0"), Row("a1", "acme/a", "Add a spinner")});
    // What an apply needs is in place: the patch, a clean dry run and, for acme/legacy-api, the
    // session's repository among the connected ones. The mismatch with the checkout is what is
    // left to refuse it.
    http_->On("GET", fmt::format("/tasks/{}/activities", c.id), 200, PatchAnswer("x.txt"));
    http_->On("GET", "/sources", 200, TableSourcesJSON({"acme/a", "acme/legacy-api"}));
    CleanDryRun(runner_);
    screen_->Keys("enter", "enter");
    std::string options = Screen();
    screen_->Keys("down", "enter");
    EXPECT_EQ(v.stage(), taskTableActionSelected);
    EXPECT_EQ(TrimLines(screen_->PrintedText()), c.refusal);
    EXPECT_EQ(Screen(), options) << "back on the pull options, no question asked";
    // Calls add up over the cases. The comparison is with the whole argument list, so the dry run
    // and the count, which carry further arguments, do not match it and are allowed.
    for (const auto& call : runner_.Calls()) {
      EXPECT_NE(call.argv, (std::vector<std::string>{"git", "--no-optional-locks", "apply"})) << "nothing is applied";
    }
  }
}

// Without the list of connected repositories there is no telling where the patch may go.
TEST_F(TaskTableViewTest, PatchDiffSaysSoWhenTheConnectedRepositoriesCannotBeListed) {
  auto& v = View({Row("t1", "acme/a", "only")});
  http_->On("GET", "/tasks/t1/activities", 200, PatchAnswer("x.txt"));
  // The patch and the dry run are fine here. The list of sources alone fails, with a 503 whose
  // message ends up at the end of the printed line.
  http_->On("GET", "/sources", 503, R"({"error":{"message":"service down"}})");
  CleanDryRun(runner_);
  screen_->Keys("enter", "enter", "down", "enter");
  EXPECT_EQ(v.stage(), taskTableActionSelected);
  EXPECT_EQ(TrimLines(screen_->PrintedText()),
            "Failed to fetch Tolva-connected repos: failed to list repos: api error: status 503: service down");
}

TEST_F(TaskTableViewTest, PatchDiffShowsWhatLoadsAndEscStopsIt) {
  auto& v = View({Row("t1", "acme/a", "only")});
  screen_->Keys("enter", "enter", "down");
  term::Cmd fetch = v.Update(KeyNamed("enter"));  // patch diff; run later
  ASSERT_TRUE(fetch);
  EXPECT_EQ(v.stage(), taskTableLoadingPatch);
  std::string view = screen_->View();
  EXPECT_NE(view.find("Fetching and checking the patch... Please wait  (esc to cancel)"), std::string::npos) << view;
  EXPECT_NE(view.find("Session ID: t1"), std::string::npos) << view;
  EXPECT_FALSE(v.Update(KeyNamed("enter"))) << "a second enter while it loads starts nothing";
  screen_->Key("esc");
  EXPECT_EQ(v.stage(), taskTableTaskSelected);
  // The answer of the request given up is dropped, even once the user is back on the same menu.
  screen_->Key("enter");
  // The table is again on the pull options, where the request started, so the stage alone cannot
  // show that the answer is stale. Had it been accepted, the table would ask its question or print
  // an error; it does neither.
  screen_->Send(fetch());
  EXPECT_EQ(v.stage(), taskTableActionSelected);
  EXPECT_TRUE(screen_->Printed().empty()) << screen_->PrintedText();
}

TEST_F(TaskTableViewTest, EmptyTableTextsAndTheWaitingText) {
  // Setting no rows still marks the table as loaded, so it draws its empty text and not the
  // waiting one.
  auto& v = View({});
  EXPECT_TRUE(v.loaded());
  EXPECT_NE(screen_->View().find("The task table is empty. Create a new task using the /new command!"), std::string::npos);
  // The table looks at the shared client when it draws, so taking it away changes the text without
  // a rebuild. It is put back below because the reload needs it.
  attr_.RequestConfig.Client = nullptr;
  EXPECT_NE(screen_->View().find("Tolva authentication is required. Please use the /login command to authenticate."),
            std::string::npos);
  attr_.RequestConfig.Client = http_;
  http_->On("GET", "/tasks", 200, TableTasksJSON({{"a1", "first"}}));
  screen_->Hold("fetchTasksMsg").Key("ctrl+r");
  EXPECT_TRUE(v.listing());
  std::string waiting = screen_->View();
  EXPECT_EQ(waiting.find("\n "), 0u) << waiting;
  EXPECT_NE(waiting.find(" Fetching sessions... Please wait  (esc to cancel)\n"), std::string::npos) << waiting;
  // The first listing is still held; a second one would bring the count to 2.
  screen_->Key("ctrl+r");
  EXPECT_EQ(screen_->Held(), 1u) << "one listing at a time";
  screen_->Key("esc");
  EXPECT_FALSE(v.listing());
  EXPECT_EQ(screen_->Delivered().back(), "hideTaskTableMsg");
  // The held message arrives after esc. The fake would list a1, so the empty text shows that the
  // table ignored it.
  screen_->Release();
  EXPECT_NE(screen_->View().find("The task table is empty."), std::string::npos) << "the given-up listing changes nothing";
}

// A search that starts with "/" is the palette's: the rows are not filtered by it, and each
// change is announced for the application model to follow.
TEST_F(TaskTableViewTest, TypingASlashHandsTheInputToThePalette) {
  View({Row("1", "r/r", "x")});
  screen_->Type("/ne");
  // "/ne" does not occur in the row, so as a filter it would have hidden it; the x still drawn
  // shows that it is not used as one.
  EXPECT_NE(screen_->View().find(" x "), std::string::npos);
  screen_->Keys("backspace", "backspace", "backspace");
  // Three characters typed and three erased make six changes; the last one, which empties the box,
  // is announced too.
  size_t announced = std::ranges::count(screen_->Delivered(), std::string("paletteInputMsg"));
  EXPECT_EQ(announced, 6u);
}

// A failed listing's error stands above the list, in lines the sessions give up, until a
// listing succeeds: the background one or the user's next ctrl+r.
TEST_F(TaskTableViewTest, AFailedListingIsDrawnAboveTheListUntilAListingSucceeds) {
  const struct {
    Size size;
    const char* error;  // wrapped to the screen's width
  } cases[] = {
      {{80, 24}, "Failed to list tasks: api error: status 503: The service is\ncurrently unavailable."},
      {{200, 60}, "Failed to list tasks: api error: status 503: The service is currently unavailable."},
  };
  // The list with the error above it: the box is shorter by the error's lines, which its blank
  // rows give up.
  auto withError = [](const std::string& list, const std::string& error) {
    std::string box = list;
    // The newline tells the bottom border from the lower edges of the column headers, which follow
    // other characters on their line. bottom stays on that newline.
    size_t bottom = box.rfind("\n╰");
    for (size_t n = std::ranges::count(error, '\n') + 1; n > 0; --n) {
      // The search begins one before bottom so that it finds the newline ahead of the last row and
      // not bottom itself. Erasing from there up to bottom removes that newline with its row and
      // brings the border's newline to row, where the next round starts.
      size_t row = box.rfind('\n', bottom - 1);
      EXPECT_EQ(box.substr(row + 1, bottom - row - 1).find_first_not_of(" │"), std::string::npos) << "a blank row";
      box.erase(row, bottom - row);
      bottom = row;
    }
    return error + "\n" + box;
  };
  for (const auto& c : cases) {
    Size size = c.size;
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    Terminal(size.width, size.height);
    http_ = std::make_shared<FakeHttpClient>();
    attr_.RequestConfig.Client = http_;
    View(TwoRepositories());
    std::string list = Screen();
    const char* down = R"({"error":{"code":503,"message":"The service is currently unavailable.","status":"UNAVAILABLE"}})";
    // Registered for one listing: the next one has to get the answer that is added later.
    http_->On("GET", "/tasks", 503, down, false);
    screen_->Key("ctrl+r");
    std::string failed = withError(list, c.error);
    EXPECT_EQ(Screen(), failed);
    EXPECT_TRUE(screen_->Printed().empty()) << "nothing printed that a later listing could not take back\n"
                                            << screen_->PrintedText();

    // The same sessions as TwoRepositories(), in the same order, so that after a successful
    // listing the screen must equal the first one exactly, with no trace of the error.
    std::string tasks = R"({"tasks":[{"id":"a1f3c9","title":"t","description":"Fix the login redirect","sourceId":"github/acme/api","taskStatus":"COMPLETED"},)"
                        R"({"id":"b72d10","title":"t","description":"Dark mode for settings","sourceId":"github/acme/web","taskStatus":"COMPLETED"},)"
                        R"({"id":"a9e004","title":"t","description":"Rate limit the search endpoint","sourceId":"github/acme/api","taskStatus":"COMPLETED"}]})";
    http_->On("GET", "/tasks", 200, tasks, false);
    screen_->Send(backgroundRefreshMsg{});
    EXPECT_EQ(Screen(), list) << "the background listing succeeded";

    // The second round checks that the error can return after it has been cleared and that the
    // user's own reload removes it as well.
    http_->On("GET", "/tasks", 503, down, false);
    screen_->Key("ctrl+r");
    ASSERT_EQ(Screen(), failed);
    http_->On("GET", "/tasks", 200, tasks, false);
    screen_->Key("ctrl+r");
    EXPECT_EQ(Screen(), list) << "the user's listing succeeded";
  }
}

// Over the conversation the table opens only with sessions, so a failed listing's error joins
// the conversation's lines instead.
TEST_F(TaskTableViewTest, OverTheConversationAFailedListingIsPrinted) {
  // Built here because the fixture's View() leaves overConversation unset. The opener and the
  // repository function stay empty; this test sends no key that could need them.
  taskTableView v = NewTaskTableView(attr_, taskTableDeps{.runner = &runner_, .overConversation = true});
  ScreenModel<taskTableView> model(v);
  Headless screen(model);
  http_->On("GET", "/tasks", 503, R"({"error":{"message":"service down"}})", false);
  screen.Send(fetchTasksMsg{});
  EXPECT_EQ(TrimLines(screen.PrintedText()), "Failed to list tasks: api error: status 503: service down\n");
  EXPECT_EQ(screen.View().find("Failed"), std::string::npos) << screen.View();
}

// The chosen session's label above its actions follows the listings, as the list does.
TEST_F(TaskTableViewTest, TheOptionScreensFollowTheBackgroundListing) {
  auto queued = [](std::string status) {
    return R"({"tasks":[{"id":"a1f3c9","title":"t","description":"Fix the login redirect","sourceId":"github/acme/api","taskStatus":")" +
           status + R"("}]})";
  };
  for (Size size : {Size{80, 24}, Size{200, 60}}) {
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    Terminal(size.width, size.height);
    http_ = std::make_shared<FakeHttpClient>();
    attr_.RequestConfig.Client = http_;
    // The screen of a session chosen once it had completed.
    http_->On("GET", "/tasks", 200, queued("COMPLETED"), false);
    View({});
    screen_->Key("ctrl+r");
    screen_->Keys("enter", "enter");
    std::string completed = Screen();

    // Served in turn: ctrl+r gets the queued session and the background listing the completed one.
    http_->On("GET", "/tasks", 200, queued("QUEUED"), false);
    http_->On("GET", "/tasks", 200, queued("COMPLETED"), false);
    View({});
    screen_->Key("ctrl+r");
    screen_->Keys("enter", "enter");
    // Without this check the last comparison would also pass if the label had read completed from
    // the start.
    ASSERT_NE(Screen().find("Queued"), std::string::npos) << Screen();
    screen_->Send(backgroundRefreshMsg{});
    EXPECT_EQ(Screen(), completed);
  }
}

// The bell rings when a listing shows ended a session the previous listing showed going.
TEST_F(TaskTableViewTest, TheBackgroundListingRingsWhenASessionEnds) {
  auto& v = View({});
  http_->On("GET", "/tasks", 200,
            R"({"tasks":[{"id":"s1","title":"t","description":"d","sourceId":"github/acme/a","taskStatus":"IN_PROGRESS"}]})", false);
  http_->On("GET", "/tasks", 200,
            R"({"tasks":[{"id":"s1","title":"t","description":"d","sourceId":"github/acme/a","taskStatus":"COMPLETED"}]})", false);
  // The first call returns a command and the second one nothing. The command is not run here; the
  // test sends the first message itself.
  EXPECT_TRUE(v.startRefresher());
  EXPECT_FALSE(v.startRefresher()) << "one background listing";
  // The first listing has no earlier one to compare with, so the session in progress rings
  // nothing. It also sets the timer for the next.
  screen_->Send(backgroundRefreshMsg{});
  EXPECT_TRUE(screen_->Events().empty());
  // Moves the clock by one period, which fires that timer. The second listing shows s1 completed
  // where the first had it in progress.
  screen_->Advance(kBackgroundRefreshPeriod);
  EXPECT_EQ(screen_->Events(), std::vector<std::string>{"bell"});
  EXPECT_EQ(screen_->PendingTimers(), 1u) << "the next background listing is due";
}

}  // namespace
}  // namespace tolva::tui
