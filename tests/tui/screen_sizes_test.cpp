// Whole screens at the sizes people use, from a narrow split pane to a wide monitor: the
// session table and the new-session view fit their boxes, cut text says so, and the cursor and
// what is loading stay in sight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/profile.h"
#include "styling/width.h"
#include "testing/fake_http.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

using tolva::testing::FakeHttpClient;
using tolva::testing::Headless;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{60, 20}, {80, 24}, {120, 40}, {200, 60}};

struct Session {
  std::string id, repo, description, status;
};

// Nothing is escaped, so the fields must not hold quotes or backslashes. The repository gets a
// "github/" prefix, acme/api becoming github/acme/api, and no sessions at all give an empty array.
std::string TasksJSON(const std::vector<Session>& sessions) {
  std::string out = R"({"tasks":[)";
  for (size_t i = 0; i < sessions.size(); ++i) {
    const Session& s = sessions[i];
    out += (i ? "," : "") + std::string(R"({"id":")") + s.id + R"(","title":"t","description":")" + s.description +
           R"(","sourceId":"github/)" + s.repo + R"(","taskStatus":")" + s.status + R"("})";
  }
  return out + "]}";
}

// Sessions whose every column is wider than a narrow screen gives it.
std::vector<Session> WideSessions(int n) {
  const char* statuses[] = {"AWAITING_PLAN_APPROVAL", "COMPLETED", "IN_PROGRESS", "FAILED"};
  const char* descriptions[] = {"Add a spinner to the loading screen and keep the old one as a fallback for slow terminals",
                                "תקן את הכותרת בעמוד הראשי ואת הקישורים בתחתית", "Upgrade flask to 3.0"};
  std::vector<Session> out;
  // The three lists cycle at their own lengths, so neighbours differ: session 4 gets
  // acme/legacy-api (4 % 2 = 0), the second description (4 % 3 = 1) and the first status (4 % 4 =
  // 0). The ids are 19 digits long for n up to 100.
  for (int i = 0; i < n; ++i) {
    out.push_back({fmt::format("74125896301478529{:02d}", i), i % 2 ? "acme-industries/widgets-and-gadgets" : "acme/legacy-api",
                   descriptions[i % 3], statuses[i % 4]});
  }
  return out;
}

class ScreenSizesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    attr_ = ScreenTestAttr(http_);
    attr_.Version = "v9.9.9";
  }

  void TearDown() override {
    // The screen drives *model_, so it has to go before the model does.
    screen_.reset();
    model_.reset();
  }

  // The table in front at `size`, listing `sessions`.
  Headless& Table(Size size, const std::vector<Session>& sessions) {
    // The old screen goes first because replacing model_ below destroys the model it drives. The
    // reference returned at the end is therefore good only until the next call.
    screen_.reset();
    // A new client for each table, so that routes scripted for an earlier size do not linger. It
    // has to be in attr_ before InitialModel runs.
    http_ = std::make_shared<FakeHttpClient>();
    attr_.RequestConfig.Client = http_;
    model_ = InitialModel(false, attr_);
    screen_.emplace(*model_);
    http_->On("GET", "/tasks", 200, TasksJSON(sessions), true);
    screen_->Init();
    screen_->Resize(size.width, size.height);
    // Asks for the listing directly, so that callers find the rows in place as soon as they draw.
    screen_->Send(fetchTasksMsg{});
    return *screen_;
  }

  SharedAttr attr_;
  std::shared_ptr<FakeHttpClient> http_ = std::make_shared<FakeHttpClient>();
  std::unique_ptr<MainModel> model_;
  std::optional<Headless> screen_;
};

// The words of a text with one space between them, however it was wrapped and padded.
std::string Words(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n';
    // Drops leading blanks and all but the first of a run, so "  a \\n b " becomes "a b ". One
    // blank can remain at the end, which does not matter to a search for a phrase.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The lines are copied into strings, so the result outlives the text and a caller may pass a
// temporary.
std::vector<std::string> Lines(const std::string& view) {
  std::vector<std::string> out;
  for (std::string_view line : styling::SplitLines(view)) out.emplace_back(line);
  return out;
}

// The lines of the session table's box, its edges included.
std::vector<std::string> BoxLines(const std::string& view) {
  std::vector<std::string> out;
  // Only a corner at the very start of a line counts. The column titles have corners too, but
  // those stand behind the outer left edge and so neither open nor close the box. Without a box
  // the result is empty.
  bool in = false;
  for (const std::string& line : Lines(view)) {
    if (line.starts_with("╭")) in = true;
    if (in) out.push_back(line);
    if (line.starts_with("╰")) break;
  }
  return out;
}

TEST_F(ScreenSizesTest, TheSessionTableFitsItsBoxAndCutsWithAnEllipsis) {
  for (Size size : kSizes) {
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    std::string view = Table(size, WideSessions(6)).View();
    std::vector<std::string> box = BoxLines(view);
    ASSERT_GT(box.size(), 5u) << view;
    // Widths are counted in cells, not bytes: the edges, the ellipsis and one of the descriptions
    // take several bytes per character. The top edge sets the measure for the other lines.
    int boxWidth = styling::StringWidth(box[0]);
    EXPECT_LE(boxWidth, size.width);
    for (const std::string& line : box) {
      EXPECT_EQ(styling::StringWidth(line), boxWidth) << line << "\n" << view;
      EXPECT_TRUE(line.ends_with("│") || line.ends_with("╮") || line.ends_with("╯")) << "no right edge: " << line;
    }
    // The column titles are boxes of their own: each keeps its right edge.
    auto inner = [](std::string line) {
      // Cuts the outer right edge, which is three bytes in UTF-8 though one cell wide, so that the
      // padding and then the inner box's own corner come to the end.
      line.resize(line.size() - std::string("│").size());
      while (line.ends_with(" ")) line.pop_back();
      return line;
    };
    EXPECT_TRUE(inner(box[1]).ends_with("╮")) << box[1];
    EXPECT_TRUE(inner(box[3]).ends_with("╯")) << box[3];
    EXPECT_NE(box[2].find("Stat"), std::string::npos) << box[2];
    // A status is shown whole or cut with "…", never cut short without a sign.
    for (const std::string& line : box) {
      // Session rows are told from titles and group headers by the first five digits that the ids
      // share.
      if (line.find("74125") == std::string::npos) continue;
      std::string cell = line.substr(0, line.size() - std::string("│").size());
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      // The status is what follows the last double space. Its own words are one space apart, so
      // "unknown  In Progress" yields "In Progress" and not just "Progress".
      cell = cell.substr(cell.rfind("  ") + 2);
      EXPECT_TRUE(cell == "Awaiting Plan Approval" || cell == "Completed" || cell == "In Progress" || cell == "Failed" ||
                  cell.ends_with("…"))
          << "status cell \"" << cell << "\" in " << line;
    }
    // The group headers show the repository's whole name (at 60x20 its rows are below the box).
    if (size.width >= 80) { EXPECT_NE(view.find("# acme-industries/widgets-and-gadgets"), std::string::npos) << view; }
  }
}

TEST_F(ScreenSizesTest, WhereThePartsColumnsFitTheyStay) {
  std::string view = Table({200, 60}, WideSessions(4)).View();
  EXPECT_NE(view.find("Awaiting Plan Approval"), std::string::npos) << view;
  EXPECT_NE(view.find("acme-industries/widgets-and-gadgets"), std::string::npos);
  const auto& columns = model_->taskTable()->sessionTable().Columns();
  std::vector<int> widths;
  for (const auto& c : columns) widths.push_back(c.Width);
  // The five widths add up to 164 cells. The first is 19 because the ids have 19 digits, and the
  // shares of 174 are rounded down: 26.1 gives 26 twice, and just under 34.8 gives 34.
  EXPECT_EQ(widths, (std::vector<int>{19, 59, 26, 26, 34}))
      << "a = 174: 0.15, 0.15 and just under 0.2 of it; the description gives way to the whole id";
}

// 330 sessions over three repositories, each description naming its place in the list.
std::vector<Session> ManySessions() {
  std::vector<Session> out;
  const char* repos[] = {"acme/api", "acme/web", "acme/docs"};
  // Blocks of 110 keep each repository's sessions together, so grouping does not change their
  // order. Descriptions count from 1 and ids from 0: the last session is n330 with an id ending in
  // 329.
  for (int i = 0; i < 330; ++i) {
    out.push_back({fmt::format("90000000000000{:05d}", i), repos[i / 110], fmt::format("n{}", i + 1), "COMPLETED"});
  }
  return out;
}

TEST_F(ScreenSizesTest, TheCursorStartsOnTheFirstSessionAndPagesToTheEnds) {
  for (Size size : kSizes) {
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    Headless& screen = Table(size, ManySessions());
    taskTableView& table = *model_->taskTable();
    // Paging down one page from session 1 is expected to land on session 1 + page. That holds
    // because the first group has 110 sessions, more than a page at these sizes, so no header row
    // is crossed on the way.
    int page = table.sessionTable().VisibleRowCount();
    // The leading space matters: without it "1 of 330" would also be found in "31 of 330".
    EXPECT_NE(screen.View().find(" 1 of 330 "), std::string::npos) << screen.View();
    EXPECT_NE(screen.View().find("# acme/api"), std::string::npos) << "the first header stays in sight";

    screen.Key("pgdown");
    // A page of rows down from the first session, in sight.
    std::string k = fmt::format(" {} of 330 ", 1 + page);
    EXPECT_NE(screen.View().find(k), std::string::npos) << k << "\n" << screen.View();
    // The space after the number keeps n2 from being found in n21.
    EXPECT_NE(screen.View().find(fmt::format("n{} ", 1 + page)), std::string::npos) << screen.View();

    screen.Key("end");
    EXPECT_NE(screen.View().find(" 330 of 330 "), std::string::npos);
    EXPECT_NE(screen.View().find("n330 "), std::string::npos);
    screen.Keys("home", "down", "down");
    EXPECT_NE(screen.View().find(" 3 of 330 "), std::string::npos);

    // The options screen names the session whole, so its id can be copied.
    screen.Keys("end", "enter");
    EXPECT_NE(screen.View().find("Session ID: 9000000000000000329"), std::string::npos) << screen.View();
    screen.Key("esc");
    EXPECT_EQ(table.stage(), taskTableList);
  }
}

TEST_F(ScreenSizesTest, NoCountWhileTheWholeListFits) {
  Headless& screen = Table({120, 40}, WideSessions(3));
  // A count for any of the three sessions would end in "of 3", so this rules out all of them.
  EXPECT_EQ(screen.View().find(" of 3 "), std::string::npos) << screen.View();
  EXPECT_EQ(model_->taskTable()->sessionTable().Cursor(), 1) << "on the first session, under its header";
}

TEST_F(ScreenSizesTest, TheFirstListingShowsItsSpinnerAndEscNeverClaimsTheTableIsEmpty) {
  for (Size size : {Size{80, 24}, Size{200, 60}}) {
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    http_ = std::make_shared<FakeHttpClient>();
    attr_.RequestConfig.Client = http_;
    // The very first frame, drawn before anything Init asks for has run.
    model_ = InitialModel(false, attr_);
    // The command is kept but not called, so no tick and no listing has happened when the view is
    // drawn.
    term::Cmd started = model_->Init();
    model_->Update(term::WindowSizeMsg{size.width, size.height});
    std::string view = styling::Strip(model_->View());
    EXPECT_NE(view.find(" Fetching sessions... Please wait  (esc to cancel)"), std::string::npos) << view;

    model_ = InitialModel(false, attr_);
    screen_.emplace(*model_);
    // Set before Init, so that a listing asked for from then on is held back.
    screen_->Hold("fetchTasksMsg");  // the listing stays on its way
    screen_->Init();
    screen_->Resize(size.width, size.height);
    view = screen_->View();
    EXPECT_NE(view.find(" Fetching sessions... Please wait  (esc to cancel)"), std::string::npos) << view;
    size_t held = screen_->Held();
    screen_->Key("ctrl+r");
    EXPECT_EQ(screen_->Held(), held) << "ctrl+r while the sessions load starts no second listing";
    screen_->Key("esc");
    view = screen_->View();
    // Cancelling leaves the table without rows, yet that says nothing about what the service
    // holds, so the text must speak of sessions not loaded.
    EXPECT_EQ(view.find("The task table is empty"), std::string::npos) << view;
    EXPECT_NE(view.find("The sessions are not loaded. Press ctrl+r to load them."), std::string::npos) << view;
  }
  screen_.reset();  // the held listings never run
}

// The viewer fills the alternate screen; nothing drawn under it may push its title off the top.
TEST_F(ScreenSizesTest, TheViewerFromTheTableFitsTheScreen) {
  for (Size size : kSizes) {
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    Headless& screen = Table(size, WideSessions(1));
    // The id is the one WideSessions gives its first session. The route can be scripted only now,
    // because Table puts a new client in place.
    http_->On("GET", "/tasks/7412589630147852900/activities", 200,
              R"({"activitySteps":[{"id":"s1","agentActivity":{"taskCompleted":{"commit":{"patch":{"unidiff":"--- a/x.txt\n+++ b/x.txt\n@@ -1 +1 @@\n-a\n+b\n"}}}}}]})");
    screen.Keys("enter", "enter", "enter");
    ASSERT_TRUE(screen.InAltScreen());
    std::vector<std::string> lines = Lines(screen.View());
    // One line more than the window is high would scroll the title's box away.
    EXPECT_LE(static_cast<int>(lines.size()), size.height) << screen.View();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("╭")) << "the title's box on the top row\n" << screen.View();
    EXPECT_NE(lines[1].find("Remote Changes: session 7412589630147852900"), std::string::npos) << screen.View();
  }
}

TEST_F(ScreenSizesTest, HelpLinesAreCutNeverWrapped) {
  // The status line names the working directory: a deep one is wider than the narrow screens.
  auto before = std::filesystem::current_path();
  // The process id keeps test runs that go on at the same time out of each other's directories.
  auto top = std::filesystem::temp_directory_path() / fmt::format("tolva-status-{}", ::getpid());
  auto deep = top / "a-working-directory-whose-name-alone-is-wider-than-a-narrow-split-pane";
  std::filesystem::create_directories(deep);
  std::filesystem::current_path(deep);
  // The working directory belongs to the whole process, and a failed ASSERT returns from the test
  // at once, so going back is left to a destructor. It leaves the directory before removing it, so
  // that the process does not stand in a deleted one.
  struct Back {
    std::filesystem::path to, made;
    ~Back() {
      std::filesystem::current_path(to);
      std::filesystem::remove_all(made);
    }
  } back{before, top};
  for (Size size : kSizes) {
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    std::string view = Table(size, WideSessions(3)).View();
    std::vector<std::string> lines = Lines(view);
    auto help = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(" enter: select session"); });
    ASSERT_NE(help, lines.end()) << view;
    // The quit hint shows that the line is whole; without it the line has to carry the ellipsis.
    EXPECT_TRUE(help->find("ctrl+c: quit") != std::string::npos || help->find("…") != std::string::npos) << *help;
    EXPECT_LE(styling::StringWidth(*help), attr_.Width);
    EXPECT_TRUE((help + 1)->starts_with(" Working in:")) << "nothing of the help line wrapped onto the next\n" << view;
    EXPECT_EQ(help + 2, lines.end()) << "the status line is one line\n" << view;
    EXPECT_LE(styling::StringWidth(*(help + 1)), attr_.Width);
  }
}

TEST(ReadableErrorTest, ShowsTheStatusAndTheServicesOwnWords) {
  const std::string envelope =
      "{\n  \"error\": {\n    \"code\": 503,\n    \"message\": \"The service is currently unavailable.\",\n"
      "    \"status\": \"UNAVAILABLE\"\n  }\n}\n";
  // This text follows the JSON on lines of its own and has to survive, although further lines of
  // other content are cut.
  const std::string hint = "\nHave you connected your GitHub account to Tolva? You can configure it at x\nFull docs: y";
  // With a JSON envelope the service's message replaces it; other content is shown as it came.
  // Either way one line is kept, with "…" for what follows. Escape sequences are dropped, empty
  // content leaves no colon behind, and 400 characters shrink to 159 plus the ellipsis, 160 in
  // all. A text without this form passes unchanged.
  const struct {
    std::string message, shown;
  } cases[] = {
      {"failed to list tasks: api error: status 503, content: " + envelope,
       "failed to list tasks: api error: status 503: The service is currently unavailable."},
      {"api error: status 401, content: {\"error\":{\"code\":401,\"message\":\"No sources.\"}}" + hint,
       "api error: status 401: No sources." + hint},
      {"api error: status 502, content: <html>\n<head><title>502 Bad Gateway</title></head>\n</html>",
       "api error: status 502: <html> …"},
      {"api error: status 500, content: {\"detail\":\"boom\"}", "api error: status 500: {\"detail\":\"boom\"}"},
      {"api error: status 500, content: ", "api error: status 500"},
      {"api error: status 500, content: " + std::string(400, 'x'), "api error: status 500: " + std::string(159, 'x') + "…"},
      {"api error: status 500, content: {\"error\":{\"message\":\"\\u001b[31mred\\nsecond line\"}}",
       "api error: status 500: red …"},
      {"failed to execute request: Connection refused", "failed to execute request: Connection refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadableError(c.message), c.shown) << c.message;
}

TEST_F(ScreenSizesTest, AFailedListingSaysWhatTheServiceSaid) {
  http_ = std::make_shared<FakeHttpClient>();
  attr_.RequestConfig.Client = http_;
  model_ = InitialModel(false, attr_);
  screen_.emplace(*model_);
  screen_->Resize(80, 24);
  http_->On("GET", "/tasks", 503,
            R"({"error": {"code": 503, "message": "The service is currently unavailable.", "status": "UNAVAILABLE"}})");
  screen_->Send(fetchTasksMsg{});
  // At 80 columns the sentence may wrap, so the words are joined again before the search.
  std::string shown = Words(screen_->View());
  EXPECT_NE(shown.find("Failed to list tasks: api error: status 503: The service is currently unavailable."),
            std::string::npos)
      << shown;
  // The search is case-sensitive, so the "unavailable" in the service's sentence does not count.
  EXPECT_EQ(shown.find("UNAVAILABLE"), std::string::npos) << "the envelope itself stays in the log";
}

}  // namespace
}  // namespace tolva::tui
