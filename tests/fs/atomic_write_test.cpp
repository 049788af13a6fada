/*
 * Writes files through WriteFileAtomic in temporary directories and then examines content,
 * permission bits and directory entries. Replace is tested on new and existing files and through a
 * symbolic link, CreateNew on free and taken names. Counting the entries afterwards shows whether
 * a temporary file was left over.
 */
#include "fs/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fs/fs_testing.h"

namespace fs = tolva::fs;
using namespace tolva::testing;
namespace stdfs = std::filesystem;

namespace {
size_t EntriesIn(const std::string& dir) {
  return static_cast<size_t>(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()));
}
}  // namespace

TEST(WriteFileAtomic, ReplaceKeepsModeAndLinks) {
  TempDir dir;
  // The umask is process-wide, so it is pinned here: 0644 with 022 masked out stays 0644, whatever
  // umask the tests were started with.
  mode_t old_umask = ::umask(022);
  std::string file = dir / "config.yaml";
  ASSERT_TRUE(fs::WriteFileAtomic(file, "one\n", 0644, fs::WriteMode::Replace).has_value());
  EXPECT_EQ(ReadAll(file), "one\n");
  EXPECT_EQ(ModeOf(file), 0644u);

  ::chmod(file.c_str(), 0600);
  // The requested 0644 must lose to the 0600 the file already has, or replacing a private file
  // would open it to other users.
  ASSERT_TRUE(fs::WriteFileAtomic(file, "two\n", 0644, fs::WriteMode::Replace).has_value());
  EXPECT_EQ(ReadAll(file), "two\n");
  EXPECT_EQ(ModeOf(file), 0600u);

  stdfs::create_directory(dir / "dotfiles");
  std::string real = dir / "dotfiles/real.yaml";
  WriteAll(real, "old\n");
  std::string link = dir / "linked.yaml";
  stdfs::create_symlink(real, link);
  ASSERT_TRUE(fs::WriteFileAtomic(link, "through the link\n", 0644, fs::WriteMode::Replace).has_value());
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(ReadAll(real), "through the link\n");
  // The three are config.yaml, dotfiles and linked.yaml.
  EXPECT_EQ(EntriesIn(dir.path()), 3u);  // no temporary file left behind
  EXPECT_EQ(EntriesIn(dir / "dotfiles"), 1u);
  ::umask(old_umask);
}

TEST(WriteFileAtomic, CreateNewNeverOverwrites) {
  TempDir dir;
  mode_t old_umask = ::umask(027);
  std::string file = dir / "new.yaml";
  ASSERT_TRUE(fs::WriteFileAtomic(file, "first\n", 0644, fs::WriteMode::CreateNew).has_value());
  // 0644 without the bits of 027 is 0640.
  EXPECT_EQ(ModeOf(file), 0640u);  // the umask applies to new files
  auto again = fs::WriteFileAtomic(file, "second\n", 0644, fs::WriteMode::CreateNew);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "create " + file + ": File exists");
  EXPECT_EQ(ReadAll(file), "first\n");

  // A dangling link still takes the name, so CreateNew must fail and must not create the link's
  // target.
  stdfs::create_symlink(dir / "dangling-target", dir / "dangling");
  EXPECT_FALSE(fs::WriteFileAtomic(dir / "dangling", "x", 0644, fs::WriteMode::CreateNew).has_value());
  EXPECT_FALSE(stdfs::exists(dir / "dangling-target"));
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
  ::umask(old_umask);
}

TEST(WriteFileAtomic, FailureLeavesNothingBehind) {
  TempDir dir;
  auto missing_dir = fs::WriteFileAtomic(dir / "no/such/dir/f", "x", 0644, fs::WriteMode::Replace);
  ASSERT_FALSE(missing_dir.has_value());
  EXPECT_NE(missing_dir.error().message().find("No such file or directory"), std::string::npos);
  stdfs::create_directory(dir / "a dir");
  // A directory cannot be replaced by a file; "a dir" stays the one entry.
  auto onto_dir = fs::WriteFileAtomic(dir / "a dir", "x", 0644, fs::WriteMode::Replace);
  EXPECT_FALSE(onto_dir.has_value());
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}
