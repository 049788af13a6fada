/*
 * Checks path cleaning, tilde expansion, the following of links, reading and writing files, and
 * the short form of the working directory. Functions that work on text alone run through tables,
 * while the others get real files and links in a TempDir. The home directory comes from HOME or,
 * when that is unset, from a lookup that tests can replace, so an unknown home needs both taken
 * away. HOME, the lookup, the working directory, the log level and the file size limit belong to
 * the whole process, so a test that changes one has to put it back.
 */
#include "fs/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "fs/fs_testing.h"
#include "fs/home.h"

using tolva::testing::ReadAll;
using tolva::testing::ScopedEnv;
using tolva::testing::TempDir;
using tolva::testing::WriteAll;
namespace fs = tolva::fs;

// Cleaning uses the text alone, so none of these paths has to exist. A ".." removes the name
// before it, is dropped at the root, and stays when no name is left: in "a/../../b" the first
// cancels "a" and the second remains, giving "../b". An empty path becomes ".".
TEST(CleanPath, Table) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},          {"/", "/"},           {"a/b/../c", "a/c"}, {"/a//b/./c/", "/a/b/c"},
      {"../a", "../a"},   {"/../a", "/a"},      {"a/..", "."},       {"a/../../b", "../b"},
      {"/h/user/x", "/h/user/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::CleanPath(c.in), c.want) << c.in;
}

TEST(ExpandPath, Table) {
  // The slash at the end of HOME must not show in the results, so an expanded path is cleaned
  // after joining. "~/../../.." climbs two levels from /home/ada to the root, and the third ".."
  // has no effect there.
  ScopedEnv home("HOME", "/home/ada/");
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"~", "/home/ada"},
      {"~/", "/home/ada"},
      {"~/notes.txt", "/home/ada/notes.txt"},
      {"~/a/../b", "/home/ada/b"},
      {"~user/x", "/home/ada/user/x"},  // never another user's home
      {"~/../../..", "/"},
      {"a/~", "a/~"},
      {"/tmp/~x", "/tmp/~x"},
      {"relative/./path", "relative/./path"},  // unexpanded paths are returned untouched
      {"", ""},
  };
  for (const auto& c : cases) {
    auto got = fs::expandPath(c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(ExpandPath, UnknownHomeIsAnErrorOnlyForTildePaths) {
  ScopedEnv home("HOME", std::nullopt);
  fs::SetPasswdHomeLookupForTesting([] { return std::nullopt; });
  auto tilde = fs::expandPath("~/x");
  auto plain = fs::expandPath("/x");
  auto read = fs::ReadFile("~/x");
  // The lookup is restored before the first check, because a failed ASSERT leaves the test at once
  // and would pass the replaced lookup on to later tests.
  fs::SetPasswdHomeLookupForTesting(nullptr);
  ASSERT_FALSE(tilde.has_value());
  EXPECT_TRUE(tilde.error().message().starts_with("could not get user home directory: ")) << tilde.error().message();
  EXPECT_EQ(plain.value_or(""), "/x");
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().message().starts_with("could not get user home directory: "));
}

TEST(Files, WriteReadStatThroughTilde) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path());
  // The explicit length keeps the zero byte in the middle, where a plain C string would end. The
  // 18 bytes are 9 for the first line, the zero, 6 for "binary", the 0xff and the literal's own
  // closing zero.
  std::string data("line one\n\0binary\xff", 18);
  ASSERT_TRUE(fs::WriteFile("~/f.txt", data, 0600).has_value());
  EXPECT_EQ(ReadAll(dir / "f.txt"), data);
  EXPECT_EQ(fs::ReadFile("~/f.txt").value_or("?"), data);

  auto info = fs::Stat("~/f.txt");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Name, "f.txt");
  EXPECT_EQ(info->Size, 18);
  EXPECT_FALSE(info->IsDir);
  EXPECT_EQ(info->Mode & 0777, 0600u);
  EXPECT_TRUE(fs::Stat("~").value().IsDir);
}

TEST(Files, RewriteTruncatesAndKeepsPermissions) {
  TempDir dir;
  std::string path = dir / "f";
  ASSERT_TRUE(fs::WriteFile(path, "a long first version", 0640).has_value());
  // The mode counts only when the file is created: this call asks for 0777 and the file keeps
  // 0640. The shorter text also shows that no tail of the first version is left behind.
  ASSERT_TRUE(fs::WriteFile(path, "short", 0777).has_value());
  EXPECT_EQ(ReadAll(path), "short");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, ErrorsNameTheOperationAndPath) {
  TempDir dir;
  auto read = fs::ReadFile(dir / "missing");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "open " + (dir / "missing") + ": No such file or directory");
  auto write = fs::WriteFile(dir / "no/such/dir/f", "x", 0644);
  ASSERT_FALSE(write.has_value());
  EXPECT_NE(write.error().message().find("no/such/dir/f"), std::string::npos);
  EXPECT_FALSE(fs::Stat(dir / "missing").has_value());
}

namespace {
// Runs `fn` inside `dir`, returning to the previous working directory afterwards.
template <typename F>
void InDir(const std::string& dir, F fn) {
  // A failed ASSERT in here returns from this helper only, and one inside `fn` returns from `fn`
  // only, so the directory is still restored in that case. An exception thrown by `fn` would skip
  // the way back.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  fn();
  ASSERT_EQ(::chdir(old), 0);
}
}  // namespace

TEST(GetShortCwd, Table) {
  TempDir dir;
  std::filesystem::create_directories(dir / "home/ada/src");
  std::filesystem::create_directories(dir / "home/adam");
  std::filesystem::create_directories(dir / "elsewhere");
  std::string home = dir / "home/ada";
  ScopedEnv env("HOME", home);
  struct Case {
    std::string cwd;
    std::string want;
  } cases[] = {
      {home, "~"},
      {dir / "home/ada/src", "~/src"},
      {dir / "home/adam", dir / "home/adam"},  // a sibling sharing the prefix is not inside home
      {dir / "elsewhere", dir / "elsewhere"},
  };
  for (const auto& c : cases) {
    InDir(c.cwd, [&] { EXPECT_EQ(fs::GetShortCwd(), c.want) << c.cwd; });
  }
  // The three HOME values are nested and undone in reverse order at the end of the test. With HOME
  // set to "/", every absolute path lies inside home, so the tilde simply goes in front of the
  // full path.
  ScopedEnv slash("HOME", home + "/");
  InDir(dir / "home/ada/src", [&] { EXPECT_EQ(fs::GetShortCwd(), "~/src"); });
  ScopedEnv root("HOME", "/");
  InDir(dir / "elsewhere", [&] { EXPECT_EQ(fs::GetShortCwd(), "~" + (dir / "elsewhere")); });
}

TEST(GetShortCwd, WithoutHomeShowsTheFullPath) {
  TempDir dir;
  ScopedEnv env("HOME", std::nullopt);
  fs::SetPasswdHomeLookupForTesting([] { return std::nullopt; });
  InDir(dir.path(), [&] { EXPECT_EQ(fs::GetShortCwd(), dir.path()); });
  fs::SetPasswdHomeLookupForTesting(nullptr);
}

TEST(GetShortCwd, DeletedWorkingDirectoryIsUnknownAndLogged) {
  TempDir dir;
  std::string gone = dir / "gone";
  std::filesystem::create_directory(gone);
  ScopedEnv env("HOME", std::nullopt);
  fs::SetPasswdHomeLookupForTesting([] { return std::nullopt; });
  tolva::testing::LogCapture logs;
  // The record about the working directory is logged at Debug, so the usual Info level would hide
  // it.
  tolva::base::log::SetLevel(tolva::base::log::Level::Debug);
  std::string got;
  // The directory is removed from inside `fn`, since InDir has to enter it first. The way back
  // still works because the old path was saved earlier.
  InDir(gone, [&] {
    std::filesystem::remove(gone);
    got = fs::GetShortCwd();
  });
  tolva::base::log::SetLevel(tolva::base::log::Level::Info);
  fs::SetPasswdHomeLookupForTesting(nullptr);
  EXPECT_EQ(got, "unknown");
  auto home = logs.find("Failed to get home dir");
  auto cwd = logs.find("Failed to get working dir");
  ASSERT_EQ(home.size(), 1u);
  ASSERT_EQ(cwd.size(), 1u);
  EXPECT_EQ(cwd[0].level, tolva::base::log::Level::Debug);
  EXPECT_TRUE(cwd[0].attrs.contains("err"));
}

// Links are followed before the ".." that comes after them, as opening the file would: a
// committed link to "/" must not make root/../etc/passwd look like a file of the tree.
TEST(ResolvePath, LinksBeforeDotDotAsTheKernelDoes) {
  TempDir tmp;
  // The temporary directory may itself be reached through a link. Resolved paths never contain
  // one, so the expected strings start from its canonical form.
  std::string tree = std::filesystem::canonical(tmp.path()).string() + "/tree";
  std::filesystem::create_directories(tree + "/src/deep");
  WriteAll(tree + "/README", "r");
  // The links differ in what they test: an absolute target outside the tree, a relative one two
  // levels down, a target that does not exist, and a link that names itself and can never be
  // resolved.
  std::filesystem::create_symlink("/", tree + "/root");
  std::filesystem::create_symlink("src/deep", tree + "/in");
  std::filesystem::create_symlink("/etc/not-there-yet", tree + "/dangling");
  std::filesystem::create_symlink("loop", tree + "/loop");
  std::string home = std::filesystem::canonical(tmp.path()).string() + "/home";
  std::filesystem::create_directories(home + "/proj");
  ScopedEnv env("HOME", home);
  // In "in/../README" the link leads to src/deep, ".." goes up to src, and the result is
  // src/README; cancelling "in/.." as text would give the tree's README. Names that do not exist
  // yet are accepted, as in src/new/file.txt, but ".." after a missing name, a name below a plain
  // file and a link loop are errors.
  struct Case {
    std::string cwd;
    std::string path;
    std::optional<std::string> resolved;  // nullopt: opening would fail
    // False as well for the paths that cannot be resolved.
    bool inside;
  } cases[] = {
      {tree, "README", tree + "/README", true},
      {tree, "./src/../README", tree + "/README", true},
      {tree, "src/new/file.txt", tree + "/src/new/file.txt", true},
      {tree, "../x", std::filesystem::canonical(tmp.path()).string() + "/x", false},
      {tree, "root/../etc/passwd", "/etc/passwd", false},
      {tree, "root/../proc/self/environ", "/proc/" + std::to_string(::getpid()) + "/environ", false},
      {tree, "root", "/", false},
      {tree, "in/../README", tree + "/src/README", true},  // ".." of src/deep, not of the tree
      {tree, "in/..", tree + "/src", true},
      {tree, "dangling", "/etc/not-there-yet", false},  // a write would create the link's target
      {tree, "/proc/self/cwd/README", tree + "/README", false},  // the kernel follows it, not its text
      {tree, "/etc/passwd", "/etc/passwd", false},
      {tree, tree + "/src", tree + "/src", true},
      {tree, "missing/../README", std::nullopt, false},
      {tree, "README/x", std::nullopt, false},
      {tree, "loop", std::nullopt, false},
      {home, "~/proj/a", home + "/proj/a", true},
      {home, "~/../x", std::filesystem::canonical(tmp.path()).string() + "/x", false},
      {home + "/proj", "~/.ssh/id_ed25519", home + "/.ssh/id_ed25519", false},
      {"/", "etc/passwd", "/etc/passwd", true},
      {"/", tree + "/root/../etc", "/etc", true},
  };
  // Inside is judged by the directory InDir enters, not by the tree or by home: "~/proj/a" is
  // inside when that directory is home, while "~/.ssh/id_ed25519" is outside when it is home/proj.
  // From "/" every ordinary path is inside.
  for (const auto& c : cases) {
    InDir(c.cwd, [&] {
      auto got = fs::ResolvePath(c.path);
      if (c.resolved) {
        ASSERT_TRUE(got.has_value()) << c.path << ": " << got.error().message();
        EXPECT_EQ(got->Path, *c.resolved) << c.path;
      } else {
        // The message is evaluated only when the check fails, which is exactly when `got` holds a
        // value to read.
        EXPECT_FALSE(got.has_value()) << c.path << " resolved to " << got->Path;
      }
      EXPECT_EQ(fs::IsInsideWorkingDirectory(c.path), c.inside) << c.cwd << " " << c.path;
    });
  }
}

TEST(ResolvePath, ReportsTheLinksOnTheWay) {
  TempDir tmp;
  std::string dir = std::filesystem::canonical(tmp.path()).string();
  WriteAll(dir + "/target", "t");
  std::filesystem::create_symlink("target", dir + "/link");
  auto got = fs::ResolvePath(dir + "/link");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->Exists);
  EXPECT_EQ(got->Path, dir + "/target");
  ASSERT_EQ(got->Links.size(), 1u);
  // The link is reported by its full path, but its target as the link stores it, still relative.
  EXPECT_EQ(got->Links[0].first, dir + "/link");
  EXPECT_EQ(got->Links[0].second, "target");
  // A missing last name is no error: the path comes back with Exists false, so a file about to be
  // created can be resolved too.
  auto missing = fs::ResolvePath(dir + "/new");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->Exists);
  EXPECT_TRUE(missing->Links.empty());
}

// /proc's links to a process's folders and files report a size of 0 or a fixed one: the target
// is read whole however long it is, and a path through one is never taken as inside.
TEST(ResolvePath, ProcessLinksAreReadWholeAndNeverInside) {
  TempDir tmp;
  std::string deep = std::filesystem::canonical(tmp.path()).string();
  // Twelve names of 60 characters, each with its slash, add 732 bytes, while every single name
  // stays below the usual limit of 255.
  for (int i = 0; i < 12; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));  // over 700 bytes
  std::filesystem::create_directories(deep);
  WriteAll(deep + "/README", "r");
  std::filesystem::create_symlink("README", deep + "/plain link");
  InDir(deep, [&] {
    auto cwd = fs::ResolvePath("/proc/self/cwd/README");
    ASSERT_TRUE(cwd.has_value()) << cwd.error().message();
    EXPECT_EQ(cwd->Path, deep + "/README");
    EXPECT_TRUE(cwd->Exists);
    EXPECT_TRUE(cwd->ThroughProcessLink);
    ASSERT_FALSE(cwd->Links.empty());
    // /proc/self is itself a link, so cwd is the last one followed, and its target must arrive
    // uncut.
    EXPECT_EQ(cwd->Links.back().second, deep);
    EXPECT_FALSE(fs::IsInsideWorkingDirectory("/proc/self/cwd/README"));
    EXPECT_FALSE(fs::IsInsideWorkingDirectory("/proc/thread-self/cwd/README"));
    // Only the flag is checked, because where these lead depends on how the test was started; fd/0
    // needs standard input to be open.
    for (const char* through : {"/proc/self/root/etc", "/proc/self/exe", "/proc/self/fd/0"}) {
      auto got = fs::ResolvePath(through);
      ASSERT_TRUE(got.has_value()) << through << ": " << got.error().message();
      EXPECT_TRUE(got->ThroughProcessLink) << through;
    }
    // The /proc/self link itself, and ordinary links, are followed by their text.
    auto plain = fs::ResolvePath("plain link");
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->ThroughProcessLink);
    EXPECT_TRUE(fs::IsInsideWorkingDirectory("plain link"));
    auto self = fs::ResolvePath("/proc/self/status");
    ASSERT_TRUE(self.has_value());
    EXPECT_FALSE(self->ThroughProcessLink);
  });
}

// A write that fails halfway (here at the file size limit, as on a full disk without space
// reservation) leaves the old content, never a new beginning on an old end.
TEST(WriteFileInPlace, AFailedWriteLeavesTheOldContent) {
  TempDir tmp;
  std::string path = tmp / "f.txt";
  std::string old_text = "old content that must survive\n" + std::string(2000, 'o');
  WriteAll(path, old_text);
  struct sigaction ignore {}, saved {};
  // Exceeding the size limit raises SIGXFSZ, which ends the process by default. When the signal is
  // ignored, the write fails with "File too large" instead.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit tight = before;
  // Only the soft limit is lowered, so it can be raised again without privileges. At 4096 it lies
  // between the old text of 2030 bytes, which still fits, and the new one of 10000, which does
  // not. It covers every file the process writes, test output included, so it is lifted before the
  // checks.
  tight.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  auto st = fs::WriteFileInPlace(path, std::string(10000, 'n'), 0644);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &saved, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "write " + path + ": File too large");
  EXPECT_EQ(tolva::testing::ReadAll(path), old_text);
}
