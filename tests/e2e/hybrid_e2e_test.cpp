// The conversation mode run for real in tmux, in a scratch checkout, against the local service's
// conversation agent: what the user approves is written or run, what they refuse is not, the
// results reach the agent, esc cancels a slow request, and two ctrl+c end the program cleanly.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "interface_fixture.h"

using namespace tolva::e2e;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Hybrid : public Interface {
 protected:
  void SetUp() override {
    Interface::SetUp();
    checkout_ = home_ / "scratch";
    fs::create_directories(checkout_);
    Git({"init", "-q"}, checkout_.string());
    std::ofstream(checkout_ / "README.md") << "# Scratch\nreadme-marker-7\n";
    Start("--hybrid", checkout_.string());
    ASSERT_TRUE(Shows("What's on your mind?"));
  }

  // The prompt is back for good: nothing runs, no approval is asked, and the screen (but for the
  // clock in the debug line) stays the same for a while. Between an answer and its first
  // action's preview the prompt shows for an instant; that is not idle.
  bool Idle() {
    auto idle = [](const std::string& s) {
      return Contains(s, "What's on your mind?") && !Contains(s, "(Esc to cancel)") &&
             !Contains(s, "Approve the proposed operation?");
    };
    auto withoutClock = [](std::string s) {
      size_t at = s.find("[debug]");
      return at == std::string::npos ? s : s.substr(0, at);
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto stableSince = std::chrono::steady_clock::now();
    std::string previous;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string screen = withoutClock(tmux_->Screen());
      auto now = std::chrono::steady_clock::now();
      if (!idle(screen) || screen != previous) {
        stableSince = now;
      } else if (now - stableSince >= std::chrono::milliseconds(1500)) {
        return true;
      }
      previous = std::move(screen);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the prompt did not come back; the screen shows:\n" << tmux_->Screen();
    return false;
  }

  // Somewhere in the scroll-back, not only on the visible screen.
  bool Printed(const std::string& text) {
    for (int i = 0; i < 150; ++i) {
      if (Contains(tmux_->WithHistory(), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "never printed: " << text << "\n" << tmux_->WithHistory();
    return false;
  }

  // What the agent was sent, every message in order.
  std::string SentToAgent() {
    std::string all;
    auto log = sim_.Get("/_sim/requests?method=POST&path=/v1/rindle/tasks*&limit=500", {}).Json();
    for (const auto& r : log["requests"]) all += r.value("body", "") + "\n";
    return all;
  }

  // Waits until the conversation's last logged stage is `stage` (the program logs every change).
  bool Stage(const std::string& stage) {
    std::string last;
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(home_ / ".tolva/cache/cli.log");
      for (std::string line; std::getline(in, line);) {
        if (!Contains(line, "\"Conversation turn\"")) continue;
        size_t at = line.find("\"stage\":\"");
        if (at != std::string::npos) last = line.substr(at + 9, line.find('"', at + 9) - at - 9);
      }
      if (last == stage) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the conversation never reached " << stage << " (last: " << last << ")\n" << tmux_->Screen();
    return false;
  }

  void Say(const std::string& text) {
    tmux_->Literal(text);
    tmux_->Keys({"Enter"});
  }

  fs::path checkout_;
};

TEST_F(Hybrid, ApprovedActionsRunRefusedOnesDoNotAndResultsReachTheAgent) {
  Say("create notes.txt hello");
  ASSERT_TRUE(Shows("Approve the proposed operation?"));
  EXPECT_FALSE(fs::exists(checkout_ / "notes.txt")) << "nothing is written before approval";
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Read(checkout_ / "notes.txt"), "hello\n");

  Say("modify notes.txt hello => bye");
  ASSERT_TRUE(Shows("Approve the proposed operation?"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Read(checkout_ / "notes.txt"), "bye\n");

  Say("run echo run-marker-$((6*7))");
  ASSERT_TRUE(Shows("Approve the proposed operation?"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(Printed("run-marker-42"));
  EXPECT_TRUE(Contains(SentToAgent(), "Here are the execution results of previous commands:\\nSTDOUT:\\nrun-marker-42"))
      << SentToAgent();

  Say("create other.txt nope");
  ASSERT_TRUE(Shows("Approve the proposed operation?"));
  tmux_->Keys({"Down", "Enter"});
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(fs::exists(checkout_ / "other.txt"));
  EXPECT_TRUE(Contains(SentToAgent(), "The user rejected the proposal."));

  Say("read README.md");
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(Contains(SentToAgent(), "readme-marker-7")) << "the file's content went back without asking";

  // A slow agent: esc gives up waiting and says so.
  sim_.AddFault({{"path", "/v1/rindle/tasks/*"}, {"method", "POST"}, {"kind", "delay"}, {"delayMs", 8000}});
  Say("plan");
  ASSERT_TRUE(Shows("Thinking... (Esc to cancel)"));
  tmux_->Keys({"Escape"});
  EXPECT_TRUE(Printed("The request was cancelled by the user"));
  ASSERT_TRUE(Idle());

  tmux_->Keys({"C-c", "C-c"});
  ASSERT_TRUE(Shows("exit=0"));
  EXPECT_TRUE(Shows("MODES: isig icanon echo"));
  std::string history = Read(home_ / ".tolva/history.txt");
  for (const char* typed : {"create notes.txt hello", "modify notes.txt hello => bye", "read README.md", "plan"}) {
    EXPECT_TRUE(Contains(history, typed)) << history;
  }
}

// Pids of running processes whose command line is exactly `cmdline` (words joined by spaces).
std::vector<int> Running(const std::string& cmdline) {
  std::vector<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string raw = Read(e.path() / "cmdline");
    std::replace(raw.begin(), raw.end(), '\0', ' ');
    while (!raw.empty() && raw.back() == ' ') raw.pop_back();
    // A zombie has no command line left; it has ended.
    if (raw == cmdline) out.push_back(std::stoi(name));
  }
  return out;
}

TEST_F(Hybrid, QuittingEndsAnApprovedCommandWithEverythingItStarted) {
  Say("run sleep 471 & sleep 471");
  ASSERT_TRUE(Stage("AwaitingApproval"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Stage("Executing"));
  ASSERT_TRUE(tmux_->WaitFor([](const std::string&) { return Running("sleep 471").size() == 2; })) << "both sleeps run";
  // Keys typed while it runs do nothing: no second turn, nothing typed blind.
  tmux_->Literal("read README.md");
  tmux_->Keys({"Enter"});
  tmux_->Keys({"C-c", "C-c"});
  ASSERT_TRUE(Shows("exit=0"));
  EXPECT_TRUE(Running("sleep 471").empty()) << "the command and its background child are gone";
  EXPECT_FALSE(Contains(SentToAgent(), "read README.md"));
}

TEST_F(Hybrid, TheSessionListCanBeGivenUpAndReloaded) {
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"kind", "delay"}, {"delayMs", 6000}});
  tmux_->Literal("/remote");
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Executing... (Esc to cancel)"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Idle()) << "esc while the list loads brings the prompt back";

  tmux_->Literal("/remote");
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"C-r"});
  // The list comes back, and its waiting text goes.
  EXPECT_TRUE(tmux_->WaitFor([](const std::string& s) {
    return Contains(s, "enter: select session") && !Contains(s, "Fetching sessions");
  })) << tmux_->Screen();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(Contains(tmux_->Screen(), "Fetching sessions")) << tmux_->Screen();
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Idle());
  tmux_->Keys({"C-c", "C-c"});
  ASSERT_TRUE(Shows("exit=0"));
}

}  // namespace

namespace {

// The screen's text with line breaks and runs of spaces taken out, so that a phrase the
// preview wrapped can still be found.
std::string Flat(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != '\n' && c != ' ') out += c;
  }
  return out;
}

// What the user approves is what happens: an image over an existing file says so, a read that
// leaves the tree through a link asks first, and an output the agent wants uncapped is bounded.
TEST_F(Hybrid, PreviewsTellTheTruthAndOutputIsBounded) {
  std::ofstream(home_ / ".bashrc") << "export KEEP=1\n";
  Say("image ~/.bashrc");
  ASSERT_TRUE(Shows("Approve the proposed operation?"));
  EXPECT_TRUE(Contains(Flat(tmux_->WithHistory()), Flat("replacing the existing file of 14 bytes."))) << tmux_->WithHistory();
  tmux_->Keys({"Down", "Enter"});
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Read(home_ / ".bashrc"), "export KEEP=1\n");

  fs::create_directories(home_ / "outside");
  std::ofstream(home_ / "outside/secret.txt") << "secret-marker-9\n";
  fs::create_symlink("/", checkout_ / "root");
  Say("read root/.." + (home_ / "outside/secret.txt").string());
  ASSERT_TRUE(Shows("Approve the proposed operation?")) << "a read through root/.. left the tree without asking";
  tmux_->Keys({"Down", "Enter"});
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(Contains(SentToAgent(), "secret-marker-9"));

  Say("runall head -c 8000000 /dev/zero | tr '\\0' a | fold -w 100");
  ASSERT_TRUE(Shows("Approve the proposed operation?"));
  tmux_->Keys({"Enter"});
  // The results message, once sent (the agent's answer to it may take a while to show).
  size_t largest = 0;
  for (int i = 0; i < 900 && largest == 0; ++i) {
    auto log = sim_.Get("/_sim/requests?method=POST&path=/v1/rindle/tasks*&limit=500", {}).Json();
    for (const auto& r : log["requests"]) {
      std::string body = r.value("body", "");
      if (Contains(body, "aaaaaaaaaaaaaaaa")) largest = std::max(largest, body.size());
    }
    if (largest == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(largest, size_t{1} << 19);
  EXPECT_LT(largest, size_t{3} << 20) << "the uncapped output went to the agent whole";
}

}  // namespace
