// Signing out and in without leaving the interface, and the /tolva animation, in a real
// terminal (tmux) against the local service. A stand-in browser opener on PATH visits the page
// it is given; the local identity provider approves at once and redirects back to tolva.
#include <filesystem>
#include <fstream>

#include "e2e_fixture.h"
#include "examples/tmux.h"

using namespace tolva::e2e;
namespace fs = std::filesystem;

namespace {

// The description's first words: the table cuts it where the whole ids take the room.
const char* kWidgets = "Add a spinner to the loading";
const char* kSignedOut = "Tolva authentication is required. Please use the /login command to authenticate.";
// A line of the picture the local service animates.
const char* kFrameLine = "| o   o |";

class SignInE2E : public E2E {
 protected:
  // Puts a browser opener on PATH: one that fetches the page and follows its redirects, or one
  // that opens nothing (the user never gets to the page).
  void Opener(bool visits) {
    fs::create_directories(home_ / "opener");
    std::ofstream out(home_ / "opener/xdg-open");
    out << "#!/bin/sh\n" << (visits ? "exec curl -fsSL -o /dev/null \"$1\"\n" : "exit 0\n");
    out.close();
    fs::permissions(home_ / "opener/xdg-open", fs::perms::owner_all);
  }

  // Runs tolva in a 140x40 tmux window, then reports how it ended and the terminal's modes.
  void Start() {
    fs::path script = home_ / "run-tolva.sh";
    std::ofstream out(script);
    out << "#!/bin/sh\n";
    for (const auto& [k, v] : sim_.ClientEnv()) out << "export " << k << "='" << v << "'\n";
    out << "export HOME='" << home_.str() << "' TOLVA_UPDATE_URL='' PATH='" << (home_ / "opener").string()
        << "':\"$PATH\"\n"
        << "unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR\n"
        << "'" << TOLVA_BIN << "'\n"
        << "echo \"exit=$?\"\n"
        << "echo \"MODES: $(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' | tr '\\n' ' ')\"\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    tmux_ = std::make_unique<tolva::testing::Tmux>(140, 40, home_.str());
    tmux_->Line(script.string());
  }

  bool Shows(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(15)) {
    std::string last;
    bool ok = tmux_->WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, &last, timeout);
    if (!ok) ADD_FAILURE() << "waiting for \"" << text << "\", the screen shows:\n" << last;
    return ok;
  }

  // Chooses a palette command by typing it.
  void Choose(const std::string& command, const std::string& description) {
    tmux_->Literal(command);
    ASSERT_TRUE(Shows(description));
    tmux_->Keys({"Enter"});
  }

  // The animation plays frames from the local service; curl hands its output over in blocks,
  // so the first frames take a few seconds.
  void PlaysFrames() {
    ASSERT_TRUE(Shows("Press any key to continue"));
    EXPECT_EQ(tmux_->Format("#{alternate_on}"), "1");
    EXPECT_TRUE(Shows(kFrameLine, std::chrono::seconds(60)));
  }

  // Before a key that restarts the program: a line in the log, which every start truncates.
  // The restart replaces the process, so its id stays and only the log tells the new one apart.
  void MarkLog() {
    std::ofstream(home_ / ".tolva/cache/cli.log", std::ios::app) << "before the restart\n";
  }

  // After a key that restarts the program (MarkLog before it): waits until the program started
  // again has truncated its log and has the terminal in raw mode. Until then the screen still
  // shows what the one before drew, and keys typed in between are dropped or reach the shell.
  void WaitForRestart() {
    std::string tty = tmux_->Format("#{pane_tty}");
    std::string log = (home_ / ".tolva/cache/cli.log").string();
    std::string probe = "! grep -q 'before the restart' '" + log + "' && stty -F " + tty +
                        " -a | grep -q -- -icanon && echo ready";
    EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) {
      return tolva::testing::Capture(probe).find("ready") != std::string::npos;
    })) << "the program did not start again";
  }

  // The session table of a program that reads keys shows the signed-in user's sessions: typing
  // filters them.
  void TableAnswersSignedIn() {
    WaitForRestart();
    tmux_->Literal("spinner");
    std::string last;
    bool ok = tmux_->WaitFor(
        [](const std::string& s) {
          return s.find(kWidgets) != std::string::npos && s.find("Upgrade flask") == std::string::npos;
        },
        &last);
    EXPECT_TRUE(ok) << "the sessions do not filter; the screen shows:\n" << last;
  }

  void QuitRestored() {
    tmux_->Keys({"C-c"});
    ASSERT_TRUE(Shows("exit=0"));
    EXPECT_TRUE(Shows("MODES: isig icanon echo"));
  }

  fs::path Stored() const { return home_ / ".tolva/cache/oauth_creds.json"; }

  std::unique_ptr<tolva::testing::Tmux> tmux_;
};

}  // namespace

TEST_F(SignInE2E, LogoutThenLoginWithoutLeavingTheInterface) {
  Opener(true);
  Start();
  ASSERT_TRUE(Shows(kWidgets));

  Choose("/logout", "Logout your Halvic account");
  ASSERT_TRUE(Shows(kSignedOut)) << "the program starts again, signed out";
  EXPECT_FALSE(fs::exists(Stored()));

  Choose("/login", "Login your Halvic account to use Tolva");
  PlaysFrames();
  EXPECT_TRUE(fs::exists(Stored())) << "the sign-in is kept for the next start";

  MarkLog();
  tmux_->Keys({"q"});
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "0"));
  TableAnswersSignedIn();
  EXPECT_EQ(tmux_->Screen().find(kSignedOut), std::string::npos);
  QuitRestored();
}

TEST_F(SignInE2E, EscLeavesASignInThatNeverCompletes) {
  Opener(false);
  SignOut();
  Start();
  ASSERT_TRUE(Shows(kSignedOut));
  Choose("/login", "Login your Halvic account to use Tolva");
  ASSERT_TRUE(Shows("Waiting for authentication..."));
  EXPECT_TRUE(Shows("code_challenge_method=S256")) << "the same PKCE as tolva login";
  // The address is wider than the window; the terminal wraps it, so a copy takes it whole.
  std::string joined = tmux_->JoinedScreen();
  std::string address;
  for (const auto& [k, v] : sim_.ClientEnv()) {
    if (k == "TOLVA_OAUTH_AUTH_URL") address = v + "?";
  }
  ASSERT_FALSE(address.empty());
  size_t at = joined.find(address);
  ASSERT_NE(at, std::string::npos) << joined;
  std::string line = joined.substr(at, joined.find('\n', at) - at);
  EXPECT_GT(line.size(), 140u) << "wider than the window";
  for (const char* part : {"state=", "code_challenge=", "code_challenge_method=S256", "redirect_uri="}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in one line:\n" << joined;
  }
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("Sign-in cancelled."));
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "0"));
  EXPECT_TRUE(Shows(kSignedOut));
  EXPECT_FALSE(fs::exists(Stored()));
  QuitRestored();
}

TEST_F(SignInE2E, TolvaPlaysTheAnimationAndAKeyReturns) {
  Start();
  ASSERT_TRUE(Shows(kWidgets));
  Choose("/tolva", "Tolva being Tolva");
  PlaysFrames();
  MarkLog();
  tmux_->Keys({"q"});
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "0"));
  TableAnswersSignedIn();
  QuitRestored();
}
