/*
 * Checks how the home directory is chosen: HOME wins when it is set and not empty, then the passwd
 * entry, and when neither is usable the result is an error with a message.
 */
#include "fs/home.h"

#include <gtest/gtest.h>

#include "fs/fs_testing.h"

using tolva::testing::ScopedEnv;
namespace fs = tolva::fs;

namespace {

// Restores the real passwd lookup however the test ends.
struct PasswdSeam {
  explicit PasswdSeam(std::optional<std::string> home) {
    // The lambda holds its own copy of the value, so it stays valid after the constructor's
    // parameter is gone.
    fs::SetPasswdHomeLookupForTesting([home] { return home; });
  }
  ~PasswdSeam() { fs::SetPasswdHomeLookupForTesting(nullptr); }
};

}  // namespace

TEST(HomeDir, EnvironmentFirstThenPasswdEntry) {
  struct Case {
    std::optional<std::string> env;
    std::optional<std::string> passwd;
    std::optional<std::string> want;  // nullopt: unknown
  } cases[] = {
      {"/home/ada", "/home/other", "/home/ada"},
      {std::nullopt, "/home/other", "/home/other"},
      {"", "/home/other", "/home/other"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Both overrides live for one pass of the loop, so no case sees the settings of another.
    ScopedEnv env("HOME", c.env);
    PasswdSeam seam(c.passwd);
    auto got = fs::HomeDir();
    SCOPED_TRACE(c.env.value_or("<unset>") + " / " + c.passwd.value_or("<none>"));
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_FALSE(got.error().message().empty());
    }
  }
}
