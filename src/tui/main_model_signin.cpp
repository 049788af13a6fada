// The application model's sign-in window and animation screen.
#include <fmt/format.h>

#include <thread>

#include "auth/login.h"
#include "auth/login_dialogue.h"
#include "base/channel.h"
#include "base/log.h"
#include "fs/browser.h"
#include "styling/ansi.h"
#include "styling/join.h"
#include "term/key.h"
#include "theme/render.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

constexpr const char* kCancelHint = " esc: cancel sign-in";
constexpr const char* kCancelledText = "Sign-in cancelled.";
constexpr const char* kPressAnyKey = " Press any key to continue";

}  // namespace

// Starts the browser sign-in: the receiver on a loopback port, the authorization URL with the
// state and a PKCE challenge, the browser sent there, and the window that waits for the code.
term::Cmd MainModel::logIn() {
  if (inLoginWindow) return nullptr;
  auto failed = [this](const base::Error& err) {
    std::string text = theme::RenderError(fmt::format("Failed to start login process: {}", err.message()), attr_->Theme,
                                          attr_->Width);
    return term::Println(text + "\n");
  };
  auto started = auth::StartBrowserLogin(signIn.initAuthServer);
  if (!started) return failed(started.error());

  std::string url = started->URL;
  loginURL_ = url;
  loginTip = auth::BrowserLoginMessage(url, std::nullopt);
  inLoginWindow = true;
  auto ctx = term::NewOperation();
  loginCancel_ = [ctx] { ctx.cancel(); };
  loginReceiver_ = std::make_shared<loginReceiver>(std::move(started->Receiver.Server));

  auto open = deps_.openBrowser;
  term::Cmd browser = [open, url]() -> term::Msg {
    base::Status st = open ? open(url) : fs::OpenBrowser(url);
    return loginBrowserOpenedMsg{st ? std::nullopt : std::optional<base::Error>(st.error())};
  };
  oauthLoggingInMsg waiting{started->Receiver.Config, loginReceiver_, started->Receiver.Codes,
                            std::move(started->Verifier), ctx};
  term::Cmd wait = [waiting]() -> term::Msg { return waiting; };
  return term::Sequence(term::EnterAltScreen(), term::Batch(std::move(browser), std::move(wait)));
}

// While the window is open only its own messages count; esc and ctrl+c end it.
term::Cmd MainModel::loginWindowUpdate(const term::Msg& msg) {
  if (const auto* waiting = msg.as<oauthLoggingInMsg>()) return waitForLogin(*waiting);
  if (const auto* done = msg.as<oauthLoggedInMsg>()) return loggedIn(*done);
  if (const auto* opened = msg.as<loginBrowserOpenedMsg>()) {
    loginTip = auth::BrowserLoginMessage(loginURL_, opened->err);
    return nullptr;
  }
  if (const auto* key = msg.as<term::KeyMsg>(); key && (key->Is("esc") || key->Is("ctrl+c"))) return cancelLogIn();
  return nullptr;
}

// The code exchange runs on a thread of its own; this command waits for it, for the user to
// cancel, or for the program to end, and then shuts the receiver down.
term::Cmd MainModel::waitForLogin(const oauthLoggingInMsg& msg) {
  std::optional<auth::Deps> deps = signIn.auth;
  return [msg, deps]() -> term::Msg {
    auto result = std::make_shared<base::Channel<oauthLoggedInMsg>>(1);
    // Detached: after a cancel it ends by itself, as the receiver's shutdown closes the code
    // channel and the context stops the exchange.
    std::thread([msg, deps, result] {
      auto client = auth::AuthWithWeb(msg.ctx, msg.config, *msg.ch, msg.verifier, deps ? *deps : auth::DefaultDeps());
      result->Send(client ? oauthLoggedInMsg{*client, std::nullopt} : oauthLoggedInMsg{nullptr, client.error()});
    }).detach();

    auto wait = base::Context::WithCancel(msg.ctx);
    auto stop = term::CommandContext().onDone([wait] { wait.cancel(); });
    auto got = result->Receive(wait);
    msg.server->Shutdown();
    if (!got || msg.ctx.done()) {
      log::Info("oauthLogin is cancelled");
      return {};
    }
    log::Debug("Sending message", "oauthLoggedInMsg.err", got->err);
    return std::move(*got);
  };
}

// The sign-in has ended: the new client goes into the shared request configuration; in table
// mode the sessions are listed with it and the animation plays.
term::Cmd MainModel::loggedIn(const oauthLoggedInMsg& msg) {
  inLoginWindow = false;
  loginCancel_ = nullptr;
  loginReceiver_.reset();
  std::vector<term::Cmd> cmds = {term::ExitAltScreen()};
  if (msg.err) {
    cmds.push_back(term::Println(theme::RenderError(msg.err->message(), attr_->Theme, attr_->Width) + "\n"));
    return term::Sequence(std::move(cmds));
  }
  attr_->RequestConfig.Client = msg.client;
  if (!hybrid_) {
    cmds.push_back(Yield<fetchTasksMsg>());
    slashCmdPtr animation = signIn.animation ? signIn.animation : tolvaCommand();
    cmds.push_back(animation->Render(term::NewOperation(), attr_->Theme, attr_->Width));
  }
  return term::Sequence(std::move(cmds));
}

// The user gave up waiting (closed the tab, or the browser never came): the exchange is
// cancelled and the receiver shut down, so nothing can complete this sign-in any more.
term::Cmd MainModel::cancelLogIn() {
  log::Info("oauthLogin is cancelled by the user");
  inLoginWindow = false;
  if (loginCancel_) loginCancel_();
  loginCancel_ = nullptr;
  std::shared_ptr<loginReceiver> receiver = std::move(loginReceiver_);
  term::Cmd shutdown = [receiver]() -> term::Msg {
    if (receiver) receiver->Shutdown();
    return {};
  };
  return term::Sequence(term::ExitAltScreen(), term::Println(std::string(kCancelledText) + "\n"), std::move(shutdown));
}

std::string MainModel::loginWindowView() const {
  return theme::RenderHelp(loginTip, attr_->Theme, attr_->Width) + "\n" +
         theme::RenderHelp(kCancelHint, attr_->Theme, attr_->Width);
}

// The animation: the first message opens the screen, later ones are its clock; any key ends it.
term::Cmd MainModel::tolvaFramesUpdate(const term::Msg& msg) {
  if (msg.is<term::KeyMsg>()) {
    inTolvaFrames = false;
    if (cancelFunc_) cancelFunc_();
    cancelFunc_ = nullptr;
    tolvaFrames_.reset();
    return term::Sequence(term::ExitAltScreen(), Yield<restartTolvaMsg>());
  }
  const auto& frames = *msg.as<renderTolvaFramesMsg>();
  if (frames.firstTime) {
    if (inTolvaFrames) {
      // One animation at a time: the later one's collector is not needed.
      if (frames.cancelFunc) frames.cancelFunc();
      return nullptr;
    }
    inTolvaFrames = true;
    tolvaFrames_ = frames.frames;
    tolvaFrameCounter = 0;
    cancelFunc_ = frames.cancelFunc;
    return term::Sequence(term::EnterAltScreen(), nextTolvaFrame());
  }
  // A clock message of an animation that has ended, or of an earlier one.
  if (!inTolvaFrames || frames.frames != tolvaFrames_) return nullptr;
  ++tolvaFrameCounter;
  if (tolvaFrameCounter >= tolvaFrames_->Size()) tolvaFrameCounter = 0;
  return nextTolvaFrame();
}

// The next clock message waits in the program's timers until its frame is due, so the
// animation costs one update per frame and nothing in between.
term::Cmd MainModel::nextTolvaFrame() const {
  std::shared_ptr<tolvaFrameList> frames = tolvaFrames_;
  return term::Tick(kTolvaFrameInterval, [frames](std::chrono::system_clock::time_point now) {
    return term::Msg(renderTolvaFramesMsg{frames, false, now, nullptr});
  });
}

std::string MainModel::tolvaFramesView() const {
  size_t n = tolvaFrames_ ? tolvaFrames_->Size() : 0;
  if (n == 0) return kPressAnyKey;
  std::optional<std::string> frame = tolvaFrames_->At(tolvaFrameCounter < n ? tolvaFrameCounter : 0);
  // The frames come from the network: none of their escape sequences (screen clearing, cursor
  // moves, colours that would stop at the first line) reach the terminal; the style colours them.
  std::string drawn = attr_->Theme.TolvaLogoStyle.Render(styling::StripTerminalControls(frame.value_or("")));
  return styling::JoinVertical(styling::Left, drawn, kPressAnyKey);
}

}  // namespace tolva::tui
