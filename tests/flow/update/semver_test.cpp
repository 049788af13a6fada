/*
 * Checks how release versions are ordered and which strings count as versions at all.
 * CompareVersions promises only the sign of its result, so the tests reduce it to -1, 0 or 1
 * first. Pairs are compared in both directions, which catches an order that depends on the side.
 * An invalid string is no error there: it sorts below the valid ones and equal to another invalid
 * one.
 */
#include "flow/update/semver.h"

#include <gtest/gtest.h>

using tolva::flow::update::CompareVersions;
using tolva::flow::update::IsValidVersion;

TEST(SemVer, PrecedenceChainFromTheVersioningRules) {
  // Each version is lower than the next.
  const char* chain[] = {"v1.0.0-alpha", "v1.0.0-alpha.1", "v1.0.0-alpha.beta", "v1.0.0-beta",
                         "v1.0.0-beta.2", "v1.0.0-beta.11", "v1.0.0-rc.1",      "v1.0.0",
                         "v2.0.0",       "v2.1.0",         "v2.1.1",            "v2.1.10"};
  for (size_t i = 0; i < std::size(chain); ++i) {
    for (size_t j = 0; j < std::size(chain); ++j) {
      // The position in the chain gives the answer, so distant pairs and a version against itself
      // are covered too. beta.2 before beta.11 fails if numbers are compared as text.
      int want = i < j ? -1 : (i > j ? 1 : 0);
      int got = CompareVersions(chain[i], chain[j]);
      EXPECT_EQ((got > 0) - (got < 0), want) << chain[i] << " vs " << chain[j];
    }
  }
}

TEST(SemVer, ShortFormsBuildSuffixesAndInvalidVersions) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {
      {"v1", "v1.0.0", 0},
      {"v1.2", "v1.2.0", 0},
      {"v1.2", "v1.10", -1},
      {"v0.1.42", "v0.1.42", 0},
      {"v0.1.42", "v0.1.43", -1},
      {"v0.1.43-rc.1", "v0.1.43", -1},
      {"v0.1.43-rc.1", "v0.1.42", 1},
      {"v1.0.0+build.1", "v1.0.0+build.2", 0},
      {"v1.0.0-1", "v1.0.0-a", -1},  // numeric identifiers are lower than alphanumeric ones
      {"v1.0.0-a.b", "v1.0.0-a", 1},
      {"0.1.43", "v0.0.1", -1},  // no leading v: invalid, lower than any valid version
      {"0.1.43", "garbage", 0},
      {"v01.2.3", "v0.0.1", -1},
      {"v1.2-rc.1", "v0.0.1", -1},  // a pre-release needs all three numbers
      {"", "v0.0.1", -1},
      {"v99999999999999999999.0.0", "v9.0.0", 1},  // numbers wider than 64 bits still compare
  };
  for (const auto& c : cases) {
    int got = CompareVersions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.want) << c.a << " vs " << c.b;
    int back = CompareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.want) << c.b << " vs " << c.a;
  }
  // A numeric pre-release part may not start with a zero, so "-01" is refused, while the single 0
  // in "-0.3.7" below is fine.
  for (const char* bad : {"v", "v1.", "v1..2", "v1.2.3.4", "v1.2.3-", "v1.2.3-01", "v1.2.3+", "v1.2.3-a..b", "V1.2.3", "v-1"}) {
    EXPECT_FALSE(IsValidVersion(bad)) << bad;
  }
  for (const char* good : {"v0", "v0.0.0", "v1.2.3-0.3.7", "v1.2.3-x.7.z.92", "v1.0.0+20130313144700", "v1.0.0-beta+exp.sha.5114f85"}) {
    EXPECT_TRUE(IsValidVersion(good)) << good;
  }
}
