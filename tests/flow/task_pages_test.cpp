// Session reads for callers that come back: what a failure says about trying again.
#include "flow/task_pages.h"

#include <gtest/gtest.h>

#include "fake_service.h"
#include "flow/request_errors.h"
#include "flow/task_states.h"

namespace tolva::flow {
namespace {

using std::chrono::seconds;
using testing::FakeService;
using testing::Reply;
using testing::TokenClient;

// Fixture that gives each test its own fake service and a config already pointed at it. The client
// adds the token "tok" to its requests. googletest builds a new fixture object per test, so a test
// may overwrite ApiUrl or Client in config_ without affecting the others.
class TaskPagesTest : public ::testing::Test {
 protected:
  TaskPagesTest() {
    config_.Client = std::make_shared<TokenClient>(NewPlainClient(), "tok");
    config_.ApiUrl = service_.ApiURL();
  }
  FakeService service_;
  RequestConfig config_;
  base::Context ctx_;
};

// The page size and page token go out as query parameters, and the token for the following page
// comes back in NextPageToken. The size 7 is arbitrary but distinct, so a default sent in its
// place would show in the target.
TEST_F(TaskPagesTest, APageCarriesItsTokenBothWays) {
  service_.On("GET", "/v1/rindle/tasks", Reply{200, R"({"tasks":[{"id":"a","taskStatus":"QUEUED"}],"nextPageToken":"p2"})"});
  auto page = ListTaskPage(ctx_, config_, 7, "p1");
  ASSERT_TRUE(page.has_value()) << page.error().Err.message();
  ASSERT_EQ(page->Tasks.size(), 1u);
  EXPECT_EQ(page->Tasks[0].TaskStatus.Value, "QUEUED");
  EXPECT_EQ(page->NextPageToken, "p2");
  auto got = service_.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, "/v1/rindle/tasks?page_size=7&page_token=p1");
  EXPECT_EQ(got[0].headers["Authorization"], "Bearer tok");
}

TEST_F(TaskPagesTest, FailuresSayWhetherToTryAgain) {
  struct Case {
    Reply reply;
    bool transient, auth;
    // nullopt means the server gave no usable advice, while seconds(0) means it did and the wait
    // is already over, so the two must not be merged.
    std::optional<seconds> retry_after;
  };
  // The 503 row names a moment that has long passed, so the wait is cut to 0 instead of going
  // negative. The 500 row carries a valid Retry-After that is still ignored. In the last row a 200
  // with an unreadable body is a failure, but neither a transient one nor one of sign-in.
  const Case cases[] = {
      {Reply{429, R"({"error":{}})", "application/json", {{"Retry-After", "3"}}}, true, false, seconds(3)},
      {Reply{503, "down", "text/plain", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}}, true, false, seconds(0)},
      {Reply{500, "oops", "text/plain", {{"Retry-After", "3"}}}, true, false, std::nullopt},  // only 429 and 503
      {Reply{429, "slow down", "text/plain"}, true, false, std::nullopt},
      {Reply{401, R"({"error":"invalid_token"})"}, false, true, std::nullopt},
      {Reply{400, "bad"}, false, false, std::nullopt},
      {Reply{200, "not json", "text/html"}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.status);
    // Each case gets a service of its own, so the reply registered for this one path is the case's
    // own. The address differs per service, which is why ApiUrl is set again on each round.
    FakeService service;
    service.On("GET", "/v1/rindle/tasks", c.reply);
    config_.ApiUrl = service.ApiURL();
    auto page = ListTaskPage(ctx_, config_, 50, "");
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().Transient(), c.transient);
    EXPECT_EQ(page.error().Auth(), c.auth);
    EXPECT_EQ(page.error().RetryAfter, c.retry_after);
    // The unreadable 200 is left out because this test does not fix which status such an error
    // reports.
    if (c.reply.status != 200) {
      EXPECT_EQ(page.error().Status, c.reply.status);
    }
  }
}

TEST_F(TaskPagesTest, NoAnswerIsTransientAndNoSignInIsNot) {
  // No server listens on this port, so the request fails before there is an HTTP status. The error
  // then carries status 0 and still counts as transient.
  config_.ApiUrl = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/v1/rindle";
  auto unreachable = GetTaskPolled(ctx_, config_, "a");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(unreachable.error().Status, 0);
  EXPECT_TRUE(unreachable.error().Transient());

  // A null client is how the config says that nobody is signed in. ApiUrl still points at the dead
  // port, so an attempt to connect would have given the transient error above; the auth error
  // shows that the client is looked at first.
  config_.Client = nullptr;
  auto signed_out = GetTaskPolled(ctx_, config_, "a");
  ASSERT_FALSE(signed_out.has_value());
  EXPECT_TRUE(signed_out.error().Auth());
  EXPECT_FALSE(signed_out.error().Transient());
  EXPECT_EQ(signed_out.error().Err.message(), NotLoggedInError().message());
}

TEST_F(TaskPagesTest, OneSessionByIdAndAnUnknownOne) {
  service_.On("GET", "/v1/rindle/tasks/a b", Reply{200, R"({"task":{"title":"T","taskStatus":"FAILED"}})"});
  service_.On("GET", "/v1/rindle/tasks/gone", Reply{404, R"({"error":{"code":404}})"});
  auto task = GetTaskPolled(ctx_, config_, "a b");
  ASSERT_TRUE(task.has_value());
  // The reply holds no id, so the ID seen here is the one asked for, filled in by GetTaskPolled.
  EXPECT_EQ(task->ID, "a b");
  EXPECT_TRUE(IsFinalStatus(task->TaskStatus));
  auto gone = GetTaskPolled(ctx_, config_, "gone");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().Status, 404);
  EXPECT_FALSE(gone.error().Transient());
}

TEST(RetryAfter, SecondsOrADate) {
  // The current time is passed in, which keeps the date rows independent of the clock: 07:28:30 is
  // 30 s ahead of it, and 07:00:00 is 28 minutes behind and gives 0.
  auto now = std::chrono::system_clock::from_time_t(1445412480);  // Wed, 21 Oct 2015 07:28:00 GMT
  struct Case {
    const char* value;
    std::optional<seconds> want;
  };
  // Large values end at kMaxRetryAfter, including one too big for a 64-bit integer, which must not
  // wrap or be refused. Signs, fractions and words give nullopt, the same as an empty value.
  const Case cases[] = {
      {"0", seconds(0)},
      {" 120 ", seconds(120)},
      {"Wed, 21 Oct 2015 07:28:30 GMT", seconds(30)},
      {"Wed, 21 Oct 2015 07:00:00 GMT", seconds(0)},
      {"99999999999999999999", kMaxRetryAfter},
      {"86400", kMaxRetryAfter},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseRetryAfter(c.value, now), c.want);
  }
}

// Typed names match without regard to case or outer blanks, with space, hyphen and underscore
// taken as equal, and "canceled" maps to the double-l form. A part of a name, such as "progress",
// is not enough.
TEST(TaskStates, NamesAsTypedAndWhichOnesEnd) {
  struct Case {
    const char* name;
    const char* want;  // nullptr: unknown
  };
  const Case cases[] = {{"in progress", "IN_PROGRESS"}, {"IN_PROGRESS", "IN_PROGRESS"}, {"In-Progress", "IN_PROGRESS"},
                        {" completed ", "COMPLETED"},   {"canceled", "CANCELLED"},     {"Awaiting Plan Approval", "AWAITING_PLAN_APPROVAL"},
                        {"progress", nullptr},          {"", nullptr},                 {"done", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = FindTaskStatus(c.name);
    ASSERT_EQ(got.has_value(), c.want != nullptr);
    if (got) {
      EXPECT_EQ(got->Value, c.want);
    }
  }
  // IsFinalStatus works on the status text as received, so both spellings of cancelled are listed.
  // A status it does not know counts as not final.
  for (const char* s : {"COMPLETED", "FAILED", "CANCELLED", "CANCELED"}) EXPECT_TRUE(IsFinalStatus({s})) << s;
  for (const char* s : {"QUEUED", "IN_PROGRESS", "AWAITING_USER_FEEDBACK", "SOMETHING_NEW", ""})
    EXPECT_FALSE(IsFinalStatus({s})) << s;
  // Completed is narrower than final: FAILED ends a session but did not complete it.
  EXPECT_TRUE(IsCompletedStatus({"COMPLETED"}));
  EXPECT_FALSE(IsCompletedStatus({"FAILED"}));
}

}  // namespace
}  // namespace tolva::flow
