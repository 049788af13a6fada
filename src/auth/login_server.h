// The loopback receiver of the browser login: a one-shot HTTP server on 127.0.0.1 that takes
// the authorization code from the identity provider's redirect.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "auth/oauth.h"
#include "base/channel.h"
#include "base/error.h"

namespace tolva::auth {

// What the browser brought back to the receiver: the authorization code, or why the provider
// refused (its error_description, else its error code).
struct CallbackAnswer {
  std::string code;
  std::string refusal;

  bool operator==(const CallbackAnswer&) const = default;
};

// Carries at most one answer, then closes. Closed without one when the server failed or the
// attempt was given up.
using CodeChannel = base::Channel<CallbackAnswer>;

// The texts the browser is shown.
inline constexpr const char* kInvalidStateText = "Invalid state parameter";
inline constexpr const char* kAuthSuccessText = "You have successfully authenticated the app. You may close this tab now.";
inline constexpr const char* kAuthFailedText = "The authentication failed. Please try again.";

// The receiver answers only GET on this path.
inline constexpr const char* kCallbackPath = "/oauth2callback";
// A request body is refused beyond this (the callback has none).
inline constexpr size_t kMaxCallbackBodyBytes = 4096;
// The most one read or write on a connection may wait, and a new connection for its first byte.
inline constexpr std::chrono::seconds kCallbackReadTimeout{2};
// Connections served at once, each on its own thread; more wait for one to end.
inline constexpr size_t kMaxConnectionThreads = 64;

class AuthServer {
 public:
  virtual ~AuthServer() = default;
  virtual int Port() const = 0;
  // Stops accepting connections at once, without waiting for requests in progress (a stalled
  // peer's connection ends at its read timeout). Idempotent.
  virtual void Shutdown() = 0;
};

struct AuthServerStart {
  OAuthConfig Config;  // with the redirect URL http://127.0.0.1:<port>/oauth2callback
  std::unique_ptr<AuthServer> Server;
  std::shared_ptr<CodeChannel> Codes;
};

// Starts the receiver on a free port. Every GET on kCallbackPath is checked against `state`:
// a wrong state answers 400 and is otherwise ignored (the wait goes on); with the right state a
// code is handed over, or the provider's error description is shown and the attempt ends. Only
// the first request with the right state decides; later ones are answered the same way and
// change nothing.
base::Result<AuthServerStart> InitAuthServer(const std::string& state);

}  // namespace tolva::auth
