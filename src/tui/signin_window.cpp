// The sign-in window: the browser flow of `tolva login` inside the interface.
#include <fmt/format.h>

#include "auth/login.h"
#include "auth/login_dialogue.h"
#include "base/log.h"
#include "fs/browser.h"
#include "styling/ansi.h"
#include "term/operation.h"
#include "term/key.h"
#include "theme/render.h"
#include "tui/signin.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

constexpr const char* kCancelHint = " esc: cancel sign-in";
constexpr const char* kCancelledText = "Sign-in cancelled.";

}  // namespace

// Starts the browser sign-in: the receiver on a loopback port, the authorization URL with the
// state and a PKCE challenge, the browser sent there, and the window that waits for the code.
term::Cmd signInWindow::Start() {
  if (open_) return nullptr;
  auto started = auth::StartBrowserLogin(deps_.initAuthServer);
  if (!started) {
    std::string text = theme::RenderError(fmt::format("Failed to start login process: {}", started.error().message()),
                                          attr_->Theme, attr_->Width);
    return term::Println(text + "\n");
  }

  std::string url = started->URL;
  url_ = url;
  tip_ = auth::BrowserLoginMessage(url, std::nullopt);
  open_ = true;
  op_ = term::NewOperation();
  base::Context ctx = op_.context();
  receiver_ = std::make_shared<loginReceiver>(std::move(started->Receiver.Server));

  term::Cmd browser = [open = openBrowser_, url]() -> term::Msg {
    base::Status st = open ? open(url) : fs::OpenBrowser(url);
    return loginBrowserOpenedMsg{st ? std::nullopt : std::optional<base::Error>(st.error())};
  };
  oauthLoggingInMsg waiting{started->Receiver.Config, receiver_, started->Receiver.Codes, std::move(started->Verifier),
                            ctx};
  term::Cmd wait = [waiting]() -> term::Msg { return waiting; };
  return term::Sequence(term::EnterAltScreen(), term::Batch(std::move(browser), std::move(wait)));
}

// While the window is open only its own messages count; esc and ctrl+c end it.
term::Cmd signInWindow::Update(const term::Msg& msg) {
  if (const auto* waiting = msg.as<oauthLoggingInMsg>()) return waitForLogin(*waiting);
  if (const auto* done = msg.as<oauthLoggedInMsg>()) return loggedIn(*done);
  if (const auto* opened = msg.as<loginBrowserOpenedMsg>()) {
    tip_ = auth::BrowserLoginMessage(url_, opened->err);
    return nullptr;
  }
  if (const auto* key = msg.as<term::KeyMsg>(); key && (key->Is("esc") || key->Is("ctrl+c"))) return cancel();
  return nullptr;
}

// Waits for the code and exchanges it, until the user cancels or the program ends (the wait
// watches the operation's context, a child of the program's), then shuts the receiver down.
term::Cmd signInWindow::waitForLogin(const oauthLoggingInMsg& msg) const {
  std::optional<auth::Deps> deps = deps_.auth;
  return [msg, deps]() -> term::Msg {
    auto client = auth::AuthWithWeb(msg.ctx, msg.config, *msg.ch, msg.verifier, deps ? *deps : auth::DefaultDeps());
    msg.server->Shutdown();
    if (msg.ctx.done()) {
      log::Info("oauthLogin is cancelled");
      return {};
    }
    oauthLoggedInMsg done = client ? oauthLoggedInMsg{*client, std::nullopt} : oauthLoggedInMsg{nullptr, client.error()};
    log::Debug("Sending message", "oauthLoggedInMsg.err", done.err);
    return done;
  };
}

// The sign-in has ended: the new client goes into the shared request configuration, and the
// model is told, so that what follows a sign-in (the table's listing, the animation) starts.
term::Cmd signInWindow::loggedIn(const oauthLoggedInMsg& msg) {
  open_ = false;
  op_ = term::Operation();
  receiver_.reset();
  if (msg.err) {
    return term::Sequence(term::ExitAltScreen(),
                          term::Println(theme::RenderError(msg.err->message(), attr_->Theme, attr_->Width) + "\n"));
  }
  attr_->RequestConfig.Client = msg.client;
  return term::Sequence(term::ExitAltScreen(), Yield<signedInMsg>());
}

// The user gave up waiting (closed the tab, or the browser never came): the exchange is
// cancelled and the receiver shut down, so nothing can complete this sign-in any more.
term::Cmd signInWindow::cancel() {
  log::Info("oauthLogin is cancelled by the user");
  open_ = false;
  op_.reset();
  std::shared_ptr<loginReceiver> receiver = std::move(receiver_);
  term::Cmd shutdown = [receiver]() -> term::Msg {
    if (receiver) receiver->Shutdown();
    return {};
  };
  return term::Sequence(term::ExitAltScreen(), term::Println(std::string(kCancelledText) + "\n"), std::move(shutdown));
}

std::string signInWindow::View() const {
  const theme::Theme& t = attr_->Theme;
  std::string tip = theme::RenderHelp(tip_, t, attr_->Width);
  // The address stays one line, however wide: the screen lets the terminal wrap it, so that
  // selecting it copies it whole, where a wrapped copy would break it at every line end.
  if (size_t at = url_.empty() ? std::string::npos : tip_.find(url_); at != std::string::npos) {
    std::string before(tip_.substr(0, at)), after(tip_.substr(at + url_.size()));
    if (before.ends_with('\n')) before.pop_back();
    if (after.starts_with('\n')) after.erase(0, 1);
    tip = theme::RenderHelp(before, t, attr_->Width) + "\n" + t.HelpStyle.Render(styling::Sanitize(url_)) + "\n" +
          theme::RenderHelp(after, t, attr_->Width);
  }
  return tip + "\n" + theme::RenderHelp(kCancelHint, t, attr_->Width);
}

}  // namespace tolva::tui
