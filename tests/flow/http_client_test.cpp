/*
 * Exercises the plain HttpClient over real sockets, and SetSafetyLimits against a fake setopt
 * function. The client tests script a FakeService, call Do() and check two separate outcomes: a
 * failed result when the exchange breaks down, and a response that may carry a ReadError when only
 * the body was cut short. Error statuses count as responses. The SetSafetyLimits test needs no
 * network: it records in a log which options were set and makes chosen ones fail.
 */
#include "flow/http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <map>

#include "fake_service.h"
#include "flow/curl_api.h"

namespace tolva::flow {
namespace {

using testing::FakeService;
using testing::Reply;

class HttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<HttpClient> client_ = NewPlainClient();
  FakeService service_;
  base::Context ctx_;
};

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
  service_.On("GET", "/old", Reply{302, "", "text/plain", {{"Location", "/new"}}});
  service_.On("GET", "/new", Reply{200, "arrived", "text/plain"});

  auto stay = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/old"});
  ASSERT_TRUE(stay) << stay.error().message();
  EXPECT_EQ(stay->StatusCode, 302);
  // One recorded request shows that the client stopped at the 302 and didn't fetch /new.
  EXPECT_EQ(service_.Received().size(), 1u);

  auto follow = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/old", .FollowRedirects = true});
  ASSERT_TRUE(follow) << follow.error().message();
  EXPECT_EQ(follow->StatusCode, 200);
  EXPECT_EQ(follow->Body, "arrived");
  EXPECT_FALSE(follow->ReadError);
}

TEST_F(HttpClientTest, RedirectsAreCappedAndNeverLeaveHttps) {
  // The page redirects to itself, so only the client's cap can end the chain. Reaching the cap
  // fails the whole call instead of returning the last 302.
  service_.On("GET", "/loop", Reply{302, "", "text/plain", {{"Location", "/loop"}}});
  auto loop = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/loop", .FollowRedirects = true});
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message().find("stopped after 5 redirects"), std::string::npos) << loop.error().message();
  EXPECT_EQ(service_.Received().size(), 6u);  // the request and five redirects

  // A request that starts on https may only be redirected to https, whatever the letter case of
  // its scheme, while one that starts on http may go to either.
  EXPECT_STREQ(RedirectProtocols("https://releases.example/x"), "https");
  EXPECT_STREQ(RedirectProtocols("HTTPS://releases.example/x"), "https");
  EXPECT_STREQ(RedirectProtocols("http://127.0.0.1:8765/x"), "http,https");
}

TEST_F(HttpClientTest, BodiesAreCapped) {
  service_.On("GET", "/big", Reply{200, std::string(5000, 'x'), "text/plain"});
  // The limit is inclusive: 5000 bytes pass a cap of 5000. Over the cap, Do() still succeeds and
  // the problem is reported in ReadError.
  auto fits = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/big", .MaxBodyBytes = 5000});
  ASSERT_TRUE(fits);
  EXPECT_FALSE(fits->ReadError);
  auto big = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/big", .MaxBodyBytes = 4096});
  ASSERT_TRUE(big) << big.error().message();
  ASSERT_TRUE(big->ReadError);
  EXPECT_EQ(big->ReadError->message(), "the answer is larger than the 4096 bytes accepted");

  // This body is sent in chunks with no announced length, so the cap has to act on what has
  // arrived. The size check below makes sure that no more than the limit was kept.
  service_.On("GET", "/endless", Reply{200, std::string(64 << 10, 'y'), "text/plain", {}, Reply::Kind::EndlessBody});
  auto endless = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/endless", .MaxBodyBytes = 1 << 20});
  ASSERT_TRUE(endless) << endless.error().message();
  ASSERT_TRUE(endless->ReadError);
  EXPECT_EQ(endless->ReadError->message(), "the answer is larger than the 1 MiB accepted");
  EXPECT_LE(endless->Body.size(), size_t{1} << 20);
}

TEST_F(HttpClientTest, AStalledExchangeIsGivenUp) {
  // The reply is held until service_ is destroyed, after the test body, so only StallLimit can end
  // this call. The 8 s bound leaves slack over the 1 s limit for a slow machine.
  service_.On("GET", "/stall", Reply{200, "late", "text/plain", {}, Reply::Kind::Stall});
  auto start = std::chrono::steady_clock::now();
  auto stalled = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/stall", .StallLimit = std::chrono::seconds(1)});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  ASSERT_FALSE(stalled);
  EXPECT_NE(stalled.error().message().find("the transfer stalled: nothing arrived for 1 s"), std::string::npos)
      << stalled.error().message();
}

// A server that accepts the connection and never speaks holds the TLS handshake: the connect
// phase is bounded by the stall limit too, not by libcurl's default of 300 s.
TEST_F(HttpClientTest, AServerThatNeverSpeaksIsGivenUpWithinTheStallLimit) {
  // A bare socket is used because FakeService would accept and answer. The https URL makes the
  // client open a TLS handshake that gets no reply.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still 0 at this point, so bind lets the kernel choose one and getsockname
  // fetches it for the URL.
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);  // the kernel completes the handshake; nobody ever answers
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v1/tasks";
  // The deadline only keeps a failing run short.
  auto ctx = base::Context::WithTimeout(ctx_, std::chrono::seconds(20));
  auto start = std::chrono::steady_clock::now();
  auto resp = client_->Do(ctx, HttpRequest{.URL = url, .StallLimit = std::chrono::seconds(1)});
  auto took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  ASSERT_FALSE(resp);
  // Well below the 20 s deadline, so passing means that the stall limit ended the call and not the
  // context.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(resp.error().message().find("the transfer stalled: nothing arrived for 1 s"), std::string::npos)
      << resp.error().message();
}

// What a fake library records of the options it was given; `refused` options fail.
struct SetoptLog {
  std::map<int, long> longs;
  std::map<int, std::string> texts;
  std::vector<int> refused;
};
// FakeSetopt has to match the library's C signature, which leaves no room for a log argument, so
// it finds the log here. Point this at a live log before each SetSafetyLimits call, as it is
// dereferenced unchecked.
SetoptLog* g_setopt = nullptr;

CURLcode FakeSetopt(CURL*, CURLoption option, ...) {
  if (std::find(g_setopt->refused.begin(), g_setopt->refused.end(), option) != g_setopt->refused.end()) {
    return CURLE_UNKNOWN_OPTION;
  }
  va_list args;
  va_start(args, option);
  // libcurl encodes the argument type in the option's number range, and va_arg must read exactly
  // the type that was passed. The highest range is tested first because an off_t option also
  // exceeds CURLOPTTYPE_OBJECTPOINT. The branches fit only options that take a long, a string or a
  // curl_off_t.
  if (option >= CURLOPTTYPE_OFF_T) {
    g_setopt->longs[option] = static_cast<long>(va_arg(args, curl_off_t));
  } else if (option >= CURLOPTTYPE_OBJECTPOINT) {
    // Copied into a std::string, so the log doesn't depend on how long the caller's text lives.
    g_setopt->texts[option] = va_arg(args, const char*);
  } else {
    g_setopt->longs[option] = va_arg(args, long);
  }
  va_end(args);
  return CURLE_OK;
}

// A libcurl older than 7.85 does not know the text form of the protocol lists: the bit masks
// take their place, and a limit that cannot be set at all stops the transfer.
TEST(SetSafetyLimits, OlderLibrariesGetTheBitMasksAndRefusalsFail) {
  CurlApi api{};
  api.easy_setopt = &FakeSetopt;
  // Both are options of the long kind, so FakeSetopt files their masks under longs.
  const int kProtocols = CURLOPTTYPE_LONG + 181, kRedirProtocols = CURLOPTTYPE_LONG + 182;
  {
    SetoptLog log;
    g_setopt = &log;
    ASSERT_TRUE(SetSafetyLimits(api, nullptr, "https://a/x", true, 5, 1024, 2500));
    EXPECT_EQ(log.texts[CURLOPT_PROTOCOLS_STR], "http,https");
    EXPECT_EQ(log.texts[CURLOPT_REDIR_PROTOCOLS_STR], "https");
    // Once the text form is accepted, the mask must not be set as well.
    EXPECT_EQ(log.longs.count(kProtocols), 0u);
    EXPECT_EQ(log.longs[CURLOPT_MAXREDIRS], 5);
    EXPECT_EQ(log.longs[CURLOPT_CONNECTTIMEOUT_MS], 2500);
    // This option counts whole seconds, so the 2500 ms limit is rounded up to 3, while the connect
    // timeout keeps its milliseconds.
    EXPECT_EQ(log.longs[CURLOPT_LOW_SPEED_TIME], 3);
    EXPECT_EQ(log.longs[CURLOPT_MAXFILESIZE_LARGE], 1024);
  }
  for (const char* url : {"https://a/x", "http://a/x"}) {
    SetoptLog log{.refused = {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}};
    g_setopt = &log;
    ASSERT_TRUE(SetSafetyLimits(api, nullptr, url, true, 5, 1024, 1000));
    EXPECT_EQ(log.longs[kProtocols], CURLPROTO_HTTP | CURLPROTO_HTTPS) << url;
    EXPECT_EQ(log.longs[kRedirProtocols], std::string(url).starts_with("https") ? CURLPROTO_HTTPS
                                                                              : CURLPROTO_HTTP | CURLPROTO_HTTPS)
        << url;
  }
  // One further option is refused per round. For kProtocols that means the text form and its
  // replacement have both failed, so no way is left to restrict the protocols.
  for (int option : {kProtocols, static_cast<int>(CURLOPT_MAXREDIRS), static_cast<int>(CURLOPT_CONNECTTIMEOUT_MS)}) {
    SetoptLog log{.refused = {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, option}};
    g_setopt = &log;
    auto st = SetSafetyLimits(api, nullptr, "https://a/x", false, 5, 1024, 1000);
    ASSERT_FALSE(st) << option;
    EXPECT_NE(st.error().message().find("the HTTP library refused the limit CURLOPT_"), std::string::npos);
  }
  // The logs are locals of the blocks above, so the pointer is cleared to avoid leaving it
  // dangling.
  g_setopt = nullptr;
}

TEST_F(HttpClientTest, ErrorStatusesAreResponsesWithTheirHeaders) {
  service_.On("POST", "/p", Reply{503, "busy", "text/plain", {{"Retry-After", "7"}}});
  std::string big(100000, 'x');  // large enough that curl would otherwise wait for "100 Continue"
  auto resp = client_->Do(ctx_, HttpRequest{.Method = "POST", .URL = service_.BaseURL() + "/p",
                                            .Headers = {{"X-Test", "1"}, {"Content-Type", "text/plain"}}, .Body = big});
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->StatusCode, 503);
  EXPECT_EQ(resp->Body, "busy");
  bool retry_after = false;
  // Accumulates over all headers, because others may surround Retry-After in the list.
  for (const auto& [k, v] : resp->Headers) retry_after = retry_after || (k == "Retry-After" && v == "7");
  EXPECT_TRUE(retry_after);
  auto got = service_.Received().at(0);
  EXPECT_EQ(got.body, big);
  EXPECT_EQ(got.headers["X-Test"], "1");
  // With an Expect header curl could hold back the large body while waiting for an interim answer,
  // so the client must not send one.
  EXPECT_EQ(got.headers.count("Expect"), 0u);
}

TEST_F(HttpClientTest, OnlyHTTPIsSpoken) {
  // The file URL names a path that normally exists on Unix systems, so its failure points to the
  // refused scheme and not to a missing file.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    auto resp = client_->Do(ctx_, HttpRequest{.URL = url});
    EXPECT_FALSE(resp) << url;
  }
}

TEST_F(HttpClientTest, AnEndedContextSendsNothing) {
  auto ctx = base::Context::WithCancel(ctx_);
  // Cancelled before Do() is called, so the call must fail without contacting the server. The
  // error still names the method and URL, followed by the context's reason.
  ctx.cancel();
  auto resp = client_->Do(ctx, HttpRequest{.URL = service_.BaseURL() + "/x"});
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "Get \"" + service_.BaseURL() + "/x\": context canceled");
  EXPECT_TRUE(service_.Received().empty());
}

}  // namespace
}  // namespace tolva::flow
