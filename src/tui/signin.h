// Signing in from inside the interface: the browser flow of `tolva login` (loopback receiver,
// PKCE, the same exchange and token storage) with the interface's window around it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth/client.h"
#include "auth/login_server.h"
#include "auth/oauth.h"
#include "base/context.h"
#include "base/error.h"
#include "flow/http_client.h"
#include "term/commands.h"
#include "term/operation.h"
#include "tui/palette.h"
#include "tui/shared.h"

namespace tolva::tui {

// The loopback receiver of one sign-in. Whoever is done with it first shuts it down: the wait
// for the code when it ends, or the user cancelling; the second call waits for the first.
class loginReceiver {
 public:
  explicit loginReceiver(std::unique_ptr<auth::AuthServer> server) : server_(std::move(server)) {}
  void Shutdown() {
    std::call_once(once_, [this] {
      if (server_) server_->Shutdown();
    });
  }

 private:
  std::unique_ptr<auth::AuthServer> server_;
  std::once_flag once_;
};

// The receiver runs and the browser was sent to the authorization page: wait for the code.
struct oauthLoggingInMsg {
  auth::OAuthConfig config;
  std::shared_ptr<loginReceiver> server;
  std::shared_ptr<auth::CodeChannel> ch;
  std::string verifier;  // PKCE: the challenge of the authorization URL was made from it
  base::Context ctx;     // ends when the user cancels the sign-in
};

// How the sign-in ended: a client for the new token, or why not.
struct oauthLoggedInMsg {
  std::shared_ptr<flow::HttpClient> client;
  std::optional<base::Error> err;
};

// The browser opener has returned; `err` when it could not open the page.
struct loginBrowserOpenedMsg {
  std::optional<base::Error> err;
};

// What sign-in reaches outside the program through; tests put fakes here.
struct signInDeps {
  // auth::InitAuthServer when empty.
  std::function<base::Result<auth::AuthServerStart>(const std::string& state)> initAuthServer;
  // The token endpoint's transport and the token storage; auth::DefaultDeps() when unset.
  std::optional<auth::Deps> auth;
  // What plays after a sign-in in table mode; "/tolva" when null.
  slashCmdPtr animation;
  // Forgets the stored token on sign-out; auth::RemoveSavedToken when empty.
  std::function<void()> forgetToken;
};

// The sign-in has ended with a new client, already in the shared request configuration.
struct signedInMsg {};

// The sign-in window: while the browser flow waits for its code, the alternate screen shows
// where the browser was sent and how to give up. It takes every message while it is open.
class signInWindow {
 public:
  using browserOpener = std::function<base::Status(std::string_view)>;
  signInWindow(SharedAttr& attr, browserOpener openBrowser) : attr_(&attr), openBrowser_(std::move(openBrowser)) {}

  // Opens the window and starts the flow; nothing when a sign-in is already in progress.
  term::Cmd Start();
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

  bool open() const { return open_; }
  // What the window tells the user: where the browser was sent, and whether it opened.
  const std::string& tip() const { return tip_; }
  const signInDeps& deps() const { return deps_; }
  void setDeps(signInDeps deps) { deps_ = std::move(deps); }

 private:
  term::Cmd waitForLogin(const oauthLoggingInMsg& msg) const;
  term::Cmd loggedIn(const oauthLoggedInMsg& msg);
  term::Cmd cancel();

  SharedAttr* attr_;
  browserOpener openBrowser_;
  signInDeps deps_;
  bool open_ = false;
  std::string tip_;
  std::string url_;                                // where the browser was sent
  term::Operation op_;                             // the exchange in progress
  std::shared_ptr<loginReceiver> receiver_;        // its loopback receiver
};

}  // namespace tolva::tui
