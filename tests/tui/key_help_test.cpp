// "?" on the screens whose keys are not text: the session table (while its search is empty), the
// option screens and the diff viewer show every key of the screen, drawn from its key map.
#include <gtest/gtest.h>

#include "styling/profile.h"
#include "styling/join.h"
#include "styling/width.h"
#include "testing/fake_http.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

using tolva::testing::FakeHttpClient;
using tolva::testing::Headless;
using tolva::testing::TrimLines;

std::string TasksJSON() {
  return R"({"tasks":[)"
         R"({"id":"1111","title":"t","description":"Fix the parser","sourceId":"github/acme/api","taskStatus":"COMPLETED"},)"
         R"({"id":"2222","title":"t","description":"Login page","sourceId":"github/acme/web","taskStatus":"IN_PROGRESS"},)"
         R"({"id":"3333","title":"t","description":"Upgrade flask","sourceId":"github/acme/api","taskStatus":"FAILED"})"
         "]}";
}

const char* kPatch = R"({"activitySteps":[{"id":"s1","agentActivity":{"taskCompleted":{"commit":{"patch":{"unidiff":)"
                     R"("--- a/x.txt\n+++ b/x.txt\n@@ -1,2 +1,2 @@\n keep\n-old\n+new\n"}}}}}]})";

class KeyHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    attr_ = ScreenTestAttr();
    attr_.Version = "v9.9.9";
  }

  void TearDown() override {
    screen_.reset();
    model_.reset();
  }

  // The table in front at width x height, listing three sessions; with `patch`, each session's
  // patch is one changed file.
  Headless& Table(int width, int height, bool patch = false) {
    screen_.reset();
    http_ = std::make_shared<FakeHttpClient>();
    attr_.RequestConfig.Client = http_;
    model_ = InitialModel(false, attr_);
    screen_.emplace(*model_);
    http_->On("GET", "/tasks", 200, TasksJSON(), true);
    if (patch) http_->On("GET", "/activities", 200, kPatch, true);
    screen_->Init();
    screen_->Resize(width, height);
    screen_->Send(fetchTasksMsg{});
    return *screen_;
  }

  taskTableView& view() { return *model_->taskTable(); }

  // The screen without the status line under the table (it names this machine's working
  // directory; the viewer has none), and without the blanks that end its lines.
  std::string Screen() {
    std::string text = TrimLines(screen_->View());
    EXPECT_EQ(text.find("\n Working in:") != std::string::npos, !screen_->InAltScreen()) << text;
    return text.substr(0, text.rfind("\n Working in:"));
  }

  SharedAttr attr_;
  std::shared_ptr<FakeHttpClient> http_;
  std::unique_ptr<MainModel> model_;
  std::optional<Headless> screen_;
};

const char* kTableHelp =
    " Keys of the session table\n"
    "\n"
    " ↑     previous session    enter      select session\n"
    " ↓     next session        ctrl+r     refresh\n"
    " pgup  a page up           ctrl+d     delete\n"
    " pgdn  a page down         backspace  erase a character of the search\n"
    " home  first session       esc        stop loading the sessions\n"
    " end   last session        ?          help\n"
    "                           ctrl+c     quit\n"
    "\n"
    " Typing searches; a search starting with / opens the commands.\n"
    "\n"
    " ?/esc: close help";

// The two option screens list their table's keys beside their own.
std::string OptionsHelp(const std::string& title) {
  return " Keys of the " + title +
         "\n"
         "\n"
         " ↑/k           up             enter       select action\n"
         " ↓/j           down           esc/ctrl+c  go back\n"
         " b/pgup        page up        ?           help\n"
         " f/pgdn/space  page down\n"
         " u/ctrl+u      ½ page up\n"
         " d/ctrl+d      ½ page down\n"
         " home/g        go to start\n"
         " end/G         go to end\n"
         "\n"
         " ?/esc: close help";
}

TEST_F(KeyHelpTest, TheTablesHelpIsWholeAndEscReturnsToTheSameTable) {
  for (auto [w, h] : {std::pair{80, 24}, std::pair{200, 60}}) {
    SCOPED_TRACE(w);
    Headless& s = Table(w, h);
    s.Key("down");
    std::string before = Screen();
    int cursor = view().sessionTable().Cursor(), offset = view().sessionTable().Offset();
    s.Key("?");
    EXPECT_EQ(Screen(), kTableHelp);
    s.Key("esc");
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(view().sessionTable().Cursor(), cursor);
    EXPECT_EQ(view().sessionTable().Offset(), offset);
    EXPECT_EQ(view().searchValue(), "");
    EXPECT_TRUE(s.Delivered().back() != "hideTaskTableMsg") << "esc closed the help, nothing else";
    // "?" closes it too.
    s.Keys("?", "?");
    EXPECT_EQ(Screen(), before);
  }
}

TEST_F(KeyHelpTest, TheOptionScreensHelpIsWholeAndEscReturnsToTheSameScreen) {
  for (auto [w, h] : {std::pair{80, 24}, std::pair{200, 60}}) {
    SCOPED_TRACE(w);
    Headless& s = Table(w, h);
    s.Keys("enter", "down");
    std::string before = Screen();
    s.Key("?");
    EXPECT_EQ(Screen(), OptionsHelp("session's actions"));
    s.Key("esc");
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(view().stage(), taskTableTaskSelected);
    EXPECT_EQ(view().optionTable().Cursor(), 1);

    s.Keys("up", "enter", "down");
    ASSERT_EQ(view().stage(), taskTableActionSelected);
    before = Screen();
    s.Key("?");
    EXPECT_EQ(Screen(), OptionsHelp("pull options"));
    s.Key("esc");
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(view().pullOptionsTable().Cursor(), 1);
  }
}

TEST_F(KeyHelpTest, TheViewersHelpIsWholeAndEscReturnsToTheSameViewer) {
  const std::string keys80 =
      " Keys of the diff viewer\n"
      "\n"
      " ←/h  focus the file tree        pgup/b        page up\n"
      " →/l  focus the diff             pgdn/f/space  page down\n"
      " ↑/k  previous file / line up    u/ctrl+u      ½ page up\n"
      " ↓/j  next file / line down      d/ctrl+d      ½ page down\n"
      " [    previous file, at top      home/g        go to top\n"
      " ]    next file, at top          end/G         go to bottom\n"
      " p    previous hunk              shift+←/H     scroll the diff left\n"
      " n    next hunk                  shift+→/L     scroll the diff right\n"
      "\n"
      " w           changed words on/off\n"
      " a           aligned rows on/off\n"
      " s           syntax colours on/off\n"
      " t           file tree on/off\n"
      " ?           help\n"
      " esc/ctrl+c  back\n"
      "\n"
      " ?/esc: close help";
  const std::string keys200 =
      " Keys of the diff viewer\n"
      "\n"
      " ←/h  focus the file tree        pgup/b        page up                  w           changed words on/off\n"
      " →/l  focus the diff             pgdn/f/space  page down                a           aligned rows on/off\n"
      " ↑/k  previous file / line up    u/ctrl+u      ½ page up                s           syntax colours on/off\n"
      " ↓/j  next file / line down      d/ctrl+d      ½ page down              t           file tree on/off\n"
      " [    previous file, at top      home/g        go to top                ?           help\n"
      " ]    next file, at top          end/G         go to bottom             esc/ctrl+c  back\n"
      " p    previous hunk              shift+←/H     scroll the diff left\n"
      " n    next hunk                  shift+→/L     scroll the diff right\n"
      "\n"
      " ?/esc: close help";
  for (auto [w, h, keys] : {std::tuple{80, 24, keys80}, std::tuple{200, 60, keys200}}) {
    SCOPED_TRACE(w);
    Headless& s = Table(w, h, true);
    s.Keys("enter", "enter", "enter");
    ASSERT_EQ(view().stage(), taskTableShowDiff);
    s.Keys("l", "shift+right");
    std::string before = Screen();
    // Opened from the table, the viewer takes the whole window: its title's rule reaches the edge.
    std::string title = before.substr(0, before.find('\n', before.find('\n') + 1));
    EXPECT_TRUE(title.ends_with("─")) << title;
    EXPECT_EQ(styling::StringWidth(title.substr(title.find('\n') + 1)), w);
    s.Key("?");
    // The viewer's title stays above its keys.
    size_t third = before.find('\n', before.find('\n', before.find('\n') + 1) + 1);
    std::string header = before.substr(0, third + 1);
    EXPECT_EQ(Screen(), header + keys);
    s.Key("esc");
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(view().stage(), taskTableShowDiff) << "esc closed the help, not the viewer";
    EXPECT_TRUE(s.InAltScreen());
    EXPECT_EQ(view().diffView().focusedPanel(), 1);
    EXPECT_EQ(view().diffView().horizontalScroll(), 5);
    s.Key("esc");
    EXPECT_EQ(view().stage(), taskTableTaskSelected);
    EXPECT_FALSE(s.InAltScreen());
  }
}

// A window too small for every key: nothing is wrapped or drawn past the edges, and the panel
// says that keys are left out rather than dropping them silently.
TEST_F(KeyHelpTest, ASmallWindowCutsThePanelAndSaysSo) {
  Headless& s = Table(60, 20, true);
  s.Keys("enter", "enter", "enter", "?");
  ASSERT_TRUE(view().diffView().helpOpen());
  // The viewer's own lines (in table mode the status line is drawn under them).
  std::string screen = TrimLines(view().diffView().View());
  std::vector<std::string_view> lines = styling::SplitLines(screen);
  EXPECT_LE(lines.size(), 20u) << screen;
  for (std::string_view line : lines) EXPECT_LE(styling::StringWidth(line), 60) << line;
  EXPECT_NE(screen.find(" … more keys than this window has lines for\n\n ?/esc: close help"), std::string::npos) << screen;
}

// Every binding of a key map, each once; the map must hold nothing but its bindings, so a binding
// added to it and left out of its help makes the count come out short.
template <typename Map>
std::vector<const widgets::KeyBinding*> Bindings(const Map& map, const std::vector<widgets::HelpGroup>& groups) {
  std::vector<const widgets::KeyBinding*> out;
  for (const auto& group : groups) {
    for (const widgets::KeyBinding* b : group) {
      auto* at = reinterpret_cast<const char*>(b);
      if (at < reinterpret_cast<const char*>(&map) || at >= reinterpret_cast<const char*>(&map + 1)) continue;
      if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
  }
  EXPECT_EQ(out.size(), sizeof(Map) / sizeof(widgets::KeyBinding)) << "a binding of the map is missing from its help";
  return out;
}

// The help shows a binding as its keys, then blanks, then what it does.
void ExpectListed(const std::string& help, const widgets::KeyBinding& b) {
  std::string keys = widgets::KeysHelp(b);
  bool found = false;
  for (size_t at = help.find(" " + keys + " "); at != std::string::npos && !found; at = help.find(" " + keys + " ", at + 1)) {
    size_t desc = help.find_first_not_of(' ', at + 1 + keys.size());
    found = desc != std::string::npos && help.compare(desc, b.HelpDesc().size(), b.HelpDesc()) == 0;
  }
  EXPECT_TRUE(found) << "\"" << keys << "  " << b.HelpDesc() << "\" is not in\n" << help;
}

TEST_F(KeyHelpTest, EveryBindingOfEveryMapIsInItsHelp) {
  Headless& s = Table(200, 60, true);
  taskTableView& v = view();
  s.Key("?");
  for (const auto* b : Bindings(v.listKeys(), v.listKeys().FullHelp())) ExpectListed(Screen(), *b);
  s.Keys("esc", "enter", "?");
  auto options = v.optionKeys().FullHelp(v.optionTable().KeyMap);
  for (const auto* b : Bindings(v.optionKeys(), options)) ExpectListed(Screen(), *b);
  for (const auto* b : Bindings(v.optionTable().KeyMap, options)) ExpectListed(Screen(), *b);
  s.Keys("esc", "enter", "?");
  options = v.optionKeys().FullHelp(v.pullOptionsTable().KeyMap);
  for (const auto* b : Bindings(v.pullOptionsTable().KeyMap, options)) ExpectListed(Screen(), *b);
  s.Keys("esc", "enter", "?");
  ASSERT_EQ(v.stage(), taskTableShowDiff);
  const DiffViewKeyMap& diff = v.diffView().keys();
  for (const auto* b : Bindings(diff, diff.FullHelp())) ExpectListed(Screen(), *b);
}

TEST_F(KeyHelpTest, AQuestionMarkInASearchIsSearchedFor) {
  Headless& s = Table(120, 40);
  s.Type("fix?");
  EXPECT_FALSE(view().helpOpen());
  EXPECT_EQ(view().searchValue(), "fix?");
  EXPECT_EQ(Screen().find("Keys of"), std::string::npos);
  EXPECT_EQ(Screen().find("Login page"), std::string::npos) << "the search still filters";
  s.Key("?");
  EXPECT_EQ(view().searchValue(), "fix??");
  // Typed into the palette's filter too.
  s.Keys("backspace", "backspace", "backspace", "backspace", "backspace");
  s.Type("/ne?");
  EXPECT_TRUE((model_->front() == screenInFront::Palette));
  EXPECT_FALSE(view().helpOpen());
  EXPECT_EQ(view().searchValue(), "/ne?");
  // Emptied again, the search box gives "?" back to the help.
  s.Keys("backspace", "backspace", "backspace", "backspace");
  ASSERT_FALSE((model_->front() == screenInFront::Palette));
  s.Key("?");
  EXPECT_TRUE(view().helpOpen());
}

// Keys pressed while the help is open do nothing: the screen behind it is not acted on blind.
TEST_F(KeyHelpTest, OtherKeysDoNothingWhileTheHelpIsOpen) {
  Headless& s = Table(120, 40);
  int cursor = view().sessionTable().Cursor();
  size_t requests = http_->Requests().size();
  s.Key("?");
  for (const char* key : {"down", "end", "enter", "ctrl+d", "ctrl+r", "x", "backspace", "/"}) {
    s.Key(key);
    EXPECT_TRUE(view().helpOpen()) << key;
  }
  EXPECT_EQ(view().stage(), taskTableListHelp) << "the list is behind its help";
  EXPECT_EQ(view().sessionTable().Cursor(), cursor);
  EXPECT_EQ(view().searchValue(), "");
  EXPECT_NE(view().stage(), taskTableConfirmDelete);
  EXPECT_NE(model_->front(), screenInFront::Palette);
  EXPECT_EQ(http_->Requests().size(), requests) << "no listing was started";
  s.Key("ctrl+c");
  EXPECT_FALSE(view().helpOpen());
  EXPECT_FALSE(s.Quit()) << "ctrl+c closes the help; a second one quits";
  s.Key("ctrl+c");
  EXPECT_TRUE(s.Quit());
}

TEST_F(KeyHelpTest, TheHelpLinesMentionTheHelpKeyWhereThereIsRoom) {
  Headless& s = Table(200, 60);
  EXPECT_NE(Screen().find(" enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c: quit | ?: help"),
            std::string::npos)
      << Screen();
  s.Key("enter");
  EXPECT_NE(Screen().find(" enter: select action | esc: go back | ?: help"), std::string::npos) << Screen();
  // At 80 columns the table's own line already fills the width: it is kept, cut, and "?" is not
  // squeezed in.
  Table(80, 24);
  EXPECT_NE(Screen().find(" enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c:…"), std::string::npos)
      << Screen();
  EXPECT_EQ(Screen().find("?: help"), std::string::npos);
  screen_->Key("enter");
  EXPECT_NE(Screen().find(" enter: select action | esc: go back | ?: help"), std::string::npos) << Screen();
}

}  // namespace
}  // namespace tolva::tui
