/*
 * Checks the built-in settings and how environment variables replace them, one field at a time.
 */
#include "base/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tolva::base;

TEST(Settings, EnvironmentOverridesDefaultsAndEmptyCounts) {
  Settings defaults = DefaultSettings();
  EXPECT_EQ(defaults.ApiUrl, "http://127.0.0.1:8765/v1/rindle");
  EXPECT_EQ(defaults.CodeHostUrl.back(), '/');
  EXPECT_EQ(defaults.OAuthClientId.size(), 72u);
  EXPECT_EQ(defaults.OAuthClientSecret.size(), 35u);

  setenv("TOLVA_API_URL", "http://example.test/v1/rindle", 1);
  setenv("TOLVA_UPDATE_URL", "", 1);
  Settings s = SettingsFromEnv();
  // Unset before the checks, so that the variables do not leak into later tests.
  unsetenv("TOLVA_API_URL");
  unsetenv("TOLVA_UPDATE_URL");
  EXPECT_EQ(s.ApiUrl, "http://example.test/v1/rindle");
  // A variable set to the empty string still overrides the default; an unset one, as for WebUrl,
  // keeps it.
  EXPECT_EQ(s.UpdateUrl, "");
  EXPECT_EQ(s.WebUrl, defaults.WebUrl);
  EXPECT_EQ(std::string(Version()).front(), 'v');
  EXPECT_EQ(std::string(Commit()).size(), 40u);
}
