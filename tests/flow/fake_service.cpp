/*
 * Answers HTTP requests on a loopback port from a background thread, using replies looked up by
 * method and path. The constructor returns only once the server is running; after that handle()
 * records each GET or POST it receives, picks a reply and produces it whole, late or without end.
 * Test threads and server threads share the Impl state, which is guarded by one mutex. The
 * destructor reports scripted replies that were never requested, wakes waiting handlers and then
 * stops the server.
 */
#include "fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <optional>
#include <thread>

namespace tolva::flow::testing {

struct FakeService::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Guards released, replies, hits, fallback and received. It isn't recursive, so waitForRelease()
  // must not be called with it held.
  mutable std::mutex mu;
  std::condition_variable released_cv;
  // Goes from false to true once, in the destructor, and is the condition that both kinds of
  // waiting answer check.
  bool released = false;
  std::map<std::string, Reply> replies;
  std::map<std::string, int> hits;
  std::optional<Reply> fallback;
  std::vector<ReceivedRequest> received;

  // Waits until the service shuts down; what a stalled answer does.
  void waitForRelease() {
    std::unique_lock lock(mu);
    released_cv.wait(lock, [&] { return released; });
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest got{req.method, req.target, req.path, {}, {}, req.body};
    // Repeated names collapse to one entry here, because each assignment overwrites the one
    // before.
    for (const auto& [k, v] : req.params) got.query[k] = v;
    for (const auto& [k, v] : req.headers) got.headers[k] = v;
    Reply reply{404, "unexpected request", "text/plain"};
    // Must have the same form as the key built in On(), for example "GET /v1/rindle/tasks". The
    // query isn't part of it.
    std::string key = req.method + " " + req.path;
    bool scripted = false;
    {
      // The request is recorded before any reply is produced, so Received() shows it even while
      // its answer stalls. The reply is copied out so that the lock can be dropped before a wait
      // or a send.
      std::lock_guard lock(mu);
      received.push_back(got);
      if (auto it = replies.find(key); it != replies.end()) {
        reply = it->second;
        scripted = true;
        // Only replies set with On() are counted; the fallback may go unused without failing the
        // test.
        ++hits[key];
      } else if (fallback) {
        reply = *fallback;
        scripted = true;
      }
    }
    // A request nobody scripted is a fault of the code under test (or of the test): say so
    // instead of letting a quiet 404 pass for an expected failure.
    if (!scripted) ADD_FAILURE() << "the fake service got an unscripted request: " << req.method << " " << req.target;
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value);
    switch (reply.kind) {
      case Reply::Kind::Whole:
        res.set_content(reply.body, reply.content_type.c_str());
        break;
      case Reply::Kind::Stall:
        // Blocks this handler, so the client gets neither status nor headers until the service
        // shuts down.
        waitForRelease();
        res.set_content(reply.body, reply.content_type.c_str());
        break;
      case Reply::Kind::EndlessBody:
        // The server calls this provider repeatedly after handle() has returned, so the body is
        // captured by value. Each call sends one copy and waits up to 50 ms, which limits the
        // rate: a 64 KiB body passes 1 MiB after about 16 calls. Returning false on release ends
        // the stream.
        res.set_chunked_content_provider(reply.content_type, [this, body = reply.body](size_t, httplib::DataSink& sink) {
          sink.write(body.data(), body.size());
          std::unique_lock lock(mu);
          released_cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return released; });
          return !released;
        });
        break;
    }
  }
};

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  // Binding happens before the thread starts, so the port is known by the time BaseURL() can be
  // called.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so do not hand out a server before that.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
  {
    std::lock_guard lock(impl_->mu);
    for (const auto& [key, reply] : impl_->replies) {
      // Indexing hits creates a zero entry for a key that was never requested, which is exactly
      // the case reported.
      if (impl_->hits[key] == 0) ADD_FAILURE() << "the fake service was told how to answer " << key << " but never asked";
    }
  }
  {
    std::lock_guard lock(impl_->mu);
    // Set under the lock so that a handler about to wait can't miss the change. Waiters must be
    // woken before stop() and join(), otherwise a stalled handler would keep the server thread
    // from finishing.
    impl_->released = true;
  }
  impl_->released_cv.notify_all();
  impl_->server.stop();
  impl_->thread.join();
}

std::string FakeService::BaseURL() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeService::On(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(impl_->mu);
  // A second call for the same key replaces the reply but keeps its hit count, so a request
  // answered by the earlier reply still counts as asked.
  impl_->replies[method + " " + path] = std::move(reply);
}

void FakeService::OnAnyOther(Reply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(reply);
}

// Returns a copy, so a caller can inspect the list while handlers go on appending to it.
std::vector<ReceivedRequest> FakeService::Received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}

int UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing leaves the port at 0, which asks the kernel to choose one; getsockname then reads back
  // the choice.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

base::Result<HttpResponse> TokenClient::Do(const base::Context& ctx, HttpRequest request) {
  // A non-empty fail_ returns before inner_ is called, so the server sees no request.
  if (!fail_.empty()) return base::Fail(fail_);
  request.Headers.emplace_back("Authorization", "Bearer " + token_);
  return inner_->Do(ctx, std::move(request));
}

}  // namespace tolva::flow::testing
