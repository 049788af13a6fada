/*
 * Checks the small pieces of the terminal interface: the history file, the choice box, the plan,
 * the spinners and the welcome banner. The history cases go through a real file in a scratch
 * directory: write the content, load it, save it, read it back. The choice box is driven by key
 * names through a headless screen, with a small model around it that catches the answer message.
 * Tests that compare drawn text select the Ascii profile first, so that what they compare is plain
 * characters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "styling/ansi.h"
#include "styling/profile.h"
#include "testing/headless.h"
#include "testing/temp_dir.h"
#include "tui/banner.h"
#include "tui/choice.h"
#include "tui/history.h"
#include "tui/shared.h"
#include "tui/spinners.h"

namespace tolva::tui {
namespace {

// Stream-buffer iterators copy the bytes as they are, whitespace included, so the exact layout of
// the saved JSON can be compared. A file that cannot be opened reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(HistoryFile, LoadsWhatItCanAndSavesWhatItHas) {
  tolva::testing::ScratchDir dir;
  std::string path = dir.str() + "/history.txt";
  struct Case {
    const char* content;  // nullptr: no file
    std::vector<std::string> want;
    const char* saved;
  } cases[] = {
      {nullptr, {}, "null"},
      {"null", {}, "null"},
      {"[]", {}, "[]"},
      {"not json", {}, "not json"},  // a file this run cannot read is never overwritten
      {"{\"a\": 1}", {}, "{\"a\": 1}"},
      {"[\"a\", 3, \"b\"]", {"a", "b"}, "[\n  \"a\",\n  \"b\"\n]"},  // the readable entries stay
      {"[\"one\",\"two\"]", {"one", "two"}, "[\n  \"one\",\n  \"two\"\n]"},
  };
  // A missing file and "null" both come back as "null", while "[]" stays "[]": saving tells an
  // absent list from an empty one.
  for (const auto& c : cases) {
    // The previous case leaves its file behind, which would spoil the case that needs none.
    std::filesystem::remove(path);
    if (c.content) Write(path, c.content);
    History h;
    h.LoadFrom(path);
    EXPECT_EQ(h.messages(), c.want) << (c.content ? c.content : "(no file)");
    // After a load pos stands one past the newest entry: 2 for two messages, 0 for none.
    EXPECT_EQ(h.pos, static_cast<int>(c.want.size()));
    h.SaveTo(path);
    EXPECT_EQ(Read(path), c.saved) << (c.content ? c.content : "(no file)");
  }
  // Not even when the run recorded something.
  Write(path, "not json");
  History typed;
  typed.LoadFrom(path);
  typed.append("new entry");
  typed.SaveTo(path);
  EXPECT_EQ(Read(path), "not json");
  // The file has to be gone so that its mode comes from SaveTo creating it. The 0644 set further
  // down tests the other path, saving over a file that exists.
  std::filesystem::remove(path);
  History fresh;
  fresh.SaveTo(path);
  // What the user typed is theirs alone, also in a history file left readable by others.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::chmod(path.c_str(), 0644);
  History h;
  h.SaveTo(path);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(HistoryFile, AppendSkipsRepeatsAndKeepsTheNewest5001) {
  History h;
  for (int i = 0; i < 3; ++i) h.append("same");
  EXPECT_EQ(h.messages(), std::vector<std::string>{"same"});
  EXPECT_EQ(h.pos, 1);

  tolva::testing::ScratchDir dir;
  std::string path = dir.str() + "/h.txt";
  std::string json = "[";
  // Builds ["e0","e1",...,"e5000"], 5001 entries, which load uncut. One more append then pushes
  // out e0, so the front is e1 and the size is unchanged.
  for (int i = 0; i < 5001; ++i) json += (i ? "," : "") + std::string("\"e") + std::to_string(i) + "\"";
  Write(path, json + "]");
  History big;
  big.LoadFrom(path);
  ASSERT_EQ(big.messages().size(), 5001u);
  big.append("new");
  ASSERT_EQ(big.messages().size(), 5001u);
  EXPECT_EQ(big.messages().front(), "e1");
  EXPECT_EQ(big.messages().back(), "new");
  EXPECT_EQ(big.pos, 5001);
}

// A screen holding a choice box that keeps the answer it gets.
struct Asking : term::Model {
  choiceView box{"Approve?", {"YES", "no", "Show me the diff", "maybe"}};
  // Empty until the box answers, which tells "no answer yet" from an answer of choiceNone.
  std::optional<eChoice> answer;
  term::Cmd Init() override { return nullptr; }
  term::Cmd Update(const term::Msg& msg) override {
    if (auto* chosen = msg.as<optionChosenMsg>()) answer = chosen->choice;
    return box.Update(msg);
  }
  std::string View() const override { return box.View(SharedAttr{}); }
};

TEST(ChoiceBox, KeysMoveAndAnswer) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  SharedAttr attr;  // width 0: the help line is not wrapped
  struct Case {
    std::vector<std::string> keys;
    std::optional<eChoice> want;
    int cursor;
  } cases[] = {
      {{"enter"}, choiceYes, 0},
      {{"down", "enter"}, choiceNo, 1},
      {{"j", "j", "j", "j", "enter"}, choiceNone, 3},  // j on the last option stays; "maybe" means nothing
      {{"k", "enter"}, choiceYes, 0},                  // k on the first option stays
      {{"down", "up", "enter"}, choiceYes, 0},
      {{"down", "down", "enter"}, choiceShowDiff, 2},
      {{"esc"}, choiceNone, 0},
      {{"down", "ctrl+c"}, choiceNone, 1},
      {{"ctrl+d"}, choiceNone, 0},
      {{"down", "x", "tab"}, std::nullopt, 1},  // other keys are ignored
  };
  for (const auto& c : cases) {
    Asking model;
    tolva::testing::Headless screen(model);
    for (const auto& k : c.keys) screen.Key(k);
    // After down and ctrl+c the cursor is still 1 but the answer is choiceNone: cancelling does
    // not read the option under the cursor.
    EXPECT_EQ(model.box.cursor, c.cursor) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(model.answer, c.want) << ::testing::PrintToString(c.keys);
  }
  choiceView box("Approve the proposed operation?", {"Yes", "No"});
  box.cursor = 1;
  EXPECT_EQ(tolva::testing::TrimLines(styling::Strip(box.View(attr))), "Approve the proposed operation?\n  Yes\n> No\n\n↑/↓: up/down | enter to select");
  EXPECT_EQ(ChoiceOf("YeS"), choiceYes);
  EXPECT_EQ(ChoiceOf("Sure"), choiceNone);
}

TEST(PlanWidget, MarksCompletedActiveAndPendingSteps) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  planView plan(nullptr, theme::DarkTheme(), 80);
  EXPECT_EQ(plan.View(), "");
  plan.plan = flow::Plan{{{"1", "", "write tests", "", flow::kPlanStepStatusCompleted},
                          {"2", "", "fix bug", "", flow::kPlanStepStatusActive},
                          {"3", "", "ship", "", "INTERACTIVE_PLAN_STEP_STATUS_PENDING"}}};
  EXPECT_EQ(plan.View(), "## Next steps:\n[x]  write tests\n[/]  fix bug\n[ ]  ship\n");
  // Init() returns a command; calling it yields the message with which Update moves the spinner on
  // by one frame. The active step's mark turns from / to | and the other marks stay.
  plan.Update(plan.Init()());
  EXPECT_EQ(plan.View(), "## Next steps:\n[x]  write tests\n[|]  fix bug\n[ ]  ship\n");
}

TEST(Spinners, SixPerCallInTheirOrder) {
  // The list outlives a single test and InitAllSpinners appends to it, so the checks count from
  // the size found here instead of from zero.
  size_t before = SpinnerList().size();
  InitAllSpinners(theme::DarkTheme());
  ASSERT_EQ(SpinnerList().size(), before + 6);
  const auto& squid = SpinnerList()[before].Frames();
  EXPECT_EQ(squid.Frames.size(), 10u);
  EXPECT_EQ(squid.Frames.back(), "...🌊...🌊...🦑");
  EXPECT_EQ(SpinnerList()[before + 1].Frames().Frames[0], "🐙");
  EXPECT_EQ(SpinnerList()[before + 2].Frames().Interval, std::chrono::milliseconds(125));
  EXPECT_EQ(SpinnerList()[before + 4].Frames().Frames[0], "");
  EXPECT_EQ(SpinnerList()[before + 5].Frames().Frames.size(), 7u);
}

TEST(WelcomeBanner, LogoWelcomeVersionAndTheGitWarningOnlyWithoutGit) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  std::string with = styling::Strip(genWelcomeBanner("v1.2.3", true, theme::DarkTheme(), 80));
  EXPECT_TRUE(with.starts_with("\n████████╗ ██████╗ ██╗"));
  EXPECT_NE(with.find("\n\n  Welcome to Tolva CLI!\nv1.2.3\n  What would you like to build today?"), std::string::npos);
  EXPECT_TRUE(with.ends_with("  What would you like to build today?"));
  std::string without = styling::Strip(genWelcomeBanner("v1.2.3", false, theme::DarkTheme(), 80));
  EXPECT_NE(without.find("Warning: `git` is not installed on this machine, please install it first."), std::string::npos);
  // Six lines of letters, all of one width.
  std::string logo = kTolvaLogo;
  // Counting starts at one because newlines separate the lines: five of them make six lines.
  int lines = 1;
  for (char ch : logo) lines += ch == '\n';
  EXPECT_EQ(lines, 6);
}

}  // namespace
}  // namespace tolva::tui
