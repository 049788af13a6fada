// The palette's fun endpoints.
#include <gtest/gtest.h>

#include <regex>

#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// Fetches the comic, picture and animation endpoints and checks the bytes a terminal client
// depends on. Each test starts its own process and sends no token.
TEST(SimFun, ComicRedirectsToAComicPage) {
  SimProcess sim({"--no-seed-sessions"});
  auto res = sim.Get("/fun/comic");
  ASSERT_EQ(res.status, 302);
  std::string loc = res.Header("Location");
  // The link must be absolute, with a numeric page and a closing slash. The base URL is cut off
  // again below because Get takes a path.
  ASSERT_TRUE(std::regex_match(loc, std::regex(sim.BaseUrl() + "/fun/comic/[0-9]+/"))) << loc;
  EXPECT_EQ(sim.Get(loc.substr(sim.BaseUrl().size())).status, 200);
}

TEST(SimFun, SpeciesPicturesArePngs) {
  SimProcess sim({"--no-seed-sessions"});
  for (const char* n : {"001", "25", "128"}) {
    SCOPED_TRACE(n);
    auto res = sim.Get(std::string("/fun/species/") + n + ".png");
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.Header("Content-Type"), "image/png");
    // 24 bytes cover the signature (8), the chunk length (4), the chunk type (4), and the width
    // and height (8).
    ASSERT_GT(res.body.size(), 24u);
    EXPECT_EQ(res.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(res.body.substr(12, 4), "IHDR");
  }
  EXPECT_EQ(sim.Get("/fun/species007.png").status, 200);  // a pattern setting without the slash
  EXPECT_NE(sim.Get("/fun/species/000.png").status, 200);
  EXPECT_NE(sim.Get("/fun/species/999.png").status, 200);
}

TEST(SimFun, AnimationFramesStartWithTheMarker) {
  SimProcess sim({"--no-seed-sessions"});
  auto res = sim.Get("/fun/animation?frames=5");
  ASSERT_EQ(res.status, 200);
  // One frame starts with clear screen, cursor home and a colour sequence of three numbers;
  // counting the matches counts the frames.
  std::regex marker("\x1b\\[2J\x1b\\[H\x1b\\[[0-9]+;[0-9]+;[0-9]{1,3}m");
  auto count = std::distance(std::sregex_iterator(res.body.begin(), res.body.end(), marker), std::sregex_iterator());
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(res.body.starts_with("\x1b[2J"));
  EXPECT_NE(res.body.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tolva::sim::testing
