#include "auth/login_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "auth/login.h"
#include "auth_testing.h"
#include "base/settings.h"
#include "flow/url.h"

namespace tolva::auth::testing {
namespace {

using namespace std::chrono_literals;

const std::string kState = "s3cr3t-state_value=";

// A raw connection to the receiver, for peers no HTTP client would be.
int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// What the receiver sends on `fd` until it closes the connection or `limit` passes.
struct Heard {
  std::string bytes;
  bool closed = false;
  std::chrono::steady_clock::duration after{};
};

Heard Listen(int fd, std::chrono::milliseconds limit) {
  Heard h;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < limit) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      h.closed = true;
      break;
    }
    h.bytes.append(buf, static_cast<size_t>(n));
  }
  h.after = std::chrono::steady_clock::now() - start;
  return h;
}

class LoopbackServer : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    auto started = InitAuthServer(kState);
    ASSERT_TRUE(started) << started.error().message();
    start_ = std::move(*started);
  }
  void TearDown() override {
    if (start_.Server) start_.Server->Shutdown();
    AuthTest::TearDown();
  }

  // A request to the receiver, as the browser would send it after the redirect.
  flow::HttpResponse callback(const std::string& path_and_query) {
    auto resp = flow::NewPlainClient()->Do(
        base::Context(), flow::HttpRequest{.URL = "http://127.0.0.1:" + std::to_string(start_.Server->Port()) + path_and_query});
    EXPECT_TRUE(resp) << (resp ? "" : resp.error().message());
    return resp ? *resp : flow::HttpResponse{};
  }
  std::string q(const std::string& key, const std::string& value) { return key + "=" + flow::QueryEscape(value); }

  AuthServerStart start_;
};

TEST_F(LoopbackServer, RedirectUrlNamesTheListeningPort) {
  EXPECT_EQ(start_.Config.RedirectURL, "http://127.0.0.1:" + std::to_string(start_.Server->Port()) + "/oauth2callback");
  EXPECT_EQ(start_.Config.ClientID, base::GetSettings().OAuthClientId);
  EXPECT_TRUE(start_.Config.RedirectURL.starts_with("http://127.0.0.1:"));
}

TEST_F(LoopbackServer, TheFirstGoodCallbackHandsOverItsCodeOnce) {
  auto r = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "code-1"));
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.Body, "You have successfully authenticated the app. You may close this tab now.\n");
  // A later callback gets the same answer and changes nothing.
  auto again = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "code-2"));
  EXPECT_EQ(again.StatusCode, 200);
  EXPECT_EQ(again.Body, r.Body);
  EXPECT_EQ(start_.Codes->Receive(), (CallbackAnswer{"code-1", {}}));
  EXPECT_EQ(start_.Codes->Receive(), std::nullopt);
}

// Anyone on this machine can reach the port: a callback with the wrong state is refused and
// changes nothing, and the browser's real callback still completes the sign-in.
TEST_F(LoopbackServer, WrongStateIsRefusedAndTheWaitGoesOn) {
  const std::string forged[] = {
      q("state", "other") + "&" + q("code", "c"),
      q("code", "c"),
      q("state", kState + "x") + "&" + q("code", "c"),
      q("state", "other") + "&error=access_denied",
  };
  for (const auto& query : forged) {
    auto r = callback("/oauth2callback?" + query);
    EXPECT_EQ(r.StatusCode, 400) << query;
    EXPECT_EQ(r.Body, "Invalid state parameter\n") << query;
  }
  auto good = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "the-real-one"));
  EXPECT_EQ(good.StatusCode, 200);
  EXPECT_EQ(start_.Codes->Receive(), (CallbackAnswer{"the-real-one", {}}));
}

TEST_F(LoopbackServer, FailedCallbacksEndTheAttemptWithoutACode) {
  struct Case {
    std::string query;
    int status;
    std::string body;
    std::string refusal;
  };
  const Case cases[] = {
      {q("state", kState) + "&error=access_denied&" + q("error_description", "access denied"), 200, "access denied\n",
       "the sign-in was refused: access denied"},
      {q("state", kState) + "&error=server_error", 200, "The authentication failed. Please try again.\n",
       "the sign-in was refused: server_error"},
      {q("state", kState) + "&" + q("error_description", "no\x1b[2J entry"), 200, "no\x1b[2J entry\n",
       "the sign-in was refused: no entry"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    auto r = callback("/oauth2callback?" + c.query);
    EXPECT_EQ(r.StatusCode, c.status) << c.query;
    EXPECT_EQ(r.Body, c.body) << c.query;
    auto client = AuthWithWeb(base::Context(), start_.Config, *start_.Codes, "verifier", deps());
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().message(), c.refusal) << "the provider's reason, not a guess";
    // The attempt is over: a good callback afterwards is answered but hands nothing over.
    callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "late"));
    EXPECT_EQ(start_.Codes->Receive(), std::nullopt);
  }
  EXPECT_TRUE(http_->requests().empty());
}

// The provider's redirect is a GET on the callback path: other paths and methods change
// nothing, also with the right state, and a large body is refused rather than buffered.
TEST_F(LoopbackServer, OnlyAGetOnTheCallbackPathCounts) {
  std::string base = "http://127.0.0.1:" + std::to_string(start_.Server->Port());
  std::string good = q("state", kState) + "&" + q("code", "stolen");
  auto client = flow::NewPlainClient();
  auto other_path = client->Do(base::Context(), flow::HttpRequest{.URL = base + "/favicon.ico?" + good});
  ASSERT_TRUE(other_path);
  EXPECT_EQ(other_path->StatusCode, 404);
  for (std::string body : {good, good + "&pad=" + std::string(100000, 'x')}) {
    auto post = client->Do(base::Context(),
                           flow::HttpRequest{.Method = "POST",
                                             .URL = base + "/oauth2callback?" + good,
                                             .Headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                                             .Body = body});
    if (post) {
      EXPECT_GE(post->StatusCode, 400) << body.size();
    }
  }
  auto real = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "the-real-one"));
  EXPECT_EQ(real.StatusCode, 200);
  EXPECT_EQ(start_.Codes->Receive(), (CallbackAnswer{"the-real-one", {}}));
}

// A peer that connects and says nothing, or trickles its request a byte at a time, holds
// neither the real callback nor the shutdown.
TEST_F(LoopbackServer, StalledPeersHoldNothingUp) {
  int port = start_.Server->Port();
  int silent = Connect(port);
  int trickler = Connect(port);
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    std::string request = "GET /oauth2callback?state=x HTTP/1.1\r\nX-Slow: " + std::string(4000, 'a');
    for (size_t i = 0; i < request.size() && !stop; ++i) {
      if (::send(trickler, &request[i], 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto real = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "in-time"));
  EXPECT_EQ(real.StatusCode, 200);
  EXPECT_EQ(start_.Codes->Receive(), (CallbackAnswer{"in-time", {}}));
  auto begin = std::chrono::steady_clock::now();
  start_.Server->Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
  stop = true;
  trickle.join();
  ::close(silent);
  ::close(trickler);
}

// A body is refused by the size its header announces: one over the cap is answered 413 and
// skipped, never gathered, and one that never comes is given up at the read timeout.
TEST_F(LoopbackServer, AnOversizedBodyIsRefusedWithoutWaitingForIt) {
  std::string head = "POST /oauth2callback?" + q("state", kState) + "&" + q("code", "posted") +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    const char* name;
    std::string request;
  };
  const Case cases[] = {
      {"one byte over, all sent",
       head + "Content-Length: " + std::to_string(kMaxCallbackBodyBytes + 1) + "\r\n\r\n" +
           std::string(kMaxCallbackBodyBytes + 1, 'x')},
      {"a gigabyte announced, nothing sent", head + "Content-Length: 1073741824\r\n\r\n"},
  };
  for (const auto& c : cases) {
    int fd = Connect(start_.Server->Port());
    SendAll(fd, c.request);
    Heard h = Listen(fd, 8s);
    ::close(fd);
    EXPECT_TRUE(h.bytes.starts_with("HTTP/1.1 413 ")) << c.name << ": " << h.bytes;
    EXPECT_LT(h.after, kCallbackReadTimeout + 1500ms) << c.name;
  }
  auto real = callback("/oauth2callback?" + q("state", kState) + "&" + q("code", "the-real-one"));
  EXPECT_EQ(start_.Codes->Receive(), (CallbackAnswer{"the-real-one", {}}));
}

// A connection that says nothing, or stops halfway through its request, is closed at the
// read timeout rather than the library's longer default.
TEST_F(LoopbackServer, AQuietConnectionIsClosedAtTheReadTimeout) {
  for (std::string sent : {"", "GET /oauth2callback?state=x HTTP/1.1\r\nHost: 127"}) {
    int fd = Connect(start_.Server->Port());
    SendAll(fd, sent);
    Heard h = Listen(fd, 8s);
    ::close(fd);
    EXPECT_TRUE(h.closed) << sent;
    EXPECT_EQ(h.bytes.find(" 200 "), std::string::npos) << sent << ": " << h.bytes;  // at most a 400
    EXPECT_GT(h.after, kCallbackReadTimeout - 500ms) << sent;
    EXPECT_LT(h.after, kCallbackReadTimeout + 1500ms) << sent;
  }
}

// More trickling peers than the receiver has workers: the browser's callback still gets
// through, and quitting does not wait for them.
TEST_F(LoopbackServer, AFloodOfTricklersHoldsUpNeitherSignInNorQuitting) {
  int port = start_.Server->Port();
  std::vector<int> fds;
  for (int i = 0; i < 24; ++i) fds.push_back(Connect(port));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    std::string line = "GET /oauth2callback?state=x HTTP/1.1\r\n";
    for (size_t i = 0; !stop; ++i) {
      // One byte every half second on each connection: never silent for the read timeout.
      for (int fd : fds) ::send(fd, &line[i % line.size()], 1, MSG_NOSIGNAL);
      for (int k = 0; k < 10 && !stop; ++k) std::this_thread::sleep_for(50ms);
    }
  });
  std::this_thread::sleep_for(3s);  // past the read timeout: the tricklers are still connected
  auto ctx = base::Context::WithTimeout(base::Context(), 10s);
  auto begin = std::chrono::steady_clock::now();
  auto real = flow::NewPlainClient()->Do(
      ctx, flow::HttpRequest{.URL = "http://127.0.0.1:" + std::to_string(port) + "/oauth2callback?" + q("state", kState) +
                                    "&" + q("code", "through")});
  EXPECT_TRUE(real) << (real ? "" : real.error().message());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  if (real) {
    EXPECT_EQ(start_.Codes->Receive(), (CallbackAnswer{"through", {}}));
  }
  begin = std::chrono::steady_clock::now();
  start_.Server->Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms);
  stop = true;
  trickle.join();
  for (int fd : fds) ::close(fd);
}

TEST_F(LoopbackServer, ShutdownClosesTheChannelAndStopsListening) {
  int port = start_.Server->Port();
  start_.Server->Shutdown();
  start_.Server->Shutdown();
  EXPECT_EQ(start_.Codes->Receive(), std::nullopt);
  auto resp = flow::NewPlainClient()->Do(base::Context(), flow::HttpRequest{.URL = "http://127.0.0.1:" + std::to_string(port) + "/"});
  EXPECT_FALSE(resp);
}

TEST_F(LoopbackServer, WaitingEndsWithTheContext) {
  auto ctx = base::Context::WithCancel(base::Context());
  ctx.cancel();
  auto client = AuthWithWeb(ctx, start_.Config, *start_.Codes, "verifier", deps());
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "authentication failed or was cancelled");
}

}  // namespace
}  // namespace tolva::auth::testing
