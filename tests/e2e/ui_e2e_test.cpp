// The full-screen interface in a real terminal (tmux) against the local service: the banner,
// the grouped sessions, filtering, a session's patch side by side, applying it from a
// subdirectory of a checkout, deleting a session, quitting with the terminal as it was, and the
// theme flag persisting. Applying a patch checks it first and asks before writing.
#include <filesystem>
#include <fstream>
#include <thread>

#include "interface_fixture.h"

using namespace tolva::e2e;
namespace fs = std::filesystem;

namespace {

const char* kWidgets = "Add a spinner to the loading screen";
const char* kLegacy = "Upgrade flask to 3.0";

class PatchDiffInterface : public Interface {
 protected:
  // Filters the sessions down to one (`filter` must leave out the legacy-api session) and
  // chooses "patch diff" for it.
  bool ChoosePatchDiff(const std::string& filter) {
    tmux_->Literal(filter);
    if (!tmux_->WaitFor([](const std::string& s) { return s.find("Upgrade flask") == std::string::npos; })) return false;
    tmux_->Keys({"Enter"});
    if (!Shows("task:pull")) return false;
    tmux_->Keys({"Enter"});
    if (!Shows("patch diff")) return false;
    tmux_->Keys({"Down", "Enter"});
    return true;
  }
};

}  // namespace

TEST_F(Interface, BrowseFilterShowDiffDeleteAndQuit) {
  Start();
  ASSERT_TRUE(Shows("Welcome to Tolva CLI!"));
  ASSERT_TRUE(Shows(kWidgets));
  EXPECT_TRUE(Shows(kLegacy));
  EXPECT_TRUE(Shows("# acme/widgets")) << "sessions of several repositories are grouped";
  EXPECT_TRUE(Shows("enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c: quit"));
  EXPECT_TRUE(Shows("Working in: "));

  tmux_->Literal("spinner");
  ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) {
    return s.find("Add a spinner") != std::string::npos && s.find("Upgrade flask") == std::string::npos;
  })) << tmux_->Screen();
  // The background listing every five seconds keeps the filter: the other rows never show.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(7); std::chrono::steady_clock::now() < end;) {
    std::string screen = tmux_->Screen();
    ASSERT_EQ(screen.find("Upgrade flask"), std::string::npos) << "a reload showed the unfiltered list\n" << screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  ASSERT_TRUE(OpenTheViewer());
  EXPECT_TRUE(Shows("Files Changed"));
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "1");
  std::string id = TaskId(kWidgets);
  EXPECT_TRUE(Shows("📄 README.md │"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("task:open"));
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "0"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: select session"));

  // ctrl+d asks first; "n" keeps the session, "y" deletes the one under the cursor (the only
  // one the filter left).
  tmux_->Keys({"C-d"});
  ASSERT_TRUE(Shows("Delete session " + id + " \""));
  EXPECT_TRUE(Shows("? (y/n)"));
  tmux_->Literal("n");
  ASSERT_TRUE(Shows("ctrl+d: delete"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(TaskId(kWidgets).empty()) << "n keeps the session";
  tmux_->Keys({"C-d"});
  ASSERT_TRUE(Shows("? (y/n)"));
  tmux_->Literal("y");
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = true;
    for (auto& t : Tasks()) gone = gone && t["id"] != id;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "the session is removed from the service";

  tmux_->Keys({"C-c"});
  ASSERT_TRUE(Shows("exit=0"));
  EXPECT_TRUE(Shows("MODES: isig icanon echo"));
  EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "1");
}

TEST_F(PatchDiffInterface, FromASubdirectoryAppliesAtTheTopLevelAfterAYes) {
  std::string id = TaskId(kWidgets);
  fs::path checkout = Clone("acme/widgets", "widgets");
  fs::create_directories(checkout / "deep/inside");
  Start("", (checkout / "deep/inside").string());
  ASSERT_TRUE(Shows(kWidgets));
  ASSERT_TRUE(ChoosePatchDiff("spinner"));
  // Checked first, applied only after a yes.
  ASSERT_TRUE(Shows("Apply 2 files (+9 −0) to acme/widgets? (y/n)"));
  EXPECT_TRUE(Shows("+5 −0  tolva/session-" + id + ".md"));
  EXPECT_FALSE(fs::exists(checkout / "tolva" / ("session-" + id + ".md")));
  tmux_->Literal("y");
  ASSERT_TRUE(Shows("The diff is patched successfully."));
  EXPECT_TRUE(Shows("Undo with: tolva remote pull --session " + id + " --revert"));
  EXPECT_TRUE(fs::exists(checkout / "tolva" / ("session-" + id + ".md")));
  // One key at a time: two escapes in one write read as alt+esc.
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("task:open"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));

  auto undo = Tolva({"remote", "pull", "--session", id, "--revert"}, checkout.string());
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_FALSE(fs::exists(checkout / "tolva" / ("session-" + id + ".md"))) << "the interface's apply is undone";
}

// A patch that does not apply is reported file by file, and nothing is written.
TEST_F(PatchDiffInterface, APatchThatDoesNotApplyChangesNothing) {
  fs::path checkout = Clone("acme/widgets", "widgets");
  std::ofstream(checkout / "src/main.c") << "int main(void) { return 1; }\n";
  Start("", checkout.string());
  ASSERT_TRUE(Shows("Print the version"));
  ASSERT_TRUE(ChoosePatchDiff("version"));
  ASSERT_TRUE(Shows("Patch does not apply to 'acme/widgets':"));
  EXPECT_TRUE(Shows("src/main.c"));
  EXPECT_TRUE(Shows("Nothing was changed."));
  EXPECT_TRUE(Shows("enter: select action | esc: go back")) << "back to the options";
  EXPECT_TRUE(fs::exists(checkout / "Makefile"));
  EXPECT_FALSE(fs::exists(checkout / "GNUmakefile"));
  tmux_->Keys({"C-c"});
  tmux_->Keys({"C-c"});
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

// Two patches on their way; the first one, for a session the user has left, arrives while the
// second one loads: only the second is shown, under its session's name.
TEST_F(Interface, APatchArrivingLateIsNotShownForAnotherSession) {
  std::string widgets = TaskId(kWidgets), legacy = TaskId(kLegacy);
  sim_.AddFault({{"path", "/v1/rindle/tasks/" + widgets + "/activities"}, {"kind", "delay"}, {"delayMs", 3000}});
  sim_.AddFault({{"path", "/v1/rindle/tasks/" + legacy + "/activities"}, {"kind", "delay"}, {"delayMs", 6000}});
  Start();
  ASSERT_TRUE(Shows(kWidgets));
  // Filters down to one session and asks for its patch.
  auto showDiffOf = [this](const std::string& filter, const char* hidden) {
    tmux_->Literal(filter);
    ASSERT_TRUE(tmux_->WaitFor([hidden](const std::string& s) { return s.find(hidden) == std::string::npos; }));
    for (const char* next : {"task:pull", "show diff", "Fetching the patch"}) {
      tmux_->Keys({"Enter"});
      ASSERT_TRUE(Shows(next));
    }
  };
  showDiffOf("spinner", "Upgrade flask");
  // esc while it loads leaves the alternate screen at once.
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("task:open"));
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "0"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  showDiffOf("flask", "Add a spinner");
  ASSERT_TRUE(Shows("Remote Changes: session " + legacy));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string screen = tmux_->Screen();
  EXPECT_NE(screen.find(legacy.substr(0, 8)), std::string::npos) << screen;
  EXPECT_EQ(screen.find(widgets.substr(0, 8)), std::string::npos) << "the other session's patch\n" << screen;
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("task:open"));
  tmux_->Keys({"C-c"});
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

// Keys reach the interface when standard input is a pipe, as they reach a pager.
TEST_F(Interface, KeysComeFromTheTerminalWhenStandardInputIsAPipe) {
  tmux_ = std::make_unique<tolva::testing::Tmux>(140, 40, home_.str());
  tmux_->Line("echo | " + Script(""));
  ASSERT_TRUE(Shows(kWidgets));
  tmux_->Literal("flask");
  ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) { return s.find("Add a spinner") == std::string::npos; }))
      << tmux_->Screen();
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
  // The script's own check reads the pipe; ask the terminal itself.
  tmux_->Line("echo \"TTY: $(stty -a </dev/tty | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' | tr '\\n' ' ')\"");
  EXPECT_TRUE(Shows("TTY: isig icanon echo"));
}

TEST_F(Interface, ThemeGivenOncePersists) {
  Start("--theme light");
  ASSERT_TRUE(Shows("Welcome to Tolva CLI!"));
  tmux_->Keys({"C-c"});
  ASSERT_TRUE(Shows("exit=0"));
  std::ifstream in(home_ / ".tolva/config.yaml");
  std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(config.find("theme: light"), std::string::npos) << config;
}
