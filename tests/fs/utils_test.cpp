#include "fs/utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "fs/fs_testing.h"

namespace fs = tolva::fs;
using namespace std::chrono;

namespace {
system_clock::time_point Utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}
}  // namespace

TEST(DaysAgo, CountsUtcMidnights) {
  const auto now = Utc(2026, 3, 1, 0, 0, 30);  // just after a UTC midnight, after Feb 28
  struct Case {
    system_clock::time_point t;
    int want;
  } cases[] = {
      {Utc(2026, 3, 1, 0, 0, 0), 0},      // same UTC day, earlier
      {Utc(2026, 2, 28, 23, 59, 59), 1},  // one second before midnight: yesterday
      {Utc(2026, 2, 28, 0, 0, 0), 1},
      {Utc(2026, 2, 27, 23, 59, 59), 2},
      {Utc(2025, 3, 1, 12, 0, 0), 365},
      {Utc(2026, 3, 1, 23, 59, 59), 0},   // later the same day
      {Utc(2026, 3, 2, 0, 0, 0), -1},     // tomorrow
      {Utc(1969, 12, 31, 23, 0, 0), 20514},  // before the epoch: floors, not truncates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs::DaysAgo(c.t, now), c.want) << duration_cast<seconds>(c.t.time_since_epoch()).count();
  }
  EXPECT_EQ(fs::DaysAgo(Utc(2026, 2, 28, 23, 0, 0), Utc(2026, 2, 28, 23, 59, 59)), 0);
}

TEST(DaysAgo, UsesTheClock) {
  EXPECT_EQ(fs::DaysAgo(system_clock::now() - hours(24 * 3)), 3);
  EXPECT_EQ(fs::DaysAgo(system_clock::now() + hours(24 * 3)), -3);
}

TEST(GenerateRandomString, LengthAlphabetAndPadding) {
  struct Case {
    int n;
    size_t len;
    int pads;
  } cases[] = {{32, 44, 1}, {1, 4, 2}, {2, 4, 1}, {3, 4, 0}, {30, 40, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    std::string s = fs::GenerateRandomString(c.n);
    EXPECT_EQ(s.size(), c.len) << c.n;
    size_t pads = s.size() - s.find_last_not_of('=') - 1;
    if (s.empty()) pads = 0;
    EXPECT_EQ(static_cast<int>(pads), c.pads) << s;
    EXPECT_EQ(s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
              std::string::npos)
        << s;
  }
}

TEST(GenerateRandomString, DrawsFromTheWholeUrlSafeAlphabet) {
  std::set<std::string> seen;
  std::set<char> chars;
  for (int i = 0; i < 200; ++i) {
    std::string s = fs::GenerateRandomString(32);
    seen.insert(s);
    chars.insert(s.begin(), s.end() - 1);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(chars.count('-') && chars.count('_'));  // 8600 random characters: both appear
  EXPECT_FALSE(chars.count('+') || chars.count('/'));
}

namespace {
// Puts `path` on standard input for the duration of `fn`.
template <typename F>
void WithStdin(const char* path, F fn) {
  int saved = ::dup(0);
  int fd = ::open(path, O_RDONLY);
  ASSERT_GE(fd, 0) << path;
  ::dup2(fd, 0);
  ::close(fd);
  fn();
  ::dup2(saved, 0);
  ::close(saved);
}
}  // namespace

TEST(IsInputPiped, FilesAndPipesButNotCharacterDevices) {
  tolva::testing::TempDir dir;
  tolva::testing::WriteAll(dir / "input.txt", "task text\n");
  WithStdin((dir / "input.txt").c_str(), [] { EXPECT_TRUE(fs::IsInputPiped()); });
  WithStdin("/dev/null", [] { EXPECT_FALSE(fs::IsInputPiped()); });

  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  int saved = ::dup(0);
  ::dup2(p[0], 0);
  EXPECT_TRUE(fs::IsInputPiped());
  ::close(0);
  EXPECT_FALSE(fs::IsInputPiped());  // closed standard input cannot be examined
  ::dup2(saved, 0);
  ::close(saved);
  ::close(p[0]);
  ::close(p[1]);
}
