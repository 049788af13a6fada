// The pieces of waiting that need no service: pacing, durations and the notification bytes.
#include "cli/wait.h"

#include <gtest/gtest.h>

#include "cli/duration.h"
#include "flow/request_errors.h"

using namespace tolva;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Sets no error kind, so the pacer has only the status and the retry time to go by.
flow::RequestFailure Failure(int status, std::optional<seconds> retry_after = std::nullopt) {
  return flow::RequestFailure{base::Error("failed"), status, retry_after};
}

}  // namespace

TEST(PollPacer, BacksOffWhileNothingChangesAndResetsOnAChange) {
  cli::PollPacer pacer;
  std::vector<milliseconds> pauses;
  pauses.push_back(pacer.AfterAnswer(true));
  for (int i = 0; i < 9; ++i) pauses.push_back(pacer.AfterAnswer(false));
  // Each pause is the one before times 1.5, cut to whole milliseconds and capped at 30 s: 10125
  // gives 15187.5, so 15187, then 22780, and the next would be 34170, so 30000.
  const std::vector<milliseconds> expected = {milliseconds(2000),  milliseconds(3000),  milliseconds(4500),
                                              milliseconds(6750),  milliseconds(10125), milliseconds(15187),
                                              milliseconds(22780), milliseconds(30000), milliseconds(30000),
                                              milliseconds(30000)};
  EXPECT_EQ(pauses, expected);
  // One change drops the pause from the cap straight back to the start.
  EXPECT_EQ(pacer.AfterAnswer(true), milliseconds(2000));
}

TEST(PollPacer, TransientFailuresBackOffThenGiveUp) {
  cli::PollPacer pacer;
  std::vector<std::optional<milliseconds>> pauses;
  for (int i = 0; i < cli::PollPacer::kMaxFailures; ++i) pauses.push_back(pacer.AfterFailure(Failure(0)));
  // Failures double the pause, and 32000 is cut to 30000. The last allowed call returns no pause,
  // which means give up. Comparing whole vectors also pins kMaxFailures to six.
  const std::vector<std::optional<milliseconds>> expected = {
      milliseconds(2000), milliseconds(4000), milliseconds(8000), milliseconds(16000), milliseconds(30000),
      std::nullopt};
  EXPECT_EQ(pauses, expected);

  // An answer in between starts the count again.
  cli::PollPacer recovering;
  // Ten failures are more than the six that end a run, so this passes only if an answer clears the
  // count, even one that reports no change.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(recovering.AfterFailure(Failure(503)).has_value()) << i;
    recovering.AfterAnswer(false);
  }
}

TEST(PollPacer, RetryAfterIsNeverUndercutAndLastingFailuresEndAtOnce) {
  struct Case {
    flow::RequestFailure failure;
    std::optional<milliseconds> pause;
  };
  // The pause is the longer of the backoff and the server's retry time: 7 s beats the first 2 s
  // step, 1 s does not. Server errors are not all alike, as 500 and 503 are retried and 501 ends
  // at once. The last two cases give no status, so the error kind must decide.
  const Case cases[] = {
      {Failure(429, seconds(7)), milliseconds(7000)},
      {Failure(503, seconds(1)), milliseconds(2000)},  // shorter than the backoff: the backoff holds
      {Failure(429), milliseconds(2000)},
      {Failure(500), milliseconds(2000)},
      {Failure(400), std::nullopt},
      {Failure(404), std::nullopt},
      {Failure(401), std::nullopt},
      {Failure(403), std::nullopt},
      {Failure(501), std::nullopt},
      {flow::RequestFailure{base::Error("signed out", flow::kNotLoggedInKind)}, std::nullopt},
      {flow::RequestFailure{base::Error("expired", flow::kTokenExpiredKind)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.Status);
    // A new pacer for each case keeps the backoff at its first step, 2000 ms; a shared one would
    // carry over earlier failures.
    cli::PollPacer pacer;
    EXPECT_EQ(pacer.AfterFailure(c.failure), c.pause);
  }
}

TEST(Notification, BellAndDesktopEscapesWithoutForeignControls) {
  std::string plain = cli::NotificationEscapes("123 Fix it: Completed", false);
  // A bell comes first, then the OSC 9 notification, itself ended by a bell. Passing false leaves
  // out the OSC 777 form.
  EXPECT_EQ(plain, "\a\x1b]9;123 Fix it: Completed\a");

  std::string both = cli::NotificationEscapes("1 a;b\x1b]0;pwned\a\nx: Failed", true);
  // The title's own escape is gone; only ours remain: BEL, OSC 9 and OSC 777.
  EXPECT_EQ(both.find("pwned\a\n"), std::string::npos);
  EXPECT_EQ(both.find('\n'), std::string::npos);
  EXPECT_TRUE(both.starts_with("\a\x1b]9;1 a;b")) << both;
  // Semicolons separate the fields of OSC 777, so the one in the title becomes a comma here, while
  // the OSC 9 text keeps it.
  EXPECT_NE(both.find("\x1b]777;notify;Tolva;1 a,b"), std::string::npos) << both;
  EXPECT_EQ(std::count(both.begin(), both.end(), '\x1b'), 2);
}

// The service's id could start the text with "4;3", which some terminals read as a progress
// report: the text starts with fixed words and carries the id the user typed.
TEST(Notification, TextStartsWithFixedWordsAndTheTypedId) {
  tolva::flow::Task now;
  now.ID = "4;3";
  now.Title = "Fix it";
  now.TaskStatus.Value = "COMPLETED";
  EXPECT_EQ(cli::NotificationText("123", now), "Tolva session 123 Completed: Fix it");
  EXPECT_TRUE(cli::NotificationEscapes(cli::NotificationText("123", now), true).starts_with("\a\x1b]9;Tolva session 123 "));
}

TEST(Duration, ParsesWhatPeopleType) {
  struct Case {
    const char* text;
    std::optional<milliseconds> want;
  };
  // Numbers may have a fraction and units can follow one another, so 1.5h and 1h30m are both
  // 5400000 ms. A bare number, a sign, a space or a unit without digits is refused. 9999h is well
  // formed but still refused, so there is an upper bound.
  const Case cases[] = {
      {"30m", milliseconds(1800000)}, {"1h30m", milliseconds(5400000)}, {"1.5h", milliseconds(5400000)},
      {"90s", milliseconds(90000)},   {"500ms", milliseconds(500)},     {"2m30s", milliseconds(150000)},
      {"", std::nullopt},             {"30", std::nullopt},             {"m", std::nullopt},
      {"5x", std::nullopt},           {"-5s", std::nullopt},            {"1h 30m", std::nullopt},
      {".s", std::nullopt},           {"9999h", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = cli::ParseDuration(c.text);
    // Must be an ASSERT: after a mismatch the code below would dereference an empty optional or
    // ask a success for its error.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.want);
    } else {
      // Each refusal, the empty text included, has to show the user examples of the right form.
      EXPECT_NE(got.error().message().find("such as 90s, 30m or 1h30m"), std::string::npos);
    }
  }
  // Parts that are zero are left out, so 3605000 ms is "1h5s" with no "0m", and less than a second
  // is given in ms.
  EXPECT_EQ(cli::FormatDuration(milliseconds(150000)), "2m30s");
  EXPECT_EQ(cli::FormatDuration(milliseconds(3600000 + 5000)), "1h5s");
  EXPECT_EQ(cli::FormatDuration(milliseconds(250)), "250ms");
}
