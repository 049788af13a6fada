#include "auth/login_server.h"

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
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

// Each connection on a thread of its own, up to kMaxConnectionThreads at once. The library's
// pool has eight workers and its reads have no overall deadline: eight peers that trickle a
// byte now and then would hold them all and the browser's callback would wait behind them.
// Here a slow peer holds only its own thread. Past the limit, connections wait for a thread.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    if (live_ >= kMaxConnectionThreads) {
      waiting_.push_back(std::move(fn));
      return;
    }
    ++live_;
    try {
      // A copy: should the thread fail to start, `fn` is still here to wait for one.
      std::thread([this, first = fn]() mutable { run(std::move(first)); }).detach();
    } catch (const std::system_error&) {
      --live_;  // no thread to be had: a running one takes it when done, or the shutdown does
      waiting_.push_back(std::move(fn));
    }
  }

  // The listener ends only once every connection has: they use the server.
  void shutdown() override {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return live_ == 0; });
    // Connections no thread ever took still need closing: the server does that as it handles them.
    while (!waiting_.empty()) {
      auto fn = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

 private:
  void run(std::function<void()> fn) {
    for (;;) {
      fn();
      std::lock_guard lock(mu_);
      if (waiting_.empty()) {
        --live_;
        idle_.notify_all();
        return;
      }
      fn = std::move(waiting_.front());
      waiting_.pop_front();
    }
  }

  std::mutex mu_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> waiting_;
  size_t live_ = 0;
};

// What the request handler and the listener thread share; it outlives the LoopbackServer when
// Shutdown leaves a worker behind with a stalled peer.
struct Receiver {
  Receiver(std::string s, std::shared_ptr<CodeChannel> c) : state(std::move(s)), codes(std::move(c)) {}

  // The one-shot guard: only the first outcome reaches the channel.
  void resolve(std::optional<CallbackAnswer> answer) {
    if (resolved.exchange(true)) return;
    if (answer) codes->Send(std::move(*answer));
    codes->Close();
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    if (!sameSecret(req.get_param_value("state"), state)) {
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
      resolve(CallbackAnswer{std::move(code), {}});
      return;
    }
    std::string description = req.get_param_value("error_description");
    res.status = 200;
    res.set_content((description.empty() ? std::string(kAuthFailedText) : description) + "\n",
                    "text/plain; charset=utf-8");
    std::string error = req.get_param_value("error");
    resolve(CallbackAnswer{{}, !description.empty() ? description : !error.empty() ? error : "no reason given"});
  }

  const std::string state;
  const std::shared_ptr<CodeChannel> codes;
  std::atomic<bool> resolved{false};
  httplib::Server server;
  std::atomic<bool> stopping{false};
  std::atomic<bool> finished{false};
};

class LoopbackServer final : public AuthServer {
 public:
  LoopbackServer(std::string state, std::shared_ptr<CodeChannel> codes)
      : r_(std::make_shared<Receiver>(std::move(state), std::move(codes))) {
    httplib::Server& server = r_->server;
    // One request per connection: a browser's idle keep-alive connection must not hold up the
    // shutdown.
    server.set_keep_alive_max_count(1);
    server.new_task_queue = [] { return new ConnectionThreads(); };
    // The provider redirects the browser with a GET and everything in the query; nothing else
    // is answered, and nothing a sender trickles in holds a worker for long.
    server.set_payload_max_length(kMaxCallbackBodyBytes);
    // A connection that sends nothing at all waits on the keep-alive timeout, not the read one.
    server.set_keep_alive_timeout(kCallbackReadTimeout.count());
    server.set_read_timeout(kCallbackReadTimeout.count(), 0);
    server.set_write_timeout(kCallbackReadTimeout.count(), 0);
    Receiver* receiver = r_.get();
    server.Get(kCallbackPath, [receiver](const httplib::Request& req, httplib::Response& res) { receiver->handle(req, res); });
  }
  ~LoopbackServer() override { Shutdown(); }

  base::Status Start() {
    errno = 0;
    port_ = r_->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      int err = errno;
      return std::unexpected(base::Error::Wrap("could not find available port",
                                               base::ErrnoError("listen tcp 127.0.0.1:0", err != 0 ? err : EADDRNOTAVAIL)));
    }
    thread_ = std::thread([r = r_] {
      bool clean = r->server.listen_after_bind();
      if (!clean && !r->stopping.load()) {
        printServerError("the loopback server stopped accepting connections");
        r->resolve(std::nullopt);
      }
      r->finished.store(true);
    });
    return {};
  }

  int Port() const override { return port_; }

  void Shutdown() override {
    if (!thread_.joinable()) return;
    r_->stopping.store(true);
    // stop() only takes effect once the server runs; wait for that (or for its early end).
    while (!r_->server.is_running() && !r_->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r_->server.stop();
    // The listener ends once its workers have; a peer that stalls or trickles keeps one busy
    // until the read timeout, and neither sign-in nor quitting waits for that: the thread
    // keeps what it uses alive and ends on its own.
    thread_.detach();
    r_->resolve(std::nullopt);
  }

 private:
  std::shared_ptr<Receiver> r_;
  int port_ = 0;
  std::thread thread_;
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
