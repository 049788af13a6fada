#include "auth/login_server.h"

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace tolva::auth {
namespace {

// The state is a secret shared with the browser; compare it without leaking where it differs.
bool sameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void printServerError(std::string_view what) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  fmt::print(stderr, "{} Error running auth server: {}\n", stamp, what);
  std::fflush(stderr);
}

class LoopbackServer final : public AuthServer {
 public:
  LoopbackServer(std::string state, std::shared_ptr<CodeChannel> codes)
      : state_(std::move(state)), codes_(std::move(codes)) {
    // One request per connection: a browser's idle keep-alive connection must not hold up the
    // shutdown.
    server_.set_keep_alive_max_count(1);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
  }
  ~LoopbackServer() override { Shutdown(); }

  base::Status Start() {
    errno = 0;
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      int err = errno;
      return std::unexpected(base::Error::Wrap("could not find available port",
                                               base::ErrnoError("listen tcp 127.0.0.1:0", err != 0 ? err : EADDRNOTAVAIL)));
    }
    thread_ = std::thread([this] {
      bool clean = server_.listen_after_bind();
      if (!clean && !stopping_.load()) {
        printServerError("the loopback server stopped accepting connections");
        resolve(std::nullopt);
      }
      finished_.store(true);
    });
    return {};
  }

  int Port() const override { return port_; }

  void Shutdown() override {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    // stop() only takes effect once the server runs; wait for that (or for its early end).
    while (!server_.is_running() && !finished_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
    thread_.join();
    resolve(std::nullopt);
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    if (!sameSecret(req.get_param_value("state"), state_)) {
      // Not our browser's answer (any local process or web page can reach this port): refuse
      // it and keep waiting, or anyone could end the sign-in for the user.
      res.status = 400;
      res.set_content(std::string(kInvalidStateText) + "\n", "text/plain; charset=utf-8");
      return;
    }
    std::string code = req.get_param_value("code");
    if (!code.empty()) {
      res.status = 200;
      res.set_content(std::string(kAuthSuccessText) + "\n", "text/plain; charset=utf-8");
      resolve(std::move(code));
      return;
    }
    std::string description = req.get_param_value("error_description");
    res.status = 200;
    res.set_content((description.empty() ? std::string(kAuthFailedText) : description) + "\n",
                    "text/plain; charset=utf-8");
    resolve(std::nullopt);
  }

  // The one-shot guard: only the first outcome reaches the channel.
  void resolve(std::optional<std::string> code) {
    if (resolved_.exchange(true)) return;
    if (code) codes_->Send(std::move(*code));
    codes_->Close();
  }

  const std::string state_;
  const std::shared_ptr<CodeChannel> codes_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> resolved_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
};

}  // namespace

base::Result<AuthServerStart> InitAuthServer(const std::string& state) {
  OAuthConfig config = NewOAuthConfig();
  // One slot: the handler hands the code over and answers the browser at once, whether or not
  // the waiting side is already receiving.
  auto codes = std::make_shared<CodeChannel>(1);
  auto server = std::make_unique<LoopbackServer>(state, codes);
  if (auto st = server->Start(); !st) return std::unexpected(st.error());
  config.RedirectURL = fmt::format("http://127.0.0.1:{}/oauth2callback", server->Port());
  return AuthServerStart{.Config = std::move(config), .Server = std::move(server), .Codes = std::move(codes)};
}

}  // namespace tolva::auth
