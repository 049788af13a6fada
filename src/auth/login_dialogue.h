// The command-line dialogue around the two login flows: what is printed, where the browser is
// sent and how the pasted code is read. Side effects come in as callbacks.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "auth/client.h"
#include "auth/login_server.h"
#include "base/error.h"

namespace tolva::auth {

struct LoginIO {
  std::function<void(std::string_view)> print;                   // standard output
  std::function<base::Result<std::string>()> read_code;          // the pasted code
  std::function<base::Status(std::string_view url)> open_browser;
};

// A browser sign-in under way: its loopback receiver, the PKCE verifier the code exchange needs,
// and the authorization URL (with the state and the verifier's challenge) to open.
struct BrowserLoginStart {
  AuthServerStart Receiver;
  std::string Verifier;
  std::string URL;
};
using InitAuthServerFunc = std::function<base::Result<AuthServerStart>(const std::string& state)>;
// Draws the state and the verifier and starts the receiver through `init` (InitAuthServer when
// empty). Fails with the receiver's error, or when no verifier could be drawn.
base::Result<BrowserLoginStart> StartBrowserLogin(const InitAuthServerFunc& init = {});

// What the browser flow tells the user while it waits: where to sign in, and why the browser did
// not open when it did not (`browserErr`), then that it waits.
std::string BrowserLoginMessage(std::string_view url, const std::optional<base::Error>& browserErr);

// The browser flow: loopback receiver, browser sent to the authorization page, wait for the code.
base::Status BrowserLogin(const LoginIO& io, const Deps& deps);
// The manual flow: the URL printed, the code pasted, PKCE protecting the exchange.
base::Status ManualLogin(const LoginIO& io, const Deps& deps);

}  // namespace tolva::auth
