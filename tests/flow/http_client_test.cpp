#include "flow/http_client.h"

#include <gtest/gtest.h>

#include "fake_service.h"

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
  EXPECT_EQ(service_.Received().size(), 1u);

  auto follow = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/old", .FollowRedirects = true});
  ASSERT_TRUE(follow) << follow.error().message();
  EXPECT_EQ(follow->StatusCode, 200);
  EXPECT_EQ(follow->Body, "arrived");
  EXPECT_FALSE(follow->ReadError);
}

TEST_F(HttpClientTest, RedirectsAreCappedAndNeverLeaveHttps) {
  service_.On("GET", "/loop", Reply{302, "", "text/plain", {{"Location", "/loop"}}});
  auto loop = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/loop", .FollowRedirects = true});
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message().find("stopped after 5 redirects"), std::string::npos) << loop.error().message();
  EXPECT_EQ(service_.Received().size(), 6u);  // the request and five redirects

  EXPECT_STREQ(RedirectProtocols("https://releases.example/x"), "https");
  EXPECT_STREQ(RedirectProtocols("HTTPS://releases.example/x"), "https");
  EXPECT_STREQ(RedirectProtocols("http://127.0.0.1:8765/x"), "http,https");
}

TEST_F(HttpClientTest, BodiesAreCapped) {
  service_.On("GET", "/big", Reply{200, std::string(5000, 'x'), "text/plain"});
  auto fits = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/big", .MaxBodyBytes = 5000});
  ASSERT_TRUE(fits);
  EXPECT_FALSE(fits->ReadError);
  auto big = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/big", .MaxBodyBytes = 4096});
  ASSERT_TRUE(big) << big.error().message();
  ASSERT_TRUE(big->ReadError);
  EXPECT_EQ(big->ReadError->message(), "the answer is larger than the 4096 bytes accepted");

  service_.On("GET", "/endless", Reply{200, std::string(64 << 10, 'y'), "text/plain", {}, Reply::Kind::EndlessBody});
  auto endless = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/endless", .MaxBodyBytes = 1 << 20});
  ASSERT_TRUE(endless) << endless.error().message();
  ASSERT_TRUE(endless->ReadError);
  EXPECT_EQ(endless->ReadError->message(), "the answer is larger than the 1 MiB accepted");
  EXPECT_LE(endless->Body.size(), size_t{1} << 20);
}

TEST_F(HttpClientTest, AStalledExchangeIsGivenUp) {
  service_.On("GET", "/stall", Reply{200, "late", "text/plain", {}, Reply::Kind::Stall});
  auto start = std::chrono::steady_clock::now();
  auto stalled = client_->Do(ctx_, HttpRequest{.URL = service_.BaseURL() + "/stall", .StallLimit = std::chrono::seconds(1)});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  ASSERT_FALSE(stalled);
  EXPECT_NE(stalled.error().message().find("the transfer stalled: nothing arrived for 1 s"), std::string::npos)
      << stalled.error().message();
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
  for (const auto& [k, v] : resp->Headers) retry_after = retry_after || (k == "Retry-After" && v == "7");
  EXPECT_TRUE(retry_after);
  auto got = service_.Received().at(0);
  EXPECT_EQ(got.body, big);
  EXPECT_EQ(got.headers["X-Test"], "1");
  EXPECT_EQ(got.headers.count("Expect"), 0u);
}

TEST_F(HttpClientTest, OnlyHTTPIsSpoken) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    auto resp = client_->Do(ctx_, HttpRequest{.URL = url});
    EXPECT_FALSE(resp) << url;
  }
}

TEST_F(HttpClientTest, AnEndedContextSendsNothing) {
  auto ctx = base::Context::WithCancel(ctx_);
  ctx.cancel();
  auto resp = client_->Do(ctx, HttpRequest{.URL = service_.BaseURL() + "/x"});
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "Get \"" + service_.BaseURL() + "/x\": context canceled");
  EXPECT_TRUE(service_.Received().empty());
}

}  // namespace
}  // namespace tolva::flow
