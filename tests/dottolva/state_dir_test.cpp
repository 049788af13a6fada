/*
 * Checks where PrepareTolvaDir puts the state and cache directories and what it does when the home
 * directory cannot be used. The tests vary HOME and what already lies on disk, then read StateDir
 * and CacheDir, where an empty string means that no directory is in use. A home that does not
 * exist leads to the fallback, which the fixture moves into the temporary tree; a home that is
 * unknown or cannot be looked into leads to no directory at all. The result is process-wide, so a
 * second run within a test needs ResetForTesting first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dottolva/dottolva_testing.h"

namespace dottolva = tolva::dottolva;
using namespace tolva::testing;
namespace stdfs = std::filesystem;


class StateDirTest : public DotTolvaTest {};

TEST_F(StateDirTest, CreatesTolvaAndCacheInTheHomeDirectory) {
  dottolva::PrepareTolvaDir();
  EXPECT_EQ(dottolva::StateDir(), stateDir());
  EXPECT_EQ(dottolva::CacheDir(), stateDir() + "/cache");
  EXPECT_TRUE(stdfs::is_directory(stateDir() + "/cache"));
  EXPECT_EQ(ModeOf(stateDir()), 0700u);
  EXPECT_EQ(ModeOf(stateDir() + "/cache"), 0700u);
  EXPECT_TRUE(logs_.records().empty());

  dottolva::ResetForTesting();  // a second start finds both in place
  ::chmod(stateDir().c_str(), 0755);  // as an earlier version made it
  // An existing directory is not left as found: its mode goes from 0755 back to 0700.
  dottolva::PrepareTolvaDir();
  EXPECT_EQ(dottolva::CacheDir(), stateDir() + "/cache");
  EXPECT_EQ(ModeOf(stateDir()), 0700u);
  EXPECT_TRUE(logs_.records().empty());
}

TEST_F(StateDirTest, NoHomeDirectoryLeavesBothPathsEmpty) {
  ScopedEnv no_home("HOME", std::nullopt);
  tolva::fs::SetPasswdHomeLookupForTesting([] { return std::nullopt; });
  dottolva::PrepareTolvaDir();
  EXPECT_EQ(dottolva::StateDir(), "");
  EXPECT_EQ(dottolva::CacheDir(), "");
  // An unknown home does not lead to the fallback, unlike a HOME that names a missing directory.
  EXPECT_FALSE(stdfs::exists(tmp_ / "fallback"));
}

TEST_F(StateDirTest, ARegularFileNamedTolvaIsTakenAsIs) {
  WriteAll(stateDir(), "not a directory");
  dottolva::PrepareTolvaDir();
  EXPECT_EQ(dottolva::StateDir(), stateDir());
  // CacheDir is set although nothing can be created below a regular file, so a non-empty path does
  // not prove that the directory exists.
  EXPECT_EQ(dottolva::CacheDir(), stateDir() + "/cache");
  EXPECT_TRUE(stdfs::is_regular_file(stateDir()));
  EXPECT_TRUE(logs_.records().empty());  // the cache failure is silent
}

TEST_F(StateDirTest, FallsBackToTheSharedDirectoryOnEveryRun) {
  // The parent of .tolva is missing, so creating it fails and the fallback is used.
  ScopedEnv missing("HOME", tmp_ / "no/such/home");
  // The second run meets the fallback directory that the first one made and must accept it again.
  for (int run = 0; run < 2; ++run) {
    dottolva::ResetForTesting();
    dottolva::PrepareTolvaDir();
    EXPECT_EQ(dottolva::StateDir(), tmp_ / "fallback") << run;
    EXPECT_EQ(dottolva::CacheDir(), tmp_ / "fallback/cache") << run;
    EXPECT_TRUE(stdfs::is_directory(tmp_ / "fallback/cache"));
  }
  auto recs = logs_.find("Failed to create home directory for tolva at ~");
  // The failure at home is logged on each run, even though the fallback then works.
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].level, tolva::base::log::Level::Error);
  EXPECT_NE(recs[0].attrs["err"].get<std::string>().find("no/such/home/.tolva"), std::string::npos);
  EXPECT_TRUE(logs_.find("Failed to create home directory at /tmp").empty());
}

TEST_F(StateDirTest, RefusesAFallbackSomebodyElseCouldWriteTo) {
  ScopedEnv missing("HOME", tmp_ / "no/such/home");
  const std::string fallback = tmp_ / "fallback";
  struct Case {
    const char* name;
    // Puts an unacceptable object at the fallback path before PrepareTolvaDir looks there.
    std::function<void()> prepare;
  } cases[] = {
      {"owned by another user", [&] { stdfs::create_directory(fallback); ASSERT_EQ(::chown(fallback.c_str(), 54321, 54321), 0); }},
      {"writable by everyone", [&] { stdfs::create_directory(fallback); ::chmod(fallback.c_str(), 0777); }},
      {"a symbolic link", [&] { stdfs::create_directory(tmp_ / "elsewhere"); stdfs::create_directory_symlink(tmp_ / "elsewhere", fallback); }},
      {"a regular file", [&] { WriteAll(fallback, "x"); }},
  };
  for (auto& c : cases) {
    // The std::string makes this compare text; two plain char pointers would be compared by
    // address.
    if (c.name == std::string("owned by another user") && ::geteuid() != 0) continue;  // chown needs root
    // Clears what the previous case left. For the symbolic link this removes the link itself, not
    // the directory it points to.
    stdfs::remove_all(fallback);
    c.prepare();
    dottolva::ResetForTesting();
    // Records pile up across the cases, so each one is checked for a single new failure.
    size_t before = logs_.find("Failed to create home directory at /tmp").size();
    dottolva::PrepareTolvaDir();
    EXPECT_EQ(dottolva::StateDir(), "") << c.name;
    EXPECT_EQ(dottolva::CacheDir(), "") << c.name;
    EXPECT_EQ(logs_.find("Failed to create home directory at /tmp").size(), before + 1) << c.name;
  }
}

TEST_F(StateDirTest, AnUnreadableLookupLeavesThePathsEmpty) {
  // HOME below a regular file: looking .tolva up fails with "not a directory", not "missing".
  WriteAll(tmp_ / "file", "x");
  ScopedEnv odd("HOME", tmp_ / "file");
  dottolva::PrepareTolvaDir();
  EXPECT_EQ(dottolva::StateDir(), "");
  // Only a home that is really missing leads to the fallback; a lookup that fails for another
  // reason stops there, and does so without a log record.
  EXPECT_FALSE(stdfs::exists(tmp_ / "fallback"));
  EXPECT_TRUE(logs_.records().empty());
}
