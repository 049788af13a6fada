// Signing in from inside the interface and the /tolva animation, through the application
// model: the real loopback receiver with a stand-in browser, a scripted token endpoint and
// secret store, and the stepped clock of the headless driver.
#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include <filesystem>

#include <thread>

#include "auth/auth_testing.h"
#include "auth/url_testing.h"
#include "flow/url.h"
#include "styling/ansi.h"
#include "styling/profile.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

using auth::testing::FakeHttp;
using auth::testing::FakeSecretStore;
using auth::testing::QueryValue;
using tolva::testing::Headless;
using tolva::testing::KeyNamed;
using tolva::testing::TrimLines;

// A frame as the animation stream sends it.
std::string Frame(const std::string& text) { return "\x1b[2J\x1b[H\x1b[38;5;196m" + text + "\n"; }

// A plain-text command line that prints `count` frames "frame 0" ... and then one more marker.
std::string FramesCommand(int count) {
  // The loop runs from 0 to count inclusive. A frame is complete only when the next marker
  // arrives, so the marker after the last wanted frame closes it. The doubled backslashes leave
  // \\033 for the shell's printf to turn into the escape character.
  return "i=0; while [ $i -le " + std::to_string(count) +
         " ]; do printf '\\033[2J\\033[H\\033[38;5;%dmframe %d\\n' $((i % 256)) $i; i=$((i + 1)); done";
}

// What a command does, without a model: its messages with batches and sequences flattened.
std::vector<term::Msg> Messages(const term::Cmd& cmd) {
  std::vector<term::Msg> out;
  if (!cmd) return out;
  // inner points into this message, so m has to live until the loop below is done. Batches run one
  // after another here, so a command that blocks would block the test; an empty command or message
  // adds nothing.
  term::Msg m = cmd();
  const std::vector<term::Cmd>* inner = nullptr;
  if (const auto* b = m.as<term::BatchMsg>()) inner = &b->cmds;
  if (const auto* s = m.as<term::SequenceMsg>()) inner = &s->cmds;
  if (!inner) {
    if (m) out.push_back(m);
    return out;
  }
  for (const auto& c : *inner) {
    auto more = Messages(c);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// The first message of the type, or null. The pointer leads into msgs, so the vector has to
// outlive it.
template <typename T>
const T* Find(const std::vector<term::Msg>& msgs) {
  for (const auto& m : msgs) {
    if (const T* t = m.as<T>()) return t;
  }
  return nullptr;
}

// ---- The frame collector ----

TEST(TolvaFrames, MarkersAreFoundOnlyWhereAllThreeSequencesFollowEachOther) {
  // The offsets are bytes. In the second case the marker at 2 is 4 + 3 + 8 = 15 bytes long, the x
  // stands at 17 and the next marker begins at 18. In the last one the first two sequences are a
  // false start of 7 bytes, and the search must still find the marker right behind them.
  struct Case {
    std::string text;
    std::vector<size_t> want;
  } cases[] = {
      {"\x1b[2J\x1b[H\x1b[38;5;196mpicture", {0}},
      {"ab\x1b[2J\x1b[H\x1b[1;2;3mx\x1b[2J\x1b[H\x1b[10;20;30my", {2, 18}},
      {"\x1b[2J\x1b[H\x1b[38;5;1966m", {}},  // the last number has one to three digits
      {"\x1b[2J\x1b[H\x1b[38;196m", {}},      // three numbers
      {"\x1b[2J\x1b[H\x1b[;5;196m", {}},      // each has a digit
      {"\x1b[2J\x1b[38;5;196m", {}},          // cursor home is missing
      {"\x1b[2J\x1b[H\x1b[38;5;196", {}},     // unfinished
      {"\x1b[2J\x1b[H\x1b[2J\x1b[H\x1b[0;0;0m", {7}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindTolvaFrameMarkers(c.text), c.want) << styling::Visible(c.text);
}

TEST(TolvaFrames, FramesAreCutAtTheNextMarkerAndTheLastIsNeverAdded) {
  tolvaFrameList frames(100);
  tolvaFrameCutter cutter(frames);
  // Output before the first marker belongs to no frame and is dropped.
  cutter.Feed("curl noise before the first frame\n");
  cutter.Feed(Frame("one"));
  cutter.Feed("more of one\n");
  EXPECT_EQ(frames.Size(), 0u) << "a frame is added only once the next one begins";
  // One chunk with two markers closes two frames, "one" and "two", and leaves "three" open for the
  // tail that follows.
  cutter.Feed(Frame("two") + Frame("three"));
  cutter.Feed("tail of three\n");
  EXPECT_EQ(frames.Snapshot(), (std::vector<std::string>{Frame("one") + "more of one\n", Frame("two")}));
  cutter.Feed(Frame("four"));
  EXPECT_EQ(frames.Snapshot().back(), Frame("three") + "tail of three\n");
}

TEST(TolvaFrames, AFrameThatNeverEndsIsDroppedInsteadOfFillingTheMemory) {
  tolvaFrameList frames(100);
  tolvaFrameCutter cutter(frames);
  cutter.Feed(Frame("huge"));
  // With its newline a line is exactly 64 KiB. The loop goes on until more than
  // kTolvaMaxFrameBytes have been fed in addition to the frame's own first line.
  std::string line(64 * 1024 - 1, 'x');
  line += '\n';
  for (size_t fed = 0; fed <= kTolvaMaxFrameBytes; fed += line.size()) cutter.Feed(line);
  // This marker ends the oversized frame, which must not be added, and the cutter has to be usable
  // again. "small" in turn needs the marker of "next" to be complete.
  cutter.Feed(Frame("small"));
  cutter.Feed(Frame("next"));
  EXPECT_EQ(frames.Snapshot(), std::vector<std::string>{Frame("small")});
}

TEST(TolvaFrames, ThreeHundredCutFramesLeaveTheNewestHundredInOrder) {
  tolvaFrameList frames(100);
  TolvaCommand::Collect(base::Context::Background(), FramesCommand(300), frames);
  // Collect does its work before it returns, so a wait of zero is enough to see the list finished.
  ASSERT_TRUE(frames.WaitFinished(std::chrono::seconds(0)));
  auto got = frames.Snapshot();
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    // Frames 0 to 299 were cut and a list of 100 keeps the last of them, 200 to 299. The colour
    // number starts again at 256: frame 256 carries 0.
    int n = 200 + i;
    std::string want = "\x1b[2J\x1b[H\x1b[38;5;" + std::to_string(n % 256) + "mframe " + std::to_string(n) + "\n";
    EXPECT_EQ(got[static_cast<size_t>(i)], want);
  }
}

TEST(TolvaFrames, CancellingStopsTheCollectorAndACommandThatCannotRunLeavesNoFrames) {
  // The command below has no end of its own, so the 200 milliseconds bound the test, while the
  // short sleeps leave time for several frames.
  base::Context ctx = base::Context::WithTimeout(base::Context::Background(), std::chrono::milliseconds(200));
  tolvaFrameList endless(100);
  TolvaCommand::Collect(ctx, "while :; do printf '\\033[2J\\033[H\\033[1;2;3mx\\n'; sleep 0.01; done", endless);
  EXPECT_TRUE(endless.WaitFinished(std::chrono::seconds(0))) << "the context's end stops an endless command";
  EXPECT_GT(endless.Size(), 0u);

  tolvaFrameList missing(100);
  // A command that cannot start still has to mark its list finished, or whoever waits for the
  // frames would wait for nothing.
  TolvaCommand::Collect(base::Context::Background(), "/nonexistent/curl -L http://x", missing);
  EXPECT_TRUE(missing.WaitFinished(std::chrono::seconds(0)));
  EXPECT_EQ(missing.Size(), 0u);
}

// The animation's address comes from a setting: curl fetches only http and https from it, so a
// file: address (or a redirect to one) shows nothing of the disk.
TEST(TolvaFrames, TheAnimationIsFetchedOverHttpOnly) {
  std::string file = std::filesystem::temp_directory_path().string() + "/tolva-frames-" + std::to_string(::getpid());
  {
    // The inner block closes the file, and so flushes it, before curl reads it. Three markers make
    // two complete frames.
    std::ofstream out(file);
    for (int i = 0; i < 3; ++i) out << "\x1b[2J\x1b[H\x1b[1;2;3mframe " << i << "\n";
  }
  std::string local = "file://" + file;
  // The control run: curl without the limits does read the file, so the empty list below comes
  // from the limits and not from a missing curl or a wrong path.
  tolvaFrameList plain(100);
  TolvaCommand::Collect(base::Context::Background(), "curl -N -L " + local + " 2>/dev/null", plain);
  EXPECT_GT(plain.Size(), 0u);  // what the limits below prevent
  tolvaFrameList limited(100);
  TolvaCommand::Collect(base::Context::Background(), TolvaCommand::CurlCommandLine(local) + " 2>/dev/null", limited);
  EXPECT_EQ(limited.Size(), 0u);
  std::filesystem::remove(file);
  // The quotes keep the shell from acting on ? and &, and the -- keeps curl from taking the
  // address for an option.
  EXPECT_EQ(TolvaCommand::CurlCommandLine("https://a.example/x?y&z"),
            "curl -N --proto =http,https --proto-redir =https --max-redirs 5 -L -- 'https://a.example/x?y&z'");
}

// ---- The application model ----

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    attr_ = ScreenTestAttr();
    attr_.Version = "v9.9.9";
    // Plays both the token endpoint and the service, and records what each was sent. The token
    // answer is read when the request comes in, so a test may change tokenStatus_ and tokenBody_
    // after Make.
    http_->handler = [this](const flow::HttpRequest& req) -> base::Result<flow::HttpResponse> {
      if (req.URL.ends_with("/token")) {
        tokenRequest_ = req.Body;
        return flow::HttpResponse{.StatusCode = tokenStatus_, .Body = tokenBody_};
      }
      if (req.URL.find("/tasks") != std::string::npos) {
        tasksAuthorization_ = auth::testing::HeaderOf(req, "Authorization");
        return flow::HttpResponse{.StatusCode = 200, .Body = R"({"tasks":[{"id":"s1","title":"t","description":"a session","sourceId":"github/acme/app","taskStatus":"COMPLETED"}]})"};
      }
      // Fails the test on the spot, even if the code under test swallows the error returned next.
      ADD_FAILURE() << "unexpected request to " << req.URL;
      return base::Fail("unexpected request");
    };
  }
  void TearDown() override {
    screen_.reset();
    model_.reset();
  }

  // Takes a copy of the model's dependencies, swaps the one function and hands the copy back, so
  // the others stay as Make set them. Make has to come first, since model_ is null until then.
  void SetReceiver(std::function<base::Result<auth::AuthServerStart>(const std::string&)> start) {
    signInDeps signIn = model_->signIn();
    signIn.initAuthServer = std::move(start);
    model_->setSignIn(signIn);
  }

  void Make(bool hybrid) {
    // The browser is passed in when the model is built; the sign-in's own dependencies are set on
    // the finished model. Calling Make again gives a new model and driver, while attr_, the secret
    // store and the fake client carry over.
    taskTableDeps deps{.openBrowser = [this](std::string_view url) { return Browse(url); }};
    model_ = InitialModel(hybrid, attr_, deps);
    signInDeps signIn;
    // The fallback to a file is made to fail, so a stored token can end up only in secrets_.
    signIn.auth = auth::Deps{
        .storage = auth::TokenStorage(secrets_, [] { return base::Result<std::string>(base::Fail("no file in this test")); }),
        .http = http_,
        .now = clock_.fn()};
    // No frames: the animation shows only its last line.
    signIn.animation = std::make_shared<TolvaCommand>("true");
    model_->setSignIn(signIn);
    screen_.emplace(*model_);
  }

  // The stand-in browser: the identity provider approves at once, so the browser lands on the
  // receiver with the state and `callback_`.
  base::Status Browse(std::string_view url) {
    // The address is noted even when the visit is skipped, which lets the waiting tests check what
    // the window shows.
    opened_ = std::string(url);
    if (!visit_) return {};
    // QueryValue gives the state decoded, and it may hold characters with a meaning in a query, so
    // it is encoded again for the way back.
    std::string target = QueryValue(opened_, "redirect_uri") + "?state=" +
                         flow::QueryEscape(QueryValue(opened_, "state")) + "&" + callback_;
    // A real request over the loopback, answered before the function returns, so the tests need no
    // thread to play the browser.
    auto resp = flow::NewPlainClient()->Do(base::Context::Background(), flow::HttpRequest{.URL = target});
    EXPECT_TRUE(resp.has_value());
    if (resp) page_ = resp->Body;
    // Reported after the visit, so a browser that failed to open and a callback that arrived can
    // occur together.
    if (browserFails_) return base::Fail("no browser here");
    return {};
  }

  size_t Delivered(const std::string& type) const {
    size_t n = 0;
    for (const auto& d : screen_->Delivered()) n += d == type;
    return n;
  }

  SharedAttr attr_;
  std::shared_ptr<FakeHttp> http_ = std::make_shared<FakeHttp>();
  std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
  auth::testing::FakeClock clock_;
  std::unique_ptr<MainModel> model_;
  std::optional<Headless> screen_;

  // The part of the callback's query after the state: a code, or an error with its description.
  std::string callback_ = "code=good-code";
  bool browserFails_ = false;
  bool visit_ = true;  // false: the browser never reaches the receiver
  // The authorization address the browser was given, and the text the receiver showed it in
  // return.
  std::string opened_, page_;
  int tokenStatus_ = 200;
  std::string tokenBody_ = R"({"access_token":"fresh-token","token_type":"Bearer","expires_in":3600,"refresh_token":"r1"})";
  std::string tokenRequest_, tasksAuthorization_;
};

TEST_F(SignInTest, InTableModeASignInStoresTheTokenListsTheSessionsAndPlaysTheAnimation) {
  Make(false);
  screen_->Resize(100, 30);
  ASSERT_FALSE(attr_.IsLoggedIn());
  // This one message carries the sign-in to its end: the driver also runs the commands and
  // messages that follow from it.
  screen_->Send(oauthLogInMsg{});

  // Not weaker than `tolva login`: state and PKCE on the authorization URL, the verifier at the
  // token endpoint.
  EXPECT_EQ(QueryValue(opened_, "code_challenge_method"), "S256");
  // The S256 challenge is a SHA-256 digest, and 32 bytes take 43 characters in base64url without
  // padding. Padded base64 takes 44 for the same number of bytes, the length expected of the
  // state.
  EXPECT_EQ(QueryValue(opened_, "code_challenge").size(), 43u);
  EXPECT_EQ(QueryValue(opened_, "state").size(), 44u);
  EXPECT_EQ(QueryValue(tokenRequest_, "code"), "good-code");
  EXPECT_EQ(QueryValue(tokenRequest_, "code_verifier").size(), 43u);
  EXPECT_EQ(page_, std::string(auth::kAuthSuccessText) + "\n");
  EXPECT_EQ(model_->signInScreen().tip(), "Your browser should open for authentication. If not, please visit:\n" + opened_ +
                                  "\nWaiting for authentication...\n");

  EXPECT_TRUE(attr_.IsLoggedIn());
  EXPECT_EQ(secrets_->items.size(), 1u) << "the sign-in is stored for the next start";
  // Knocks again at the address the provider was told to return to; a result here would mean that
  // somebody still listens.
  auto late = flow::NewPlainClient()->Do(base::Context::Background(),
                                         flow::HttpRequest{.URL = QueryValue(opened_, "redirect_uri")});
  EXPECT_FALSE(late.has_value()) << "the receiver is shut down";
  EXPECT_FALSE(model_->signInScreen().open());
  EXPECT_TRUE(model_->animation().playing());
  // The clear belongs to the resize, as the tests that do not resize show. The first enter and
  // exit are the sign-in window, the second enter is the animation.
  EXPECT_EQ(screen_->Events(), (std::vector<std::string>{"clear-screen", "enter-alt-screen", "exit-alt-screen",
                                                         "enter-alt-screen"}));
  EXPECT_EQ(screen_->View(), " Press any key to continue");

  // The listing waits for the table's spinner tick; it signs with the new token.
  screen_->Advance(std::chrono::milliseconds(500));
  // The client that made this request was put in place by the sign-in, without a restart of the
  // program.
  EXPECT_EQ(tasksAuthorization_, "Bearer fresh-token");
  EXPECT_EQ(model_->taskTable()->rows().size(), 1u) << "the sessions reach the table while the animation plays";
  screen_->Key("x");
  EXPECT_TRUE(screen_->Quit());
  EXPECT_TRUE(model_->shouldRestart()) << "the first key after the animation restarts the program";
  EXPECT_FALSE(screen_->InAltScreen());
}

TEST_F(SignInTest, InHybridModeASignInOnlyLeavesTheAlternateScreen) {
  Make(true);
  screen_->Resize(100, 30);
  browserFails_ = true;  // and the user opened the address by hand
  screen_->Send(oauthLogInMsg{});
  EXPECT_TRUE(attr_.IsLoggedIn());
  EXPECT_EQ(model_->signInScreen().tip(), "Your browser should open for authentication. If not, please visit:\n" + opened_ +
                                  "\nFailed to open browser: no browser here. Please navigate to the URL manually.\n"
                                  "Waiting for authentication...\n");
  // The sign-in window opens and closes once, and no second enter follows, since no animation
  // plays.
  EXPECT_EQ(screen_->Events(), (std::vector<std::string>{"clear-screen", "enter-alt-screen", "exit-alt-screen"}));
  EXPECT_FALSE(model_->animation().playing());
  EXPECT_EQ(Delivered("fetchTasksMsg"), 0u);
  EXPECT_NE(screen_->View().find("What's on your mind?"), std::string::npos) << screen_->View();
}

TEST_F(SignInTest, AFailedSignInIsPrintedAfterLeavingTheWindowAndKeepsTheOldState) {
  struct Case {
    std::string callback;
    int tokenStatus;
    std::string printed;
  } cases[] = {
      {"code=bad-code", 400, "failed to exchange code for token: oauth2:"},
      {"error=access_denied&error_description=access+denied", 200, "the sign-in was refused: access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callback);
    Make(false);
    callback_ = c.callback;
    tokenStatus_ = c.tokenStatus;
    tokenBody_ = R"({"error":"invalid_grant","error_description":"the code is not valid"})";
    screen_->Send(oauthLogInMsg{});
    // What is written on the alternate screen vanishes with it, so the reason has to be printed
    // after the exit to stay readable.
    EXPECT_NE(screen_->PrintedText().find(c.printed), std::string::npos) << screen_->PrintedText();
    EXPECT_EQ(screen_->Events(), (std::vector<std::string>{"enter-alt-screen", "exit-alt-screen"}));
    EXPECT_FALSE(attr_.IsLoggedIn());
    EXPECT_TRUE(secrets_->items.empty());
    EXPECT_FALSE(model_->signInScreen().open());
    EXPECT_FALSE(model_->animation().playing());
  }
  // Left over from the last case of the loop. The plus sign in the callback stands for a space and
  // is decoded before it is shown.
  EXPECT_EQ(page_, "access denied\n") << "the browser shows the provider's description";
}

TEST_F(SignInTest, AReceiverThatCannotStartIsPrintedAndNoWindowOpens) {
  Make(false);
  // Stands in for a receiver that finds no port. The sign-in must stop at this point, before the
  // window or the browser is opened.
  SetReceiver([](const std::string&) -> base::Result<auth::AuthServerStart> {
    return base::Fail("could not find available port: listen tcp 127.0.0.1:0: address not available");
  });
  screen_->Send(oauthLogInMsg{});
  EXPECT_EQ(screen_->PrintedText(),
            "Failed to start login process: could not find available port: listen tcp 127.0.0.1:0: address not available\n");
  EXPECT_TRUE(screen_->Events().empty());
  EXPECT_FALSE(model_->signInScreen().open());
  EXPECT_TRUE(opened_.empty()) << "no browser";
}

// A receiver that never gets a code and counts its shutdowns.
class IdleServer final : public auth::AuthServer {
 public:
  explicit IdleServer(int& shutdowns) : shutdowns_(shutdowns) {}
  int Port() const override { return 1; }
  void Shutdown() override { ++shutdowns_; }

 private:
  // The count lives with the test, because the server itself is owned by the sign-in and out of
  // the test's reach.
  int& shutdowns_;
};

// A table-mode model whose sign-in never gets its code: the browser goes nowhere and the
// receiver only counts its shutdowns.
class SignInWaitTest : public SignInTest {
 protected:
  void MakeWaitingForever(int& shutdowns) {
    Make(false);
    // With no visit and a channel that nothing writes to, a wait for the code can end only by
    // being cancelled.
    visit_ = false;
    SetReceiver([&shutdowns](const std::string&) -> base::Result<auth::AuthServerStart> {
      return auth::AuthServerStart{.Config = auth::NewOAuthConfig(), .Server = std::make_unique<IdleServer>(shutdowns),
                                   .Codes = std::make_shared<auth::CodeChannel>(1)};
    });
  }
};

// The window as a whole, at a small and a large size, before and after the browser failed to
// open. The address (random state and challenge) is one line however wide, so that the
// terminal wraps it and a copy takes it whole; here it stands as "<address>".
TEST_F(SignInWaitTest, TheWindowShowsTheWholeAddressOnOneLineAtEverySize) {
  struct Case {
    int width, height;
  } sizes[] = {{80, 24}, {200, 60}};
  for (Case size : sizes) {
    SCOPED_TRACE(size.width);
    int shutdowns = 0;
    MakeWaitingForever(shutdowns);
    model_->Update(term::WindowSizeMsg{size.width, size.height});
    // Messages runs the opening commands but feeds nothing back to the model. The message that
    // would start the wait for the code stays in the list, so nothing blocks here.
    auto opening = Messages(model_->Update(oauthLogInMsg{}));
    // An address that fitted into 80 columns would prove nothing about staying on one line.
    ASSERT_GT(opened_.size(), 80u) << "an address wider than the smaller screen";
    // Replaces the random address by a fixed word so that the rest of the window can be compared
    // exactly. It is searched for in one piece, so a line break inside it fails here.
    auto shown = [&] {
      std::string view = TrimLines(styling::Strip(model_->View()));
      size_t at = view.find(opened_);
      EXPECT_NE(at, std::string::npos) << "the address unbroken:\n" << view;
      if (at != std::string::npos) view.replace(at, opened_.size(), "<address>");
      return view;
    };
    EXPECT_EQ(shown(),
              "Your browser should open for authentication. If not, please visit:\n"
              "<address>\n"
              "Waiting for authentication...\n"
              "\n"
              " esc: cancel sign-in");
    model_->Update(loginBrowserOpenedMsg{base::Error("no browser here")});
    // The sentence is 77 cells long and still wraps at 80 columns, after 67 cells: ordinary text
    // gets less than the full width, unlike the address.
    std::string failed = size.width == 80 ? "Failed to open browser: no browser here. Please navigate to the URL\nmanually.\n"
                                          : "Failed to open browser: no browser here. Please navigate to the URL manually.\n";
    EXPECT_EQ(shown(),
              "Your browser should open for authentication. If not, please visit:\n"
              "<address>\n" +
                  failed +
                  "Waiting for authentication...\n"
                  "\n"
                  " esc: cancel sign-in");
    Messages(model_->Update(KeyNamed("esc")));
    EXPECT_EQ(shutdowns, 1);
  }
}

TEST_F(SignInWaitTest, EscOrCtrlCDuringTheSignInCancelsItAndShutsTheReceiverDown) {
  for (const char* key : {"esc", "ctrl+c"}) {
    SCOPED_TRACE(key);
    int shutdowns = 0;
    MakeWaitingForever(shutdowns);
    // Driven by hand: the wait for the code runs on a thread of its own, as in the program,
    // while the keys reach the model.
    auto opening = Messages(model_->Update(oauthLogInMsg{}));
    ASSERT_TRUE(Find<term::EnterAltScreenMsg>(opening));
    ASSERT_TRUE(model_->signInScreen().open());
    const auto* waiting = Find<oauthLoggingInMsg>(opening);
    ASSERT_TRUE(waiting);
    // Feeding the message back by hand yields the blocking command, which can then run on a thread
    // while this one goes on with keys. The driver would run it in line and not come back.
    term::Cmd wait = model_->Update(*waiting);
    // Starts out as a real message, so that finding it empty later shows that the wait returned
    // and yielded nothing.
    term::Msg waited = term::Msg(oauthLogInMsg{});
    std::thread waiter([&] { waited = wait(); });

    // Between starting the thread and joining it only EXPECT is used: an ASSERT would leave the
    // function with the thread still joinable, and its destructor would end the program.
    EXPECT_EQ(model_->Update(KeyNamed("q")), nullptr) << "other keys are ignored";
    EXPECT_NE(model_->View().find("Waiting for authentication..."), std::string::npos);
    EXPECT_NE(model_->View().find("esc: cancel sign-in"), std::string::npos);
    auto cancelled = Messages(model_->Update(KeyNamed(key)));
    // If the key did not wake the wait, the test would hang here. After the join waited can be
    // read without a race.
    waiter.join();

    EXPECT_TRUE(waited.empty()) << "a cancelled wait yields nothing";
    ASSERT_EQ(cancelled.size(), 2u);
    // The order counts: the line is printed once the alternate screen has been left, where it
    // remains visible.
    EXPECT_TRUE(cancelled[0].is<term::ExitAltScreenMsg>());
    ASSERT_TRUE(cancelled[1].is<term::PrintLineMsg>());
    EXPECT_EQ(cancelled[1].as<term::PrintLineMsg>()->text, "Sign-in cancelled.\n");
    EXPECT_EQ(shutdowns, 1) << "the receiver is shut down once, by whoever came first";
    EXPECT_TRUE(tokenRequest_.empty()) << "no code was exchanged";
    EXPECT_FALSE(model_->signInScreen().open());
    EXPECT_FALSE(model_->shouldRestart()) << "ctrl+c cancels the sign-in, it does not quit";
    EXPECT_FALSE(attr_.IsLoggedIn());
    EXPECT_EQ(model_->View().find("Waiting for authentication"), std::string::npos);
  }
}

// ---- The animation screen ----

class AnimationTest : public SignInTest {
 protected:
  // Starts the animation over `frames`, with `collector_` standing for its collector's context.
  void Play(const std::shared_ptr<tolvaFrameList>& frames) {
    // A start message with a context of the test's own. No command runs behind it: the tests
    // append the frames themselves and see from collector_ whether the animation cancelled its
    // collector.
    collector_ = base::Context::WithCancel(base::Context::Background());
    screen_->Send(renderTolvaFramesMsg{frames, true, {}, collector_});
  }
  // The frame on screen, by its text.
  std::string Shown() const {
    // Takes the word, its space and one letter, 6 + 1 = 7 characters, or nothing when no frame is
    // shown.
    std::string view = screen_->View();
    size_t at = view.find("frame ");
    return at == std::string::npos ? "" : view.substr(at, 7);
  }

  base::Context collector_;
};

TEST_F(AnimationTest, OneFramePerSeventhOfASecondWrappingToTheFirstAsFramesArrive) {
  Make(false);
  auto frames = std::make_shared<tolvaFrameList>(100);
  Play(frames);
  EXPECT_TRUE(screen_->InAltScreen());
  EXPECT_EQ(screen_->View(), " Press any key to continue") << "nothing has arrived yet";

  frames->Append(Frame("frame A"));
  EXPECT_EQ(Shown(), "frame A");
  std::string styled = screen_->StyledView();
  // The frame's text is taken over without its clear, home and colour sequences, which would
  // otherwise act on the whole terminal.
  EXPECT_EQ(styled.find('\x1b'), std::string::npos) << "none of the stream's escape sequences reach the terminal";
  EXPECT_EQ(TrimLines(screen_->View()), "frame A\n\n Press any key to continue");

  // Frames arrive one by one between ticks; the counter wraps whenever it reaches their number.
  struct Step {
    const char* arrives;
    const char* shown;
  } steps[] = {{nullptr, "frame A"}, {"frame B", "frame B"}, {nullptr, "frame A"}, {"frame C", "frame B"},
               {nullptr, "frame C"}, {nullptr, "frame A"}, {nullptr, "frame B"}};
  for (const auto& s : steps) {
    // The counter starts at 0 and goes up once per step, after the arrival. With A alone, 1 wraps
    // to 0 and A stays; B arrives and 1 shows B; 2 wraps to A; C arrives and 1 shows B; then 2
    // shows C, 3 wraps to A and 1 shows B.
    if (s.arrives) frames->Append(Frame(s.arrives));
    std::string before = Shown();
    screen_->Advance(kTolvaFrameInterval - std::chrono::nanoseconds(1));
    EXPECT_EQ(Shown(), before) << "a frame stays until its interval has passed";
    screen_->Advance(std::chrono::nanoseconds(1));
    EXPECT_EQ(Shown(), s.shown);
  }
  // The clock message waits for its time: one message per frame, nothing in between.
  EXPECT_EQ(Delivered("renderTolvaFramesMsg"), 1u + std::size(steps));
  // The counter left by the last step, an index from 0: frame B.
  EXPECT_EQ(model_->animation().frame(), 1u);
}

TEST_F(AnimationTest, AKeyStopsTheCollectorThenRestartsInTableModeOrReturnsToThePromptInHybridMode) {
  for (bool hybrid : {false, true}) {
    SCOPED_TRACE(hybrid ? "hybrid" : "table");
    Make(hybrid);
    screen_->Resize(100, 30);
    auto frames = std::make_shared<tolvaFrameList>(100);
    frames->Append(Frame("frame A"));
    Play(frames);
    // Lets a few frames pass, so that the key meets a running animation with its next clock
    // message already on its way.
    screen_->Advance(kTolvaFrameInterval * 3);
    ASSERT_FALSE(collector_.done());
    screen_->Key("q");
    EXPECT_TRUE(collector_.done()) << "the key stops the collector";
    EXPECT_FALSE(model_->animation().playing());
    EXPECT_FALSE(screen_->InAltScreen());
    // Table mode ends the program to start it anew; hybrid mode goes back to the prompt and keeps
    // running.
    EXPECT_EQ(screen_->Quit(), !hybrid);
    EXPECT_EQ(model_->shouldRestart(), !hybrid);
    if (hybrid) {
      size_t before = Delivered("renderTolvaFramesMsg");
      // Three intervals would bring three messages if the clock went on. Just the one scheduled
      // before the key arrives, and it schedules no other.
      screen_->Advance(kTolvaFrameInterval * 3);
      EXPECT_EQ(Delivered("renderTolvaFramesMsg"), before + 1) << "the last clock message arrives and ends there";
      EXPECT_NE(screen_->View().find("What's on your mind?"), std::string::npos) << screen_->View();
      EXPECT_EQ(model_->conversation().textarea().Value(), "") << "the key that ended the animation is not typed";
    }
  }
}

TEST_F(AnimationTest, AClockMessageWithoutAStartIsIgnored) {
  Make(false);
  screen_->Resize(100, 30);
  // The false marks a clock message, not a start, such as one that arrives after the animation has
  // ended. It must not bring the screen back.
  screen_->Send(renderTolvaFramesMsg{std::make_shared<tolvaFrameList>(100), false, {}, {}});
  EXPECT_FALSE(model_->animation().playing());
  EXPECT_FALSE(screen_->InAltScreen());
}

}  // namespace
}  // namespace tolva::tui
