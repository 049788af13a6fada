// A fresh state for each dottolva test: HOME in a temporary directory, the /tmp fallback moved
// inside it, the package's process-wide values reset, and the log captured.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dottolva/dottolva.h"
#include "fs/fs_testing.h"
#include "fs/home.h"

namespace tolva::testing {

// config.yaml as written from the defaults alone.
inline constexpr const char* kDefaultConfigFile =
    "display_config:\n"
    "    new_session_view_config:\n"
    "        repo_per_page: 10\n"
    "request_config:\n"
    "    list_session_config:\n"
    "        fetch_limit: 50\n"
    "theme: dark\n";

class DotTolvaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_umask_ = ::umask(022);
    home_ = tmp_ / "home";
    std::filesystem::create_directories(home_);
    env_.emplace("HOME", home_);
    dottolva::SetFallbackDirForTesting(tmp_ / "fallback");
    dottolva::ResetForTesting();
  }
  void TearDown() override {
    dottolva::ResetForTesting();
    dottolva::SetFallbackDirForTesting("");
    fs::SetPasswdHomeLookupForTesting(nullptr);
    env_.reset();
    ::umask(old_umask_);
  }

  std::string stateDir() const { return home_ + "/.tolva"; }
  std::string configPath() const { return home_ + "/.tolva/config.yaml"; }
  // The one record with message `msg`; fails the test when there is not exactly one.
  LoggedRecord only(const std::string& msg) const {
    auto recs = logs_.find(msg);
    EXPECT_EQ(recs.size(), 1u) << msg;
    return recs.empty() ? LoggedRecord{} : recs.front();
  }
  static std::string keys(const LoggedRecord& r) {
    std::string out;
    for (auto it = r.attrs.begin(); it != r.attrs.end(); ++it) out += it.key() + ",";
    return out;
  }

  TempDir tmp_;
  std::string home_;
  std::optional<ScopedEnv> env_;
  LogCapture logs_;
  mode_t old_umask_ = 022;
};

}  // namespace tolva::testing
