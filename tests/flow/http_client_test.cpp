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
