// The example program inside a real terminal (tmux): keys, resizes, print-above lines, the
// alternate screen, quitting, and the terminal's modes afterwards, also after signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tmux.h"

namespace tolva::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory and its own 80x24 tmux server whose shell starts in
// that directory. The relative names the program is given or writes, "pid" and "hung", therefore
// land in dir_, where the tests read them.
class TermExampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer, and tmpl holds the real directory name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "term-example-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    tmux_ = std::make_unique<Tmux>(80, 24, dir_);
  }
  void TearDown() override {
    // The server goes first, because its shell has dir_ as working directory and must be gone
    // before the directory is removed.
    tmux_.reset();
    fs::remove_all(dir_);
  }

  void Start(const std::string& flags = "") {
    // The shell prints the exit status once the program has ended. The typed command itself shows
    // "exit=$?", which cannot be mistaken for a real result such as "exit=0".
    tmux_->Line(std::string(TERM_EXAMPLE_BIN) + " --pid-file pid " + flags + "; echo exit=$?");
    std::string last;
    ASSERT_TRUE(tmux_->WaitForText("term-example ready", &last)) << last;
  }

  pid_t Pid() {
    std::ifstream in(dir_ / "pid");
    // Stays 0 when the file is missing or holds no number. Callers must check for a positive value
    // before kill, since kill with pid 0 signals the caller's whole process group.
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  // Matches by substring, so pass the full status: "1" would also accept "exit=130".
  void ExpectExit(const std::string& code) {
    std::string last;
    ASSERT_TRUE(tmux_->WaitForText("exit=" + code, &last)) << last;
  }

  // The pane is back to a normal line-editing terminal: modes on, cursor shown, main screen.
  void ExpectNormalTerminal() {
    EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "1");
    // tr puts each stty setting on its own line and grep -x keeps whole-line matches, so "echoe"
    // does not count as "echo". A mode that is off prints as "-icanon", which breaks the expected
    // text. The echoed command line shows "MODES: $(" and so does not match either.
    tmux_->Line("echo MODES: $(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)')");
    std::string last;
    EXPECT_TRUE(tmux_->WaitForText("MODES: isig icanon echo", &last)) << last;
  }

  Tmux& t() { return *tmux_; }

  fs::path dir_;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(TermExampleTest, KeysReachTheProgram) {
  Start();
  std::string last;
  t().Keys({"+", "+", "Up"});
  // Two pluses and one Up each add one, which gives 3.
  EXPECT_TRUE(t().WaitForText("count: 3", &last)) << last;
  t().Keys({"Escape"});
  // The trailing space keeps a longer key name that starts with "esc" from matching.
  EXPECT_TRUE(t().WaitForText("last key: esc ", &last)) << last;
  t().Keys({"M-Enter"});
  EXPECT_TRUE(t().WaitForText("last key: alt+enter", &last)) << last;
  t().Keys({"S-Left"});
  EXPECT_TRUE(t().WaitForText("last key: shift+left", &last)) << last;
  t().Literal("日");
  EXPECT_TRUE(t().WaitForText("last key: 日", &last)) << last;
  t().Keys({"C-d"});
  EXPECT_TRUE(t().WaitForText("last key: ctrl+d", &last)) << last;
  t().Paste("pasted q text");  // one paste, not keys: its q does not quit
  EXPECT_TRUE(t().WaitForText("last key: [pasted q text]", &last)) << last;
  t().Keys({"q"});
  ExpectExit("0");
  // The count is still 3, so none of the keys or the paste after the first three changed it.
  EXPECT_NE(t().Screen().find("bye: count=3"), std::string::npos);
}

TEST_F(TermExampleTest, ResizeReachesTheProgram) {
  Start();
  std::string last;
  EXPECT_TRUE(t().WaitForText("size: 80x24", &last)) << last;
  t().Resize(100, 30);
  EXPECT_TRUE(t().WaitForText("size: 100x30", &last)) << last;
  t().Resize(70, 20);
  EXPECT_TRUE(t().WaitForText("size: 70x20", &last)) << last;
  t().Keys({"q"});
  ExpectExit("0");
}

// Positions in the captured text follow the rows from top to bottom, so comparing find() results
// compares what stands higher on the screen.
TEST_F(TermExampleTest, PrintedLinesStayAboveTheLiveArea) {
  Start();
  std::string last;
  t().Keys({"p"});
  t().Keys({"s"});
  // After one p and one s the fourth line is expected. Below, 30 presses of p lead from 4 to 34,
  // so p adds one line and s adds three.
  ASSERT_TRUE(t().WaitForText("log line 4", &last)) << last;
  std::string screen = t().Screen();
  size_t box = screen.find("╭");
  size_t previous = screen.find("term-example started");
  ASSERT_NE(previous, std::string::npos) << screen;
  for (int i = 1; i <= 4; ++i) {
    size_t at = screen.find("log line " + std::to_string(i));
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_LT(previous, at) << screen;
    previous = at;
  }
  EXPECT_LT(previous, box) << screen;

  // Enough lines to scroll: every one ends up in the history once, in order, and the live
  // area is never left behind in the history.
  for (int i = 0; i < 30; ++i) t().Keys({"p"});
  // 34 lines do not fit in the 24 rows of the pane, so the first ones must have moved into the
  // history.
  ASSERT_TRUE(t().WaitForText("log line 34", &last)) << last;
  t().Keys({"q"});
  ExpectExit("0");
  std::string all = t().WithHistory();
  previous = 0;
  for (int i = 1; i <= 34; ++i) {
    std::string line = "log line " + std::to_string(i) + "\n";
    size_t at = all.find(line);
    ASSERT_NE(at, std::string::npos) << line << all;
    EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line << all;
    EXPECT_LE(previous, at);
    previous = at;
  }
  size_t firstBox = all.find("count:");
  // The farewell line reads "bye: count=", with an equals sign, so "count:" belongs to the live
  // area alone and may occur once, below the last log line.
  EXPECT_EQ(all.find("count:", firstBox + 1), std::string::npos) << all;
  EXPECT_GT(firstBox, previous);
}

TEST_F(TermExampleTest, AlternateScreenIsEnteredAndLeft) {
  Start();
  std::string last;
  t().Keys({"p"});
  ASSERT_TRUE(t().WaitForText("log line 1", &last)) << last;
  t().Keys({"a"});
  ASSERT_TRUE(t().WaitForFormat("#{alternate_on}", "1"));
  EXPECT_TRUE(t().WaitForText("screen: alt", &last)) << last;
  EXPECT_EQ(t().Screen().find("log line 1"), std::string::npos);
  t().Keys({"a"});
  ASSERT_TRUE(t().WaitForFormat("#{alternate_on}", "0"));
  EXPECT_TRUE(t().WaitForText("screen: inline", &last)) << last;
  std::string screen = t().Screen();
  // A lost log line gives npos, the largest value, so this comparison fails in that case too.
  EXPECT_LT(screen.find("log line 1"), screen.find("╭")) << screen;
  t().Keys({"q"});
  ExpectExit("0");
  ExpectNormalTerminal();
}

TEST_F(TermExampleTest, StartingInTheAlternateScreenAndQuitting) {
  Start("--alt");
  EXPECT_EQ(t().Format("#{alternate_on}"), "1");
  t().Keys({"q"});
  ExpectExit("0");
  EXPECT_NE(t().Screen().find("bye: count=0"), std::string::npos);
  ExpectNormalTerminal();
}

TEST_F(TermExampleTest, CtrlCQuitsAndTheTerminalIsRestored) {
  Start();
  EXPECT_EQ(t().Format("#{cursor_flag}"), "0");  // hidden while running
  t().Keys({"C-c"});
  // The typed key ends the program with 0, while a SIGINT sent from outside gives 130 in a test
  // below: the two take different paths.
  ExpectExit("0");
  ExpectNormalTerminal();
}

TEST_F(TermExampleTest, ClearScreenDrawsAtTheTop) {
  Start();
  t().Keys({"c"});
  std::string last;
  // The screen has to begin with the box corner, so the typed command and the start message above
  // it must be gone.
  EXPECT_TRUE(t().WaitFor([](const std::string& s) { return s.starts_with("╭"); }, &last)) << last;
  t().Keys({"q"});
  ExpectExit("0");
}

TEST_F(TermExampleTest, SigtermRestoresTheTerminal) {
  Start("--alt");
  ASSERT_TRUE(t().WaitForFormat("#{alternate_on}", "1"));
  pid_t pid = Pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // One SIGTERM to a responsive program is an orderly quit with status 0, not 143.
  ExpectExit("0");
  ExpectNormalTerminal();
}

TEST_F(TermExampleTest, SigintFromOutsideEndsWithAnErrorAndRestores) {
  Start();
  pid_t pid = Pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  // 130 is 128 + 2, the shell convention for SIGINT.
  ExpectExit("130");
  EXPECT_NE(t().Screen().find("term-example: program was interrupted"), std::string::npos);
  ExpectNormalTerminal();
}

TEST_F(TermExampleTest, ACrashStillRestoresTheTerminal) {
  Start("--alt --crash-key");
  ASSERT_TRUE(t().WaitForFormat("#{alternate_on}", "1"));
  t().Keys({"!"});
  ExpectExit("134");  // SIGABRT, after the terminal was put back
  ExpectNormalTerminal();
}

TEST_F(TermExampleTest, ASecondSigtermEndsAStuckProgramAndRestores) {
  Start("--alt --crash-key");
  ASSERT_TRUE(t().WaitForFormat("#{alternate_on}", "1"));
  t().Keys({"h"});  // the loop stops taking messages and says so in a file
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Waits at most 15 seconds for the file, because a signal sent before the loop is stuck would be
  // handled as an ordinary quit.
  while (!fs::exists(dir_ / "hung") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(dir_ / "hung"));
  pid_t pid = Pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // Gives the first signal time to take effect, so that the next check shows it did not end the
  // program.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(t().Format("#{alternate_on}"), "1");  // still stuck: the first one only asked
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // 143 is 128 + 15, the status for an end by SIGTERM.
  ExpectExit("143");
  ExpectNormalTerminal();
}

}  // namespace
}  // namespace tolva::testing
