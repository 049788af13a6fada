/*
 * Parses RFC 3339 text and prints it back in UTC, then checks that the two kinds of parse failure,
 * malformed text and a valid time outside the supported range, can be told apart.
 */
#include <gtest/gtest.h>

#include "flow/time.h"

namespace tolva::flow {
namespace {

// Offsets are subtracted: 00:30 at +01:00 is 23:30 the day before, and 23:30 at -00:45 is 00:15 in
// the next year. Digits past the ninth are cut, not rounded, so 1.9 ns becomes 1 ns.
TEST(TimeTest, ParsesAndFormatsInUTC) {
  struct Case {
    const char* text;
    const char* utc;
  } cases[] = {
      {"2024-05-01T12:34:56Z", "2024-05-01T12:34:56Z"},
      {"2024-05-01t12:34:56.500z", "2024-05-01T12:34:56.5Z"},
      {"2024-05-01T00:30:00+01:00", "2024-04-30T23:30:00Z"},
      {"2024-12-31T23:30:00-00:45", "2025-01-01T00:15:00Z"},
      {"2024-02-29T10:00:00.0000000019Z", "2024-02-29T10:00:00.000000001Z"},
  };
  for (const auto& c : cases) {
    auto t = ParseRFC3339(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(FormatRFC3339(*t), c.utc) << c.text;
  }
}

TEST(TimeTest, RejectsMalformedTimes) {
  const char* bad[] = {"",
                       "2024-05-01",
                       "2024-05-01 12:34:56Z",
                       "2023-02-29T10:00:00Z",
                       "2024-13-01T10:00:00Z",
                       "2024-05-01T24:00:00Z",
                       "2024-05-01T12:34:56",
                       "2024-05-01T12:34:56.Z",
                       "2024-05-01T12:34:56+0200",
                       "2024-05-01T12:34:56Zjunk"};
  for (const char* text : bad) {
    auto t = ParseRFC3339(text);
    ASSERT_FALSE(t) << text;
    EXPECT_FALSE(t.error().is(kTimeOutOfRangeKind)) << text;
  }
  // These are well formed, so they must carry the out-of-range kind.
  for (const char* text : {"0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    auto t = ParseRFC3339(text);
    ASSERT_FALSE(t) << text;
    EXPECT_TRUE(t.error().is(kTimeOutOfRangeKind)) << text;
  }
}

}  // namespace
}  // namespace tolva::flow
